// Every route at the four shapes the page is shown in (the docked vertical bar, the horizontal
// bar, a laptop's browser window, a tablet upright): the layout the shape asks for, nothing
// overflowing or overlapping, a screenshot of each as a test artefact.
import test from "node:test";
import assert from "node:assert/strict";
import { openPage } from "../support/session.mjs";
import { layoutProblems } from "../support/layout-check.mjs";
import { trendRows } from "../support/trend-view.mjs";
import * as fx from "../support/fixtures.mjs";

const SIZES = [
  [110, 1080, "vertical"],
  [1920, 110, "horizontal"],
  [1280, 800, "console"],
  [768, 1024, "console"],
];
// An archived job: the large job's documents, its name long enough to wrap.
const JOB = "ostrel-job-halden-20261213-220400-job-2-3fa9";
const ROUTES = [
  "qxcockpit/home", "qxcockpit/measurement/front", "qxcockpit/measurement/back", "qxcockpit/trend",
  "qxcockpit/settings", "qxcockpit/keys", "qxcockpit/density",
  "qxcockpit/jobs", `qxcockpit/jobs/${JOB}`, `qxcockpit/jobs/${JOB}/trend`, `qxcockpit/jobs/${JOB}/measurement/front`,
];

test("every route at every size: no overflow, no overlap", async (t) => {
  const job = { inks: fx.BIG_INKS, doc: fx.bigMeasurement };
  const docs = [];
  for (let n = 1; n <= 30; n++) docs.push(job.doc(n, "Front", n), { ...job.doc(n, "Back", n + 3), Number: 10000 + n, RealNumber: n });
  for (const [width, height, layout] of SIZES) {
    await t.test(`${width}x${height}`, async () => {
      const s = await openPage({
        width, height, config: fx.config({ orientation: "vertical" }),
        on: {
          LoadTrend: (_c, c) => c.push({ _commit: "cockpit/LoadTrend", rows: trendRows(docs) }),
          LoadJobs: (_c, c) => {
            const list = fx.jobsList(40);
            list.jobs[1] = { ...list.jobs[1], _id: JOB, name: "Catalogue spring 2027, 64 pages, cover and inside with spot colours" };
            list.jobs[3] = { ...list.jobs[3], state: "removed", removed: { at: "2026-12-14T06:00:00Z", reason: "older than 365 days" } };
            c.push({ ...list, removed: [{ id: "ostrel-job-x", name: "Job 0", at: "2026-12-14T06:00:00Z", reason: "older than 365 days" }] });
          },
          LoadArchivedJob: (call, c) => c.push({
            _commit: "cockpit/LoadArchivedJob", id: call.p1, job: fx.jobDoc(2, { _id: JOB }), status: fx.status(), okSheet: fx.okSheet(),
            press: { ...fx.press(), keys: 40 }, config: fx.config(), measurementFront: job.doc(30, "Front", 30), measurementBack: job.doc(30, "Back", 33),
          }),
          LoadArchivedTrend: (call, c) => c.push({ _commit: "cockpit/LoadArchivedTrend", id: call.p1, rows: trendRows(docs) }),
        },
      });
      try {
        await s.push(
          { ...fx.press(), keys: 40, _commit: "cockpit/LoadPress" },
          { ...job.doc(30, "Front", 30), _commit: "cockpit/LoadMeasurementFront" },
          { ...job.doc(30, "Back", 33), _commit: "cockpit/LoadMeasurementBack" },
          { _commit: "cockpit/SetStatusFront", _value: "KeysUpdated_Upper" },
          { _commit: "cockpit/SetStatusBack", _value: "KeysNotUpdated_Lower" },
          { side: "front", units: [5, 6], _action: "cockpit/NotifyProblemUnits" },
          { _commit: "cockpit/SetStatusArchive", _value: "Archive_OK" },
        );
        for (const route of ROUTES) {
          await s.page.evaluate((r) => (location.hash = `#/${r}`), route);
          await s.page.waitForFunction((r) => document.body.dataset.route === r.split("/")[1], route);
          const drawn = route.endsWith("trend") ? "canvas.trend-chart" : route.endsWith("front") && route.includes("jobs") ? "[data-testid=patch-table]"
            : route === "qxcockpit/jobs" ? "[data-testid=jobs-rows] [role=row]" : route.includes("jobs/") ? "[data-testid=ink-table-front]" : null;
          if (drawn) await s.page.waitForSelector(drawn);
          await s.page.evaluate(() => document.querySelectorAll(".flash").forEach((e) => e.classList.remove("flash")));
          if (route === "qxcockpit/home") {
            assert.equal(await s.page.evaluate(() => document.body.dataset.orientation), layout, "the shape picks the layout");
            // In the bars, each ink still shows its verdict and its largest ΔE00.
            const shown = await s.page.locator("[data-testid=inks-front] [data-verdict]").evaluateAll((els) =>
              els.map((e) => e.getClientRects().length > 0 && /[✓!↕✗–]/.test(e.textContent) && /\d/.test(e.textContent)));
            assert.deepEqual(shown, job.inks.map(() => true), "every ink with its verdict and ΔE00");
          }
          await s.screenshot(`layout-${route.split("/").slice(1).join("-")}-${width}x${height}`, { fullPage: layout === "console" && route !== "qxcockpit/home" });
          assert.deepEqual(await layoutProblems(s.page), [], `${route} at ${width}x${height}`);
        }
        assert.deepEqual(s.errors, []);
      } finally {
        await s.close();
      }
    });
  }
});

test("the floating bar (110x750) and a narrow console still fit", async (t) => {
  for (const [width, height] of [[110, 750], [1000, 110], [480, 400]]) {
    await t.test(`${width}x${height}`, async () => {
      const s = await openPage({ width, height });
      try {
        await s.screenshot(`layout-home-${width}x${height}`);
        assert.deepEqual(await layoutProblems(s.page), []);
      } finally {
        await s.close();
      }
    });
  }
});
