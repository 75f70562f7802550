// Per ink and side, from the latest measurement: the mean measured solid density, the OK
// sheet's target and their difference, the mean and largest CIEDE2000 of the valid solids, and
// the verdict against the ink's tolerances (settings in "config-cockpit"). Pure (tested under
// node).
import { member, sideModel, deviationClass, TOLERANCE, ALARM, PROCESS_INKS } from "./measure.js";
import { T } from "./texts.js";

/** @typedef {import("./store.js").State} State */
/** @typedef {import("./store.js").Side} Side */
/** @typedef {import("./measure.js").KeyValue} KeyValue */
/** @typedef {import("./measure.js").InkLane} InkLane */
/** @typedef {import("./measure.js").SideModel} SideModel */
/**
 * How an ink or side stands, graded: its colour off (the largest ΔE00 of a solid beyond the
 * ink's tolerance: "out"), keys to turn (a key's density beyond the alarm, the colour still
 * within: "adjust"), near a limit ("close"), or within.
 * @typedef {"none" | "within" | "close" | "adjust" | "out"} Verdict
 */
/** The configuration's tolerances: ΔE00 per kind of ink, density on target and alarm. @typedef {{cmy: number, black: number, spot: number, density: number, alarm: number}} Tolerances */
/**
 * One ink's figures over its keys (means over the keys with a solid, or with a target).
 * @typedef {object} InkFigures
 * @property {number} solids
 * @property {number | null} density
 * @property {number | null} target
 * @property {number | null} diff
 * @property {number | null} deMean
 * @property {number | null} deMax
 * @property {number} deTolerance
 * @property {number | null} worstDev
 * @property {number} keysOut
 * @property {number[]} keysToAdjust the keys (from 1) whose density is beyond the alarm
 * @property {Verdict} deVerdict
 * @property {Verdict} densityVerdict
 * @property {Verdict} verdict
 */
/** @typedef {InkLane & {figures: InkFigures}} InkWithFigures */
/** @typedef {Omit<SideModel, "inks"> & {inks: InkWithFigures[], tolerances: Tolerances, verdict: Verdict, reasons: InkWithFigures[]}} SideFigures */

// Configuration member -> default. ΔE00: the solid-tone tolerances of ISO 12647-2:2013.
/** @type {Record<string, number>} */
export const TOLERANCE_DEFAULTS = {
  tolerance_delta_e_cmy: 3.5,
  tolerance_delta_e_black: 5.0,
  tolerance_delta_e_spot: 3.5,
  tolerance_density: TOLERANCE,
  tolerance_density_alarm: ALARM,
};
// A largest ΔE00 above this share of the tolerance is "close to the limit".
const CLOSE_SHARE = 0.8;

const PROCESS = new Set(PROCESS_INKS);

// The configuration's tolerances; a missing, zero or unreadable member takes its default (the
// cockpit's record rule: an empty value reads as the default).
/**
 * @param {unknown} config "config-cockpit"
 * @returns {Tolerances}
 */
export function tolerances(config) {
  const read = (/** @type {string} */ name) => {
    const v = Number(member(config, name));
    return Number.isFinite(v) && v > 0 ? v : TOLERANCE_DEFAULTS[name];
  };
  const density = read("tolerance_density");
  return {
    cmy: read("tolerance_delta_e_cmy"),
    black: read("tolerance_delta_e_black"),
    spot: read("tolerance_delta_e_spot"),
    density,
    alarm: Math.max(density, read("tolerance_density_alarm")),
  };
}

/**
 * @param {string} name the ink
 * @param {Tolerances} tol
 * @returns {number}
 */
export function deltaETolerance(name, tol) {
  const n = String(name).toLowerCase();
  if (n === "black") return tol.black;
  return PROCESS.has(n) ? tol.cmy : tol.spot;
}

// A figure against its tolerance, either way: within, close (beyond CLOSE_SHARE of it) or out;
// none without a figure.
/**
 * @param {number | null} deviation
 * @param {number} tolerance
 * @returns {Verdict}
 */
export function verdictOf(deviation, tolerance) {
  if (deviation === null || !Number.isFinite(deviation)) return "none";
  const d = Math.abs(deviation);
  return d > tolerance ? "out" : d > tolerance * CLOSE_SHARE ? "close" : "within";
}

/** @type {Record<Verdict, number>} */
const RANK = { none: 0, within: 1, close: 2, adjust: 3, out: 4 };
/**
 * @param {Verdict} a
 * @param {Verdict} b
 * @returns {Verdict}
 */
export function worse(a, b) {
  return RANK[b] > RANK[a] ? b : a;
}

// A density difference's class (measure.js) as a verdict.
/** @type {Record<ReturnType<typeof deviationClass>, Verdict>} */
export const DENSITY_VERDICT = { none: "none", ok: "within", warn: "close", bad: "out" };

// keys: the ink's per-key values of measure.js ({measured, target, dev, de} or null).
/**
 * @param {string} name
 * @param {(KeyValue | null)[]} keys
 * @param {Tolerances} tol
 * @returns {InkFigures}
 */
export function inkFigures(name, keys, tol) {
  let n = 0;
  let sumD = 0;
  let withTarget = 0;
  let sumT = 0;
  let sumDiff = 0;
  let sumE = 0;
  /** @type {number | null} */
  let maxE = null;
  /** @type {number | null} */
  let worstDev = null;
  /** @type {number[]} */
  const keysToAdjust = [];
  keys.forEach((k, i) => {
    if (!k) return;
    n += 1;
    sumD += k.measured;
    sumE += k.de;
    if (maxE === null || k.de > maxE) maxE = k.de;
    if (k.target !== null) {
      withTarget += 1;
      sumT += k.target;
      sumDiff += k.measured - k.target;
      if (worstDev === null || Math.abs(k.dev) > Math.abs(worstDev)) worstDev = k.dev;
      if (deviationClass(k.dev, tol) === "bad") keysToAdjust.push(i + 1);
    }
  });
  const deTol = deltaETolerance(name, tol);
  const deVerdict = verdictOf(maxE, deTol);
  const densityVerdict = DENSITY_VERDICT[deviationClass(worstDev, tol)];
  // A key beyond the alarm asks for the key to be turned; only the colour itself beyond its
  // tolerance makes the ink out of tolerance.
  /** @type {Verdict} */
  const verdict = deVerdict === "out" ? "out" : densityVerdict === "out" ? "adjust" : worse(deVerdict, densityVerdict);
  return {
    solids: n,
    density: n ? sumD / n : null,
    target: withTarget ? sumT / withTarget : null,
    diff: withTarget ? sumDiff / withTarget : null,
    deMean: n ? sumE / n : null,
    deMax: maxE,
    deTolerance: deTol,
    worstDev,
    keysOut: keysToAdjust.length,
    keysToAdjust,
    deVerdict,
    densityVerdict,
    verdict,
  };
}

// sideModel (measure.js) with each ink's figures, the side's overall verdict and its reasons:
// the inks that are not within tolerance, the worst first.
/**
 * @param {State} state
 * @param {Side} side
 * @returns {SideFigures}
 */
export function sideFigures(state, side) {
  const tol = tolerances(state.config);
  const model = /** @type {SideFigures} */ (sideModel(state, side));
  model.tolerances = tol;
  model.verdict = "none";
  for (const ink of model.inks) {
    ink.figures = inkFigures(ink.name, ink.keys, tol);
    model.verdict = worse(model.verdict, ink.figures.verdict);
  }
  model.reasons = model.inks
    .filter((i) => RANK[i.figures.verdict] > RANK.within)
    .sort((a, b) => RANK[b.figures.verdict] - RANK[a.figures.verdict]);
  return model;
}

// How a verdict shows: a symbol and a word besides its colour.
/** @type {Record<Verdict, {symbol: string, text: string}>} */
export const VERDICTS = {
  within: { symbol: "✓", text: T("Within tolerance") },
  close: { symbol: "!", text: T("Close to the limit") },
  adjust: { symbol: "↕", text: T("Adjust keys") },
  out: { symbol: "✗", text: T("Out of tolerance") },
  none: { symbol: "–", text: T("No solids") },
};
