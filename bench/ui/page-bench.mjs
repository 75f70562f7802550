// The operator page's own figures in Debian's chromium (playwright-core), against the recording
// bridge of the page tests: the render time of a measurement of 8 inks x 40 keys (the page's
// measure "qx-render-measurement": figures, ink table or list and both charts), in the console
// and in the vertical bar; the time to draw the trend of a job with 500 sheets per side (the
// page's measure "qx-render-trend": model, views and 16 charts); the time to draw a job's colour
// report of 500 sheets per side, 8 inks on 28 keys (the page's measure "qx-render-report": every
// table and both sides' SVG charts); the size of the page's files.
//   node bench/ui/page-bench.mjs [--runs 50] [--sheets 500] [--only report]
import fs from "node:fs";
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openPage, timeMeasurementUpdates, timeStoreUpdates } from "../../tests/ui/support/session.mjs";
import { trendRows } from "../../tests/ui/support/trend-view.mjs";
import * as fx from "../../tests/ui/support/fixtures.mjs";
import { largeReport } from "../../tests/ui/support/report-fixtures.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const arg = (name, def) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : def;
};
const runs = arg("runs", 50);
const sheets = arg("sheets", 500);

const stats = (xs) => {
  const v = xs.slice().sort((a, b) => a - b);
  const at = (q) => +v[Math.min(v.length - 1, Math.floor(q * v.length))].toFixed(2);
  return { runs: v.length, median: at(0.5), p95: at(0.95), max: +v.at(-1).toFixed(2) };
};

async function measurementRender(width, height) {
  const s = await openPage({ width, height });
  try {
    await s.push({ ...fx.press(), keys: 40, _commit: "cockpit/LoadPress" });
    await s.page.evaluate(() => performance.clearMeasures("qx-render-measurement"));
    for (let i = 0; i < runs; i++) await s.push({ ...fx.bigMeasurement(100 + i, "Front", i), _commit: "cockpit/LoadMeasurementFront" });
    const script = await s.page.evaluate(() => performance.getEntriesByName("qx-render-measurement").map((e) => e.duration));
    // From taking the message to style and layout done.
    const frame = await timeMeasurementUpdates(s.page, runs, 900);
    return { script_ms: stats(script), parse_script_layout_ms: stats(frame) };
  } finally {
    await s.close();
  }
}

async function trendRender() {
  const docs = [];
  for (let n = 1; n <= sheets; n++) docs.push(fx.bigMeasurement(n, "Front", n), { ...fx.bigMeasurement(n, "Back", n + 3), Number: 10000 + n, RealNumber: n });
  const rows = trendRows(docs);
  const message = { _commit: "cockpit/LoadTrend", rows };
  const bytes = JSON.stringify(message).length;
  const s = await openPage({ route: "qxcockpit/trend", width: 1280, height: 800, on: { LoadTrend: (_c, c) => c.push(message) } });
  try {
    await s.page.waitForSelector("canvas.trend-chart");
    await s.page.evaluate(() => performance.clearMeasures("qx-render-trend"));
    const n = Math.max(5, Math.round(runs / 5));
    const frame = await timeStoreUpdates(s.page, [JSON.stringify(message)], n);
    const script = await s.page.evaluate(() => performance.getEntriesByName("qx-render-trend").map((e) => e.duration));
    const charts = await s.page.locator("canvas.trend-chart").count();
    return { sheets_per_side: sheets, inks: fx.BIG_INKS.length, charts, message_bytes: bytes, script_ms: stats(script), parse_script_layout_ms: stats(frame) };
  } finally {
    await s.close();
  }
}

async function reportRender() {
  const message = { _commit: "cockpit/LoadJobReport", id: "current", report: largeReport(sheets, 28) };
  const bytes = JSON.stringify(message).length;
  const s = await openPage({ route: "qxcockpit/jobs/current/report", width: 1280, height: 800, on: { LoadJobReport: (_c, c) => c.push(message) } });
  try {
    await s.page.waitForSelector("[data-testid=report-distribution-back]");
    await s.page.evaluate(() => performance.clearMeasures("qx-render-report"));
    const frame = await timeStoreUpdates(s.page, [JSON.stringify(message)], Math.max(5, Math.round(runs / 2)));
    const script = await s.page.evaluate(() => performance.getEntriesByName("qx-render-report").map((e) => e.duration));
    return { sheets_per_side: sheets, inks: 8, keys: 28, message_bytes: bytes, script_ms: stats(script), parse_script_layout_ms: stats(frame) };
  } finally {
    await s.close();
  }
}

// The page's own files as installed (tools/page-ship: index.html, css/, js/ without comments and
// JSDoc types; the language file reaches the page from the cockpit, which installs lang/ where
// the operator may edit it), the same files in ui/ as its developers run them, and the language
// files.
function pageSize() {
  const ui = path.resolve(here, "../../ui");
  const shipped = fs.mkdtempSync(path.join(os.tmpdir(), "qx-page-"));
  execFileSync(process.execPath, [path.resolve(here, "../../tools/page-ship/ship.mjs"), ui, shipped]);
  const files = (d) => fs.readdirSync(d, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? files(path.join(d, e.name)) : [path.join(d, e.name)]));
  const page = (root) => [path.join(root, "index.html"), ...files(path.join(root, "css")), ...files(path.join(root, "js"))];
  const kb = (list) => +(list.reduce((n, f) => n + fs.statSync(f).size, 0) / 1024).toFixed(1);
  const figures = { page_kb: kb(page(shipped)), source_kb: kb(page(ui)), language_files_kb: kb(files(path.join(ui, "lang"))) };
  fs.rmSync(shipped, { recursive: true, force: true });
  return figures;
}

// --only <name>: that measure alone (one of the names below).
const MEASURES = {
  measurement_8x40_console: () => measurementRender(1280, 800),
  measurement_8x40_vertical_bar: () => measurementRender(110, 1080),
  trend: trendRender,
  report: reportRender,
  page_files: pageSize,
};
const onlyAt = process.argv.indexOf("--only");
const only = onlyAt > 0 ? process.argv[onlyAt + 1] : "";
if (only && !(only in MEASURES)) throw new Error(`--only ${only}: no such measure (${Object.keys(MEASURES).join(", ")})`);
const figures = {};
for (const [name, measure] of Object.entries(MEASURES)) if (!only || name === only) figures[name] = await measure();
console.log(JSON.stringify(figures, null, 2));
