// A job's colour report against the real `qxcockpit --headless` with the press-side simulator:
// four sheets of the sample scan (the first is the OK sheet, the others a little lighter); the
// report view shows what `qxcockpit report current --json` says, the PDF the page downloads
// through the bridge carries the same figures (pdftotext), and the CGATS export of a measurement
// downloads as text a CGATS reader takes.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { startRealCockpit, eventually, COCKPIT_PROGRAM, TOP } from "../support/cockpit.mjs";
import { launch } from "../support/browser.mjs";
import { verdictLine } from "../../../ui/js/report-model.js";
import { fmt } from "../../../ui/js/format.js";

const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"), "utf8");

const TARGET_DENSITY = [8, 9, 10, 11]; // the patch line's cells of "Target Density" V, C, M, Y
const MEASURED_L = 19; // and of "Meas. Color" L

// The sample scan as sheet `sheet` with every patch's measured L* moved by `shift`. The first
// patch (black, key 1) has a target of its own, so the targets go key by key and the first sheet
// of the job becomes its OK sheet.
function scanText(sheet, shift) {
  let inPatches = false;
  return SAMPLE.split("\n").map((line) => {
    if (line.startsWith("[")) inPatches = line.startsWith("[Patch Information]");
    if (line.startsWith("SheetNumber:")) return `SheetNumber:\t${sheet}`;
    if (!inPatches || !/^\d+\t/.test(line)) return line;
    const cells = line.split("\t");
    if (cells[0] === "1") for (const i of TARGET_DENSITY) cells[i] = (Number(cells[i]) + 0.05).toFixed(2);
    cells[MEASURED_L] = (Number(cells[MEASURED_L]) + shift).toFixed(2);
    return cells.join("\t");
  }).join("\n");
}

test("the real cockpit's colour report: the view, the PDF download and the JSON agree", async (t) => {
  const cockpit = await startRealCockpit({ pressSim: true });
  let browser;
  t.after(async () => {
    if (browser) await browser.close();
    await cockpit.close();
  });
  browser = await launch({ width: 1280, height: 900 });
  const { page } = browser;
  await page.goto(cockpit.pageUrl("qxcockpit/home"));
  await page.waitForFunction(() => globalThis.qxCockpit?.store.state.texts.Front === "Front", null, { timeout: 15000 });
  for (const [sheet, shift] of [[12, 0], [13, 0.4], [14, 0.8], [15, 1.6]]) {
    fs.writeFileSync(path.join(cockpit.scans, `sheet_${sheet}.svf`), scanText(sheet, shift));
    await page.waitForFunction((n) => globalThis.qxCockpit.store.state.measurement.front.Number === n, sheet, { timeout: 20000 });
  }
  const report = await eventually(() => {
    const r = JSON.parse(execFileSync(COCKPIT_PROGRAM, ["report", "current", "--json"], { env: cockpit.env, encoding: "utf8" }));
    return r.sides?.[0]?.sheets === 4 && r;
  }, { what: "the report of four sheets" });
  const front = report.sides[0];
  assert.equal(front.ok_sheet.number, 12);
  assert.equal(front.production_sheets, 3);

  // The view: the verdict line and each ink's production figures as the cockpit computed them.
  await page.goto(cockpit.pageUrl("qxcockpit/jobs/current/report"));
  await page.getByTestId("report-verdict").waitFor({ timeout: 20000 });
  assert.equal((await page.getByTestId("report-verdict").textContent()).trim(), verdictLine(report, "en").text);
  for (const ink of front.variation) {
    const row = await page.getByTestId(`variation-front-${ink.ink}`).textContent();
    assert.ok(row.includes(fmt(ink.delta_e00_p95, 2, "en")), `${ink.ink}: ${row} lacks ${ink.delta_e00_p95}`);
    assert.ok(row.includes(fmt(ink.delta_e00_max, 2, "en")), `${ink.ink}: ${row} lacks ${ink.delta_e00_max}`);
  }

  // The PDF as the page downloads it, through the bridge with the page's token.
  const pdfUrl = `${cockpit.base}/download?what=report-pdf&id=current&token=${cockpit.token}`;
  const pdf = await fetch(pdfUrl);
  assert.equal(pdf.status, 200, await pdf.clone().text());
  assert.equal(pdf.headers.get("content-type"), "application/pdf");
  assert.match(pdf.headers.get("content-disposition"), /attachment; filename="[^"/]+\.pdf"/);
  const file = path.join(cockpit.dir, "report.pdf");
  fs.writeFileSync(file, Buffer.from(await pdf.arrayBuffer()));
  const text = execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
  assert.ok(text.includes(report.name), "the job's name");
  for (const ink of front.variation) {
    assert.ok(text.includes(fmt(ink.delta_e00_p95, 2, "en")), `the PDF lacks ${ink.ink}'s 95th percentile ${ink.delta_e00_p95}`);
  }
  for (const ink of front.ok_inks) {
    assert.ok(text.includes(fmt(ink.delta_e00, 2, "en")), `the PDF lacks ${ink.ink}'s OK sheet ΔE00 ${ink.delta_e00}`);
  }
  // Without the token nothing is made.
  const refused = await fetch(`${cockpit.base}/download?what=report-pdf&id=current`);
  assert.equal(refused.status, 403);
  const unknown = await fetch(`${cockpit.base}/download?what=report-pdf&id=..%2Fetc&token=${cockpit.token}`);
  assert.equal(unknown.status, 400);

  // The CGATS export of the OK sheet's measurement.
  const cgats = await fetch(`${cockpit.base}/download?what=cgats&id=measurement_12&token=${cockpit.token}`);
  assert.equal(cgats.status, 200);
  const cgatsText = await cgats.text();
  assert.match(cgatsText, /^CGATS\.17/);
  assert.match(cgatsText, /BEGIN_DATA_FORMAT[\s\S]*LAB_L[\s\S]*END_DATA_FORMAT/);
});
