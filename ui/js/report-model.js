// A job's colour report (cockpit/report/job_report.h, as the cockpit's JSON) read for the report
// view: the record checked for what the view needs, the verdict line in words, each reason in
// words, the charts' series and the print figures in the shape their tables take. The figures
// are the cockpit's; nothing is computed again. Pure (tested under node).
import { t, T, inkLabel, sideLabel } from "./texts.js";
import { fmt } from "./format.js";
import { deltaETolerance } from "./figures.js";

/** @typedef {import("./store.js").Doc} Doc */
/** @typedef {import("./store.js").Side} Side */
/** @typedef {import("./figures.js").Verdict} Verdict */
/** @typedef {import("./print-figures.js").PrintFigures} PrintFigures */
/** The job's verdict. @typedef {"conforms" | "does_not_conform" | "not_assessed"} JobVerdict */
/** The production ΔE00 distribution: bins of binWidth from 0, per ink its counts. @typedef {{binWidth: number, bins: number, inks: {ink: string, counts: number[]}[], largest: number}} Distribution */
/** One ink's production ΔE00 against the OK sheet per sheet, for the trend chart. @typedef {{ink: string, tolerance: number, points: {sheet: number, de: number}[]}} TrendSeries */

// How the job's verdict shows: a symbol and words, never the colour alone.
/** @type {Record<JobVerdict, {symbol: string, text: string}>} */
export const JOB_VERDICTS = {
  conforms: { symbol: "✔", text: T("Conforms") },
  does_not_conform: { symbol: "✘", text: T("Does not conform") },
  not_assessed: { symbol: "–", text: T("Not assessed") },
};

/** @type {Record<string, Verdict>} */
const VERDICT_OF = { within: "within", close: "close", out: "out", none: "none" };

/**
 * @param {unknown} v a verdict code of the report
 * @returns {Verdict} "none" for one the page does not know
 */
export const verdictCode = (v) => VERDICT_OF[String(v)] ?? "none";

/**
 * @param {unknown} v
 * @returns {number}
 */
const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/**
 * @param {unknown} v
 * @returns {any[]}
 */
export const list = (v) => (Array.isArray(v) ? v.filter((x) => x !== null && x !== undefined) : []);

// What the view cannot do without; "" when the record is one it can draw. Named, so that a
// report of another version says what it lacks.
/**
 * @param {unknown} report
 * @returns {string}
 */
export function reportProblem(report) {
  if (!report || typeof report !== "object" || Array.isArray(report)) return "the report is no JSON object";
  const r = /** @type {Doc} */ (report);
  if (r.type !== undefined && r.type !== "job-report") return `the record is of type "${r.type}", not "job-report"`;
  if (!(String(r.verdict) in JOB_VERDICTS)) return `the report's verdict "${r.verdict}" is unknown`;
  if (!Array.isArray(r.sides)) return `the report has no list "sides"`;
  const bad = r.sides.findIndex((s) => !s || typeof s !== "object" || (s.side !== "front" && s.side !== "back"));
  if (bad >= 0) return `side ${bad + 1} of the report is neither "front" nor "back"`;
  return "";
}

/**
 * @param {unknown} side "front" or "back"
 * @returns {string}
 */
const sideName = (side) => (side === "front" || side === "back" ? sideLabel(side) : "");

// One reason in words with its figures (job_report.h names the codes); a code the page does not
// know shows as it is. withSide: the job has two sides, say which.
/**
 * @param {Doc} reason
 * @param {string} lang
 * @param {boolean} withSide
 * @returns {string}
 */
export function reasonText(reason, lang, withSide) {
  const f1 = (/** @type {unknown} */ v) => fmt(num(v), 1, lang);
  const f2 = (/** @type {unknown} */ v) => fmt(num(v), 2, lang);
  const pct = (/** @type {unknown} */ v) => `${fmt(num(v) * 100, 0, lang)} %`;
  const ink = inkLabel(reason.ink);
  let words;
  switch (reason.code) {
    case "no_sheets": words = t("no sheets measured"); break;
    case "no_ok_sheet": words = t("no OK sheet"); break;
    case "no_production": words = t("the OK sheet is the last sheet measured"); break;
    case "ok_sheet_out": words = `${t("OK sheet off the reference")}: ${ink} ΔE00 ${f2(reason.value)} > ${f2(reason.limit)}`; break;
    case "variation_out": words = `${t("too few sheets within the tolerance")}: ${ink} ${pct(reason.value)} < ${pct(reason.limit)}`; break;
    case "tvi_out": words = `${t("Tone value increase")}: ${ink} ${fmt(num(reason.tint), 0, lang)} % ${fmt(num(reason.value), 1, lang, true)} (±${f1(reason.limit)})`; break;
    case "grey_out": words = `${t("Grey balance")}: ${t("Grey")} ${fmt(num(reason.tint), 0, lang)} % ΔCh ${f2(reason.value)} > ${f2(reason.limit)}`; break;
    case "paper_out": words = `${t("Paper white")}: ${f2(reason.value)} > ${f2(reason.limit)}`; break;
    default: words = String(reason.code ?? "");
  }
  const side = withSide ? sideName(reason.side) : "";
  return side ? `${words} (${side})` : words;
}

// The job's verdict in one line: "✔ Conforms", "✘ Does not conform: <reasons>", "– Not
// assessed: no OK sheet".
/**
 * @param {Doc} report
 * @param {string} lang
 * @returns {{verdict: JobVerdict, text: string}}
 */
export function verdictLine(report, lang) {
  const verdict = /** @type {JobVerdict} */ (String(report.verdict) in JOB_VERDICTS ? report.verdict : "not_assessed");
  const v = JOB_VERDICTS[verdict];
  const withSide = list(report.sides).length > 1;
  const reasons = verdict === "conforms" ? [] : list(report.reasons).map((r) => reasonText(r, lang, withSide));
  return { verdict, text: `${v.symbol} ${t(v.text)}${reasons.length ? `: ${reasons.join(" · ")}` : ""}` };
}

// An ink's production variation tolerance: the side's own figure, else the report's by kind of ink.
/**
 * @param {Doc} side
 * @param {string} ink
 * @param {Doc} tolerances the report's "tolerances"
 * @returns {number}
 */
export function variationTolerance(side, ink, tolerances) {
  const own = list(side.variation).find((v) => v.ink === ink);
  if (own && num(own.tolerance) > 0) return num(own.tolerance);
  const tol = { black: num(tolerances?.variation_delta_e_black), cmy: num(tolerances?.variation_delta_e_cmy), spot: num(tolerances?.variation_delta_e_spot), density: 0, alarm: 0 };
  return deltaETolerance(ink, tol);
}

// Per ink (the side's order) the production sheets' ΔE00 against the OK sheet; a negative
// figure is none (no OK sheet, or the ink missing on it).
/**
 * @param {Doc} side
 * @param {Doc} tolerances
 * @returns {TrendSeries[]}
 */
export function trendSeries(side, tolerances) {
  const sheets = list(side.trend).filter((s) => s.production === true);
  return list(side.inks).map((ink, i) => ({
    ink: String(ink),
    tolerance: variationTolerance(side, String(ink), tolerances),
    points: sheets.flatMap((s) => {
      const de = list(s.delta_e00_ok)[i];
      return typeof de === "number" && Number.isFinite(de) && de >= 0 ? [{ sheet: num(s.sheet), de }] : [];
    }),
  }));
}

// The production ΔE00 distribution: per ink its counts, all inks over the same bins.
/**
 * @param {Doc} side
 * @returns {Distribution}
 */
export function distribution(side) {
  const d = side.distribution || {};
  const binWidth = num(d.bin_width);
  const counts = list(d.counts).map((c) => list(c).map(num));
  const inks = list(side.inks).map((ink, i) => ({ ink: String(ink), counts: counts[i] || [] }));
  const bins = Math.max(0, ...inks.map((i) => i.counts.length));
  const largest = Math.max(0, ...inks.flatMap((i) => i.counts));
  return { binWidth, bins, inks, largest };
}

// The report's print figures in the shape of the console's print figure tables
// (views/print-figures-view.js): the same columns, the cockpit's figures.
/**
 * @param {Doc} print the side's "print"
 * @param {Doc} tolerances the report's "tolerances"
 * @returns {PrintFigures}
 */
export function printTables(print, tolerances) {
  const lab = (/** @type {any} */ v) => ({ L: num(v?.L), a: num(v?.a), b: num(v?.b) });
  const tvi = list(print.tvi);
  const grey = list(print.grey);
  const paper = print.paper || {};
  const firstTint = tvi.flatMap((i) => list(i.tints))[0];
  return {
    aims: {
      id: String(tolerances?.print_characteristic ?? ""),
      label: "",
      tvi50: { cmy: 0, black: 0 },
      paper: lab(paper.aim),
      tolerance: { tvi: num(firstTint?.tolerance), paper: lab(paper.tolerance), grey: num(grey[0]?.tolerance) },
    },
    inks: tvi.map((i) => {
      const tints = list(i.tints);
      return {
        name: inkLabel(i.ink),
        // Without a solid of the ink no tint has a tone value: the table says so in one line.
        solid: tints.some((x) => x.has_tone === true) ? num(i.solid_density) : null,
        tints: tints.map((x) => ({
          tint: num(x.tint), patches: num(x.patches), density: num(x.density), tone: x.has_tone ? num(x.tone) : null,
          tvi: x.has_tone ? num(x.tvi) : null, aim: num(x.aim), deviation: x.has_tone ? num(x.deviation) : null, verdict: verdictCode(x.verdict),
        })),
        verdict: verdictCode(i.verdict),
      };
    }),
    grey: grey.map((g) => ({
      tone: num(g.tone), patches: num(g.patches), a: num(g.a), b: num(g.b), aimA: num(g.aim_a), aimB: num(g.aim_b),
      da: num(g.da), db: num(g.db), dCh: num(g.dch), verdict: verdictCode(g.verdict),
    })),
    greyPaper: print.grey_paper === "aim" ? "aim" : "measured",
    paper: num(paper.patches) > 0
      ? { patches: num(paper.patches), lab: lab(paper.lab), dL: num(paper.dl), da: num(paper.da), db: num(paper.db), verdict: verdictCode(paper.verdict) }
      : null,
    verdict: verdictCode(print.verdict),
  };
}
