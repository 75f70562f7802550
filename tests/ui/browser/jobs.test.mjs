// The jobs view in chromium against the recording bridge: the list from LoadJobs (newest first,
// how each job stands, the removed ones), the search, an archived job's figures from
// LoadArchivedJob, its trend from LoadArchivedTrend and its patches, "Use as targets" with the
// operator's confirmation, ids that are no database names, the way there from the console.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { artifactsDir } from "../support/browser.mjs";
import { openPage, until } from "../support/session.mjs";
import { trendRows } from "../support/trend-view.mjs";
import { layoutProblems } from "../support/layout-check.mjs";
import { initialState } from "../../../ui/js/store.js";
import { archivedState } from "../../../ui/js/jobs-model.js";
import { sideFigures, VERDICTS } from "../../../ui/js/figures.js";
import { inkReason } from "../../../ui/js/views/verdict-text.js";
import { fmt } from "../../../ui/js/format.js";
import { inkLabel } from "../../../ui/js/texts.js";
import * as fx from "../support/fixtures.mjs";

const list = fx.jobsList(6);
list.jobs[2] = { ...list.jobs[2], name: "Brochure <b>4711</b>" };
list.jobs[4] = { ...list.jobs[4], state: "removed", removed: { at: "2026-12-14T06:00:00Z", reason: "older than 365 days" } };
list.jobs[5] = { ...list.jobs[5], state: "missing", archive_missing: true };
list.removed = [{ id: "ostrel-job-halden-job-0-0000", name: "Job 0", at: "2026-12-14T06:00:00Z", reason: "older than 365 days" }];
const [current, ended] = [list.jobs[0], list.jobs[1]];

// The archived job's documents: the sample job, with a tolerance of its own.
function archived(id) {
  const job = list.jobs.find((j) => j._id === id) ?? {};
  return {
    _commit: "cockpit/LoadArchivedJob", id, job, status: fx.status(job.name), okSheet: fx.okSheet(), press: fx.press(),
    config: fx.config({ tolerance_delta_e_cmy: 1.5 }), measurementFront: fx.measurement(), measurementBack: {},
  };
}

function expectedRows(id) {
  const { _commit, ...doc } = archived(id);
  const state = archivedState({ ...doc, error: "" }, Object.assign(initialState(), { config: fx.config() }));
  return sideFigures(state, "front").inks.map((i) => [
    inkLabel(i.name), fmt(i.figures.density, 2), fmt(i.figures.target, 2), fmt(i.figures.diff, 2, "en", true), String(i.figures.keysOut),
    fmt(i.figures.deMean, 1), fmt(i.figures.deMax, 1), `${VERDICTS[i.figures.verdict].symbol} ${inkReason(i.figures, "en")}`,
  ]);
}

const cells = (page, selector) => page.locator(selector).evaluateAll((rows) => rows.map((r) => [...r.children].map((c) => c.textContent.trim())));

test("the jobs view", async (t) => {
  const s = await openPage({
    route: "qxcockpit/jobs", width: 1280, height: 800,
    on: {
      LoadJobs: (_c, c) => c.push(list),
      LoadArchivedJob: (call, c) => c.push(archived(call.p1)),
      LoadArchivedTrend: (call, c) => c.push({
        _commit: "cockpit/LoadArchivedTrend", id: call.p1, rows: trendRows([10, 11, 12].map((n) => fx.measurement(n, "Front", n))),
      }),
      // The current targets came from a measured OK sheet: the cockpit asks first.
      UseAsTargets: (call, c) => c.push(call.p2 === "confirm"
        ? { _commit: "cockpit/UseAsTargetsResult", id: call.p1, state: "done", matched: [{ side: "front", ink: "black", from: "Black" }, { side: "front", ink: "cyan", from: "cyan" }], unmatched: [{ side: "front", ink: "HKS 13" }] }
        : { _commit: "cockpit/UseAsTargetsResult", id: call.p1, state: "confirm", matched: [], unmatched: [] }),
    },
  });
  const { page, cockpit } = s;
  t.after(() => s.close());
  const rows = () => cells(page, "[data-testid=jobs-rows] [role=row]");

  await t.test("the list: newest first, how each job stands, the jobs the clean-up removed", async () => {
    await cockpit.waitForCall("LoadJobs");
    await until(page, () => document.querySelectorAll("[data-testid=jobs-rows] [role=row]").length === 6);
    const shown = await rows();
    assert.deepEqual(shown.map((r) => r[0]), ["Job 6", "Job 5", "Brochure <b>4711</b>", "Job 3", "Job 2", "Job 1"]);
    assert.equal(await page.locator("[data-testid=jobs-rows] b").count(), 0, "a name is text, never markup");
    // Times as the page writes them in this machine's zone (format.js, tested under node).
    const at = await page.evaluate(async (iso) => (await import("./js/format.js")).fmtTime(iso, "en"), "2026-12-14T06:00:00Z");
    assert.match(at, /^Dec 1[34], 2026/);
    assert.deepEqual(shown.map((r) => r[7]), ["Current job", "Ended", "Ended", "Ended", `Removed · ${at} · older than 365 days`, "Archive deleted"]);
    assert.equal(shown[0][2], "Running");
    const job5 = fx.jobDoc(5);
    const v = VERDICTS[job5.verdict.front];
    const deMax = Math.max(...job5.summary.front.map((i) => i.de_max));
    assert.deepEqual(shown[1].slice(3, 7), ["15 / 8", "3 / 2", `${v.symbol} ${v.text} · ΔE00 ${fmt(deMax, 1)}`, "✓ Within tolerance · ΔE00 1.5"]);
    assert.equal(await page.getByTestId("removed-jobs").locator("li").textContent(), `Job 0 · ${at} · older than 365 days`);
    // Only what has an archive opens.
    assert.deepEqual(await page.locator("[data-testid=jobs-rows] [role=row]").evaluateAll((trs) => trs.map((tr) => Boolean(tr.dataset.href))), [true, true, true, true, false, false]);
    assert.deepEqual(await layoutProblems(page), []);
    await s.screenshot("jobs-list", { fullPage: true });
  });

  await t.test("the search: a piece of the name, or the day the job ran", async () => {
    await page.getByTestId("jobs-search").fill("BROCHURE");
    assert.deepEqual((await rows()).map((r) => r[0]), ["Brochure <b>4711</b>"]);
    await page.getByTestId("jobs-search").fill("2026-09-05");
    assert.deepEqual((await rows()).map((r) => r[0]), ["Brochure <b>4711</b>"]);
    await page.getByTestId("jobs-search").fill("");
    await page.getByTestId("jobs-day").fill("2026-09-06");
    assert.deepEqual((await rows()).map((r) => r[0]), ["Job 5"]);
    assert.equal(await page.getByTestId("jobs-count").textContent(), "1 / 6 jobs listed");
    await page.getByTestId("jobs-day").fill("");
  });

  await t.test("a job opens with its figures from its own documents, read-only", async () => {
    await page.locator(`[data-id="${ended._id}"] [role=cell]`).first().click();
    const call = await cockpit.waitForCall("LoadArchivedJob");
    assert.equal(call.p1, ended._id);
    assert.equal(await page.evaluate(() => decodeURIComponent(location.hash)), `#/qxcockpit/jobs/${ended._id}`);
    await page.waitForSelector("[data-testid=ink-table-front]");
    assert.deepEqual(await cells(page, "[data-testid=ink-table-front] tbody tr"), expectedRows(ended._id));
    assert.match(await page.getByTestId("job-side-back").textContent(), /No measurement of this side yet/);
    assert.match(await page.getByTestId("view-job").textContent(), /^Job 5 · /);
    assert.equal(await page.locator("[data-testid^=transfer-]").count(), 0);
    assert.deepEqual(await layoutProblems(page), []);
    await s.screenshot("jobs-job", { fullPage: true });
  });

  await t.test("its trend comes from LoadArchivedTrend and does not follow the live job", async () => {
    await page.getByRole("link", { name: "Trend" }).click();
    const call = await cockpit.waitForCall("LoadArchivedTrend");
    assert.equal(call.p1, ended._id);
    await page.waitForSelector("canvas.trend-chart");
    assert.match(await page.getByTestId("trend-side-front").textContent(), /Sheets 10–12 \(3\)/);
    await s.push({ ...fx.measurement(13), _commit: "cockpit/LoadMeasurementFront" }, { ...fx.status(), _commit: "cockpit/LoadStatus" });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(cockpit.calls.filter((c) => c.name === "LoadTrend").length, 0);
    assert.equal(cockpit.calls.filter((c) => c.name === "LoadArchivedJob").length, 1, "the job's documents are here already");
  });

  await t.test("its patches", async () => {
    await page.getByRole("link", { name: "Patches front" }).click();
    await page.waitForSelector("[data-testid=patch-table]");
    assert.equal(await page.locator("[data-testid=patch-table] tbody tr").count(), fx.measurement().Patches.length);
    await page.getByRole("link", { name: "Patches back" }).click();
    await page.waitForSelector("[data-testid=no-patches]");
  });

  await t.test("Use as targets: confirmed, then the inks taken and those without a match", async () => {
    await page.getByRole("link", { name: "Job", exact: true }).click();
    await page.getByTestId("use-as-targets").click();
    const first = await cockpit.waitForCall("UseAsTargets");
    assert.deepEqual([first.p1, first.p2], [ended._id, ""]);
    const dialog = page.getByTestId("targets-dialog");
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /targets come from a measured OK sheet/);
    // Declined: nothing more is asked, and the operator may ask again.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    await page.getByTestId("use-as-targets").click();
    await dialog.waitFor();
    assert.equal(cockpit.calls.filter((c) => c.name === "UseAsTargets" && c.p2 === "confirm").length, 0);
    await page.getByTestId("confirm-targets").click();
    const calls = await cockpit.waitForCall("UseAsTargets", { count: 3 }).then(() => cockpit.calls.filter((c) => c.name === "UseAsTargets"));
    assert.deepEqual(calls.map((c) => [c.p1, c.p2]), [[ended._id, ""], [ended._id, ""], [ended._id, "confirm"]]);
    await page.getByTestId("targets-unmatched").waitFor();
    assert.deepEqual(await page.locator("[data-testid=targets-matched] li").allTextContents(), ["Front: black ← Black", "Front: cyan"]);
    assert.deepEqual(await page.locator("[data-testid=targets-unmatched] li").allTextContents(), ["Front: HKS 13"]);
    await cockpit.waitForCall("LoadJobs", { count: 2 });
    assert.equal(await dialog.isHidden(), true);
  });

  await t.test("the current job, and ids that are no database names", async () => {
    await page.evaluate((id) => (location.hash = `#/qxcockpit/jobs/${id}`), current._id);
    await until(page, (id) => globalThis.qxCockpit.store.state.archivedJob?.id === id && document.querySelector("[data-testid=ink-table-front]"), current._id);
    assert.equal(await page.getByTestId("use-as-targets").count(), 0, "not on the job the cockpit works on");
    const before = cockpit.calls.length;
    await page.evaluate(() => (location.hash = "#/qxcockpit/jobs/<img src=x onerror=alert(1)>"));
    await page.waitForSelector("[data-testid=jobs-table]");
    await cockpit.waitForCall("LoadJobs", { count: 3 });
    assert.deepEqual(cockpit.calls.slice(before).map((c) => c.name), ["LoadJobs"]);
    assert.equal(await page.locator("img").count(), 0);
  });

  assert.deepEqual(s.errors, []);
});

test("the console's Jobs link, and from the bar a window of its own", async (t) => {
  const wide = await openPage({ width: 1280, height: 800, on: { LoadJobs: (_c, c) => c.push(fx.jobsList(2)) } });
  t.after(() => wide.close());
  await wide.page.getByTestId("view-jobs").click();
  await wide.cockpit.waitForCall("LoadJobs");
  await wide.page.waitForSelector("[data-testid=jobs-rows] [role=row]");

  const bar = await openPage({ width: 110, height: 1000 });
  t.after(() => bar.close());
  await bar.page.getByTestId("more").click();
  const popup = bar.page.waitForEvent("popup");
  await bar.page.getByRole("button", { name: "Jobs" }).click();
  assert.equal((await bar.cockpit.waitForCall("OpenView")).p1, "qxcockpit/jobs");
  const win = await popup;
  assert.equal(new URL(win.url()).hash, "#/qxcockpit/jobs");
  await win.close();
  assert.deepEqual([...wide.errors, ...bar.errors], []);
});

test("a thousand jobs: every one drawn and found, the time it took in the artifacts", async (t) => {
  const many = fx.jobsList(1000);
  const s = await openPage({ route: "qxcockpit/jobs", width: 1280, height: 800, on: { LoadJobs: (_c, c) => c.push(many) } });
  t.after(() => s.close());
  await until(s.page, () => document.querySelectorAll("[data-testid=jobs-rows] [role=row]").length === 1000);
  const drawn = await s.page.evaluate(() => performance.getEntriesByName("qx-render-jobs").map((e) => e.duration));
  await s.page.getByTestId("jobs-search").fill("job 99");
  // Job 99 and Job 990 to Job 999.
  assert.equal(await s.page.getByTestId("jobs-count").textContent(), "11 / 1000 jobs listed");
  const figure = { jobs: 1000, render_ms: +Math.max(...drawn).toFixed(1) };
  fs.writeFileSync(path.join(artifactsDir(), "jobs-render-time.json"), JSON.stringify(figure, null, 2));
  t.diagnostic(`jobs render time ${JSON.stringify(figure)}`);
  assert.deepEqual(s.errors, []);
});
