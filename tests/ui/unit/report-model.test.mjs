// The report view's reading of the cockpit's colour report (ui/js/report-model.js): which records
// it refuses and why, the verdict line and every reason in words (English and German), the
// trend chart's series (production sheets only, no figure left out, not drawn as 0), the
// distribution over the inks' bins, the print figures in the console tables' shape, and the ink
// names at the trend lines' ends kept apart.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { setTexts } from "../../../ui/js/texts.js";
import { reportProblem, verdictLine, reasonText, trendSeries, distribution, printTables, variationTolerance } from "../../../ui/js/report-model.js";
import { spreadLabels } from "../../../ui/js/report-charts.js";
import { twoSideReport, noOkSheetReport, oneSheetReport } from "../support/report-fixtures.mjs";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../ui");
const DE = JSON.parse(fs.readFileSync(path.join(ui, "lang/de.json"), "utf8"));

test("records the view cannot draw are named with what is wrong", () => {
  const good = twoSideReport();
  const cases = [
    [good, ""],
    [oneSheetReport(), ""],
    [null, "the report is no JSON object"],
    [[good], "the report is no JSON object"],
    [{ ...good, type: "job-summary" }, 'the record is of type "job-summary", not "job-report"'],
    [{ ...good, verdict: "passed" }, 'the report\'s verdict "passed" is unknown'],
    [{ ...good, sides: undefined }, 'the report has no list "sides"'],
    [{ ...good, sides: [good.sides[0], { side: "left" }] }, 'side 2 of the report is neither "front" nor "back"'],
  ];
  for (const [report, expected] of cases) assert.equal(reportProblem(report), expected, JSON.stringify(report)?.slice(0, 60));
});

test("the verdict line and each reason in words, with the side only when the job has two", (t) => {
  t.after(() => setTexts({}));
  const reason = (code, extra = {}) => ({ code, side: "back", ink: "", tint: 0, value: 0, limit: 0, ...extra });
  const cases = [
    [reason("no_sheets"), "no sheets measured"],
    [reason("no_ok_sheet"), "no OK sheet"],
    [reason("no_production"), "the OK sheet is the last sheet measured"],
    [reason("ok_sheet_out", { ink: "magenta", value: 4.24, limit: 3.5 }), "OK sheet off the reference: Magenta ΔE00 4.24 > 3.50"],
    [reason("variation_out", { ink: "HKS 13", value: 0.904, limit: 0.95 }), "too few sheets within the tolerance: HKS 13 90 % < 95 %"],
    [reason("tvi_out", { ink: "black", tint: 40, value: -4.6, limit: 4 }), "Tone value increase: Black 40 % -4.6 (±4.0)"],
    [reason("grey_out", { tint: 50, value: 2.04, limit: 1.5 }), "Grey balance: Grey 50 % ΔCh 2.04 > 1.50"],
    [reason("paper_out", { value: 3.6, limit: 3 }), "Paper white: 3.60 > 3.00"],
    [reason("ink_missing"), "ink_missing"],
  ];
  for (const [r, expected] of cases) {
    assert.equal(reasonText(r, "en", false), expected, r.code);
    assert.equal(reasonText(r, "en", true), `${expected} (Back)`, r.code);
  }
  assert.equal(verdictLine(oneSheetReport(), "en").text, "✔ Conforms");
  assert.equal(verdictLine(noOkSheetReport(), "en").text, "– Not assessed: no OK sheet");
  // A conforming job says no reasons, whatever came with it.
  assert.equal(verdictLine({ ...oneSheetReport(), reasons: [reason("no_sheets")] }, "en").text, "✔ Conforms");
  setTexts(DE);
  assert.deepEqual(verdictLine(twoSideReport(), "de"), {
    verdict: "does_not_conform",
    text: "✘ Nicht konform: zu wenige Bogen innerhalb der Toleranz: PANTONE 485 C 75 % < 95 % (Schöndruck) · Tonwertzunahme: Cyan 50 % +5,2 (±4,0) (Schöndruck)",
  });
});

test("the trend: production sheets only, negative figures left out, each ink's variation tolerance", () => {
  const report = twoSideReport();
  const front = report.sides[0];
  const series = trendSeries(front, report.tolerances);
  assert.deepEqual(series.map((s) => [s.ink, s.tolerance, s.points.length]),
    [["black", 5, 8], ["cyan", 3.5, 8], ["magenta", 3.5, 8], ["yellow", 3.5, 8], ["PANTONE 485 C", 3.5, 8]]);
  assert.deepEqual(series[4].points.map((p) => p.sheet), [13, 14, 15, 16, 17, 18, 19, 20]);
  assert.deepEqual(series[4].points.map((p) => p.de), [1.5, 2.0, 2.6, 3.0, 4.1, 3.2, 3.9, 2.8]);
  // An ink missing on the OK sheet (-1) on some sheets: those sheets are gaps, never 0.
  const gappy = { ...front, trend: front.trend.map((s) => (s.sheet === 15 ? { ...s, delta_e00_ok: s.delta_e00_ok.map(() => -1) } : s)) };
  assert.deepEqual(trendSeries(gappy, report.tolerances)[0].points.map((p) => p.sheet), [13, 14, 16, 17, 18, 19, 20]);
  assert.deepEqual(trendSeries(noOkSheetReport().sides[0], report.tolerances).map((s) => s.points.length), [0, 0, 0, 0]);
  // An ink without a variation row takes the report's tolerance of its kind.
  const tolerances = { ...report.tolerances, variation_delta_e_black: 6, variation_delta_e_spot: 4 };
  assert.deepEqual(["black", "cyan", "Orange"].map((ink) => variationTolerance({ variation: [] }, ink, tolerances)), [6, 3.5, 4]);
});

test("the distribution: every ink over the same bins, the largest count for the scale", () => {
  const d = distribution({ inks: ["black", "cyan"], distribution: { bin_width: 0.5, counts: [[2, 6], [0, 3, 1, 0, 4]] } });
  assert.deepEqual(d, { binWidth: 0.5, bins: 5, largest: 6, inks: [{ ink: "black", counts: [2, 6] }, { ink: "cyan", counts: [0, 3, 1, 0, 4] }] });
  assert.deepEqual(distribution({ inks: ["black"], distribution: {} }), { binWidth: 0, bins: 0, largest: 0, inks: [{ ink: "black", counts: [] }] });
});

test("the print figures in the console tables' shape: the cockpit's figures, none for what is not there", () => {
  const report = twoSideReport();
  const m = printTables(report.sides[0].print, report.tolerances);
  assert.equal(m.aims.id, "FOGRA51");
  assert.deepEqual(m.aims.tolerance, { tvi: 4, paper: { L: 3, a: 2, b: 2 }, grey: 1.5 });
  assert.deepEqual(m.inks[0].tints[1], { tint: 50, patches: 2, density: 0.8, tone: 68.2, tvi: 18.2, aim: 13, deviation: 18.2 - 13, verdict: "out" });
  assert.deepEqual(m.grey[0], { tone: 50, patches: 1, a: 0.8, b: -1.4, aimA: 0.5, aimB: -2, da: 0.3, db: 0.6, dCh: 0.67, verdict: "within" });
  assert.deepEqual(m.paper, { patches: 2, lab: { L: 94.6, a: 0.9, b: -3.2 }, dL: -0.4, da: -0.1, db: 0.8, verdict: "within" });
  assert.equal(m.verdict, "out");
  // An ink without a solid has no tone values; a sheet without paper patches no paper row.
  const bare = printTables({ sheet: 3, grey_paper: "aim", tvi: [{ ink: "cyan", solid_density: 0, tints: [{ tint: 50, patches: 1, density: 0.4, has_tone: false, verdict: "none" }] }], grey: [], paper: { patches: 0 }, verdict: "strange" }, report.tolerances);
  assert.equal(bare.inks[0].solid, null);
  assert.deepEqual([bare.inks[0].tints[0].tvi, bare.inks[0].tints[0].deviation], [null, null]);
  assert.deepEqual([bare.paper, bare.greyPaper, bare.verdict], [null, "aim", "none"]);
});

test("ink names at the lines' ends: kept a line apart, none below the axis", () => {
  const ys = (list) => spreadLabels(list.map((y) => ({ y, text: "" })), 10, 100);
  assert.deepEqual(ys([50, 20, 80]), [50, 20, 80], "apart already");
  assert.deepEqual(ys([50, 52, 51]), [50, 70, 60], "pushed down in their order");
  assert.deepEqual(ys([99, 98, 99]), [90, 80, 100], "held above the axis");
});
