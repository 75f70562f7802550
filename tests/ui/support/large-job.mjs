// The page filled with the largest job the console is made for (fixtures.mjs: 8 inks on 40 keys,
// 30 sheets per side, an archived job with a long name), in English or German, and every route
// it has: what the layout and accessibility tests look at.
import fs from "node:fs";
import path from "node:path";
import { openPage, EN } from "./session.mjs";
import { UI_DIR } from "./cockpit.mjs";
import { trendRows } from "./trend-view.mjs";
import * as fx from "./fixtures.mjs";

export const DE = JSON.parse(fs.readFileSync(path.join(UI_DIR, "lang/de.json"), "utf8"));
export const LANGUAGES = [["en", EN], ["de", DE]];

// An archived job: the large job's documents, its name long enough to wrap.
export const JOB = "ostrel-job-halden-20261213-220400-job-2-3fa9";
export const ROUTES = [
  "qxcockpit/home", "qxcockpit/measurement/front", "qxcockpit/measurement/back", "qxcockpit/trend",
  "qxcockpit/settings", "qxcockpit/keys", "qxcockpit/density",
  "qxcockpit/jobs", `qxcockpit/jobs/${JOB}`, `qxcockpit/jobs/${JOB}/trend`, `qxcockpit/jobs/${JOB}/measurement/front`,
];

// The page at width x height in `lang` ("en" or "de"), every document of the large job taken.
// The large job as the cockpit sends it after the page's initial load: the 40-key press, a
// front and a back sheet, both sides' loop status, problem units and the archive's status.
export const LARGE_JOB_MESSAGES = [
  { ...fx.press(), keys: 40, _commit: "cockpit/LoadPress" },
  { ...fx.bigMeasurement(30, "Front", 30), _commit: "cockpit/LoadMeasurementFront" },
  { ...fx.bigMeasurement(30, "Back", 33), _commit: "cockpit/LoadMeasurementBack" },
  { _commit: "cockpit/SetStatusFront", _value: "KeysUpdated_Upper" },
  { _commit: "cockpit/SetStatusBack", _value: "KeysNotUpdated_Lower" },
  { side: "front", units: [5, 6], _action: "cockpit/NotifyProblemUnits" },
  { _commit: "cockpit/SetStatusArchive", _value: "Archive_OK" },
];

export async function openLargeJob({ width, height, lang = "en" }) {
  const docs = [];
  for (let n = 1; n <= 30; n++) docs.push(fx.bigMeasurement(n, "Front", n), { ...fx.bigMeasurement(n, "Back", n + 3), Number: 10000 + n, RealNumber: n });
  const s = await openPage({
    width, height, config: fx.config({ orientation: "vertical", language: lang }), texts: lang === "de" ? DE : EN,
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
        press: { ...fx.press(), keys: 40 }, config: fx.config(), measurementFront: fx.bigMeasurement(30, "Front", 30), measurementBack: fx.bigMeasurement(30, "Back", 33),
      }),
      LoadArchivedTrend: (call, c) => c.push({ _commit: "cockpit/LoadArchivedTrend", id: call.p1, rows: trendRows(docs) }),
    },
  });
  try {
    await s.push(...LARGE_JOB_MESSAGES);
  } catch (e) {
    await s.close();
    throw e;
  }
  return s;
}

// Goes to a route and waits until its view has drawn what it draws last; the new-data flash is
// taken off (its yellow would be in every screenshot and contrast check).
export async function showRoute(s, route) {
  await s.page.evaluate((r) => (location.hash = `#/${r}`), route);
  await s.page.waitForFunction((r) => document.body.dataset.route === r.split("/")[1], route);
  const drawn = route.endsWith("trend") ? "canvas.trend-chart" : route.endsWith("front") && route.includes("jobs") ? "[data-testid=patch-table]"
    : route === "qxcockpit/jobs" ? "[data-testid=jobs-rows] [role=row]" : route.includes("jobs/") ? "[data-testid=ink-table-front]" : null;
  if (drawn) await s.page.waitForSelector(drawn);
  await s.page.evaluate(() => document.querySelectorAll(".flash").forEach((e) => e.classList.remove("flash")));
}

// A route in a file name: "qxcockpit/jobs/x/trend" -> "jobs-x-trend".
export const routeName = (route) => route.split("/").slice(1).join("-");
