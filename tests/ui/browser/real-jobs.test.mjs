// Every job kept, against the real `qxcockpit --headless` with the press-side simulator: a job of
// three sheets ends when the presetting program sends the next one; the jobs view lists both, the
// ended job shows the figures the live console showed for it and its own trend, and "Use as
// targets" puts its targets into the current job (asking first over measured targets) and tells
// the closed-loop program. `qxcockpit jobs list --json` reads the same index.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { startRealCockpit, eventually, COCKPIT_PROGRAM, TOP } from "../support/cockpit.mjs";
import { launch } from "../support/browser.mjs";
import { initialState } from "../../../ui/js/store.js";
import { archivedState } from "../../../ui/js/jobs-model.js";
import { sideFigures, VERDICTS } from "../../../ui/js/figures.js";
import { inkReason } from "../../../ui/js/views/verdict-text.js";
import { fmt } from "../../../ui/js/format.js";
import { inkLabel } from "../../../ui/js/texts.js";

const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"), "utf8");
const FIRST_JOB = "J16-0815 Catalogue";

// The sample scan as sheet `sheet`, of the job `job`; `shift` is added to every patch's target
// densities (a job printed to other targets).
function scanText(sheet, { job = FIRST_JOB, shift = 0 } = {}) {
  let inPatches = false;
  return SAMPLE.split("\n").map((line) => {
    if (line.startsWith("[")) inPatches = line.startsWith("[Patch Information]");
    if (line.startsWith("SheetNumber:")) return `SheetNumber:\t${sheet}`;
    if (line.startsWith("JobName:")) return `JobName:\t${job}`;
    if (!inPatches || !shift || !/^\d+\t/.test(line)) return line;
    const cells = line.split("\t");
    for (let i = 8; i <= 11; i++) cells[i] = (Number(cells[i]) + shift).toFixed(2);
    return cells.join("\t");
  }).join("\n");
}

// The ink table's rows as the console writes them (English) for a State.
const inkRows = (state) => sideFigures(state, "front").inks.map((i) => [
  inkLabel(i.name), fmt(i.figures.density, 2), fmt(i.figures.target, 2), fmt(i.figures.diff, 2, "en", true), String(i.figures.keysOut),
  fmt(i.figures.deMean, 1), fmt(i.figures.deMax, 1), `${VERDICTS[i.figures.verdict].symbol} ${inkReason(i.figures, "en")}`,
]);
const cells = (page, selector) => page.locator(selector).evaluateAll((rows) => rows.map((r) => [...r.children].map((c) => c.textContent.trim())));

test("the real cockpit keeps every job: the jobs view, an ended job's figures and trend, Use as targets, jobs list", async (t) => {
  const cockpit = await startRealCockpit({ pressSim: true });
  let browser;
  t.after(async () => {
    if (browser) await browser.close();
    await cockpit.close();
  });
  browser = await launch({ width: 1280, height: 800 });
  const { page } = browser;
  const doc = async (db, id) => {
    const r = await cockpit.db("GET", `${encodeURIComponent(db)}/${encodeURIComponent(id)}`);
    return r.status === 200 ? r.body : {};
  };
  const drop = async (sheet, options) => {
    fs.writeFileSync(path.join(cockpit.scans, `sheet_${sheet}.svf`), scanText(sheet, options));
    await page.waitForFunction((n) => globalThis.qxCockpit.store.state.measurement.front.Number === n, sheet, { timeout: 20000 });
  };
  const rows = () => cells(page, "[data-testid=jobs-rows] [role=row]");

  await page.goto(cockpit.pageUrl("qxcockpit/home"));
  await page.waitForFunction(() => globalThis.qxCockpit?.store.state.texts.Front === "Front", null, { timeout: 15000 });
  for (const sheet of [12, 13, 14]) await drop(sheet);
  // What the live console shows for the job's last sheet, once its documents are stored.
  const liveRows = await eventually(async () => {
    const want = inkRows(Object.assign(initialState(), {
      config: await doc("ostrel-central", "config-cockpit"),
      press: await doc("ostrel-central", "press-halden"),
      okSheet: await doc("ostrel-cockpit-scans", "oksheet"),
      measurement: { front: await doc("ostrel-cockpit-scans", "measurement_14"), back: {} },
    }));
    const shown = await cells(page, "[data-testid=ink-table-front] tbody tr");
    return want.length >= 4 && JSON.stringify(shown) === JSON.stringify(want) && shown;
  }, { what: "the live console's figures of sheet 14" });

  // The presetting program sends the next job: the first one ends. A sheet of the new job, printed
  // to other targets, gives it measured targets.
  await cockpit.send("SentToPress", "--job", "Job 2");
  await page.waitForFunction(() => document.querySelector("[data-testid=job-name]")?.textContent === "Job 2", null, { timeout: 20000 });
  await drop(1, { job: "Job 2", shift: 0.1 });
  const measured = await eventually(async () => {
    const ok = await doc("ostrel-cockpit-scans", "oksheet");
    return ok.saved_by === "ReceiveMeasurement" && ok.density_names?.front && ok;
  }, { what: "the new job's OK sheet with the sheet's targets" });

  let ended;
  await t.test("the jobs view lists the ended job with its sheets and the current one", async () => {
    await page.evaluate(() => (location.hash = "#/qxcockpit/jobs"));
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=jobs-rows] [role=row]").length === 2, null, { timeout: 15000 });
    const [current, previous] = await rows();
    assert.deepEqual([current[0], current[2], current[7]], ["Job 2", "Running", "Current job"]);
    assert.deepEqual([previous[0], previous[3], previous[7]], [FIRST_JOB, "3 / –", "Ended"]);
    assert.doesNotMatch(previous[2], /^(–|Running)$/, "the end's time");
    ended = await page.locator("[data-testid=jobs-rows] [role=row].ended").getAttribute("data-id");
    assert.match(ended, /^ostrel-job-/);
  });

  await t.test("the ended job shows the figures the live console showed for its last sheet", async () => {
    await page.locator(`[data-id="${ended}"] a[href$="/${ended}"]`).click();
    await page.waitForSelector("[data-testid=ink-table-front]", { timeout: 15000 });
    assert.deepEqual(await cells(page, "[data-testid=ink-table-front] tbody tr"), liveRows);
    // The same figures from the archive's own documents.
    const archived = {
      id: ended, job: {}, error: "",
      status: await doc(ended, "status"), okSheet: await doc(ended, "oksheet"),
      press: await doc(ended, "job-press"), config: await doc(ended, "job-config"),
      measurementFront: await doc(ended, "measurement_14"), measurementBack: {},
    };
    assert.deepEqual(inkRows(archivedState(archived, Object.assign(initialState(), { config: { language: "en" } }))), liveRows);
    assert.match(await page.getByTestId("view-job").textContent(), new RegExp(`^${FIRST_JOB} · `));
    assert.match(await page.getByTestId("job-side-front").textContent(), /Sheet 14/);
  });

  await t.test("its trend holds its own sheets, not the current job's", async () => {
    await page.getByRole("link", { name: "Trend" }).click();
    await page.waitForFunction(() => document.querySelector("canvas.trend-chart")?.dataset.points === "3", null, { timeout: 15000 });
    assert.match(await page.getByTestId("trend-side-front").textContent(), /Sheets 12–14 \(3\)/);
  });

  await t.test("Use as targets over measured targets: asked first, then the archived targets and TargetChanged", async () => {
    const archivedTargets = (await doc(ended, "oksheet")).density_names.front;
    const inks = Object.keys(archivedTargets).sort();
    for (const ink of inks) assert.notDeepEqual(measured.density_names.front[ink], archivedTargets[ink], `${ink}: the new job printed to other targets`);
    const before = await cockpit.commandIds();
    await page.getByRole("link", { name: "Job", exact: true }).click();
    await page.getByTestId("use-as-targets").click();
    await page.getByTestId("targets-dialog").waitFor({ timeout: 15000 });
    assert.equal((await doc("ostrel-cockpit-scans", "oksheet"))._rev, measured._rev, "nothing changes before the operator confirms");
    await page.getByTestId("confirm-targets").click();
    await page.getByTestId("targets-matched").waitFor({ timeout: 15000 });
    const matched = await page.locator("[data-testid=targets-matched] li").allTextContents();
    assert.deepEqual(matched.sort(), inks.map((ink) => `Front: ${ink}`));

    const now = await doc("ostrel-cockpit-scans", "oksheet");
    assert.equal(now.saved_by, "UseAsTargets");
    for (const ink of inks) assert.deepEqual(now.density_names.front[ink], archivedTargets[ink], ink);
    const changed = await eventually(async () => {
      const ids = (await cockpit.commandIds()).filter((id) => !before.includes(id) && /_TargetChanged$/.test(id));
      return ids.length > 0 && ids;
    }, { what: "the closed-loop program's TargetChanged" });
    assert.match(changed[0], /^QXLoop_\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}_TargetChanged$/);
    assert.deepEqual(await Promise.all(changed.map(async (id) => (await doc("ostrel-commands", id)).Side)), ["Front"]);
  });

  await t.test("qxcockpit jobs list --json lists the ended job and the running one", async () => {
    const listed = JSON.parse(execFileSync(COCKPIT_PROGRAM, ["jobs", "list", "--json"], { env: cockpit.env, encoding: "utf8", timeout: 15000 }));
    const byId = Object.fromEntries(listed.map((j) => [j._id, j]));
    assert.deepEqual([byId[ended].name, byId[ended].state, byId[ended].sheets], [FIRST_JOB, "ended", { front: 3, back: 0 }]);
    assert.deepEqual(listed.filter((j) => j.state === "running").map((j) => j.name), ["Job 2"]);
  });

  assert.deepEqual(browser.errors, []);
});
