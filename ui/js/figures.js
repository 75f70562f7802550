// Per ink and side, from the latest measurement: the mean measured solid density, the OK
// sheet's target and their difference, the mean and largest CIEDE2000 of the valid solids, and
// the verdict against the ink's tolerances (settings in "config-cockpit"). Pure (tested under
// node).
import { member, sideModel, deviationClass, TOLERANCE, ALARM, PROCESS_INKS } from "./measure.js";
import { T } from "./texts.js";

// Configuration member -> default. ΔE00: the solid-tone tolerances of ISO 12647-2:2013.
export const TOLERANCE_DEFAULTS = {
  tolerance_delta_e_cmy: 3.5,
  tolerance_delta_e_black: 5.0,
  tolerance_delta_e_spot: 3.5,
  tolerance_density: TOLERANCE,
  tolerance_density_alarm: ALARM,
};
// A largest ΔE00 above this share of the tolerance is "close to the limit".
export const CLOSE_SHARE = 0.8;

const PROCESS = new Set(PROCESS_INKS);

// The configuration's tolerances; a missing, zero or unreadable member takes its default (the
// cockpit's record rule: an empty value reads as the default).
export function tolerances(config) {
  const read = (name) => {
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

export function deltaETolerance(name, tol) {
  const n = String(name).toLowerCase();
  if (n === "black") return tol.black;
  return PROCESS.has(n) ? tol.cmy : tol.spot;
}

const RANK = { none: 0, within: 1, close: 2, out: 3 };
export function worse(a, b) {
  return RANK[b] > RANK[a] ? b : a;
}

const DENSITY_VERDICT = { none: "none", ok: "within", warn: "close", bad: "out" };

// keys: the ink's per-key values of measure.js ({measured, target, dev, de} or null).
export function inkFigures(name, keys, tol) {
  let n = 0;
  let sumD = 0;
  let withTarget = 0;
  let sumT = 0;
  let sumDiff = 0;
  let sumE = 0;
  let maxE = null;
  let worstDev = null;
  let keysOut = 0;
  for (const k of keys) {
    if (!k) continue;
    n += 1;
    sumD += k.measured;
    sumE += k.de;
    if (maxE === null || k.de > maxE) maxE = k.de;
    if (k.target !== null) {
      withTarget += 1;
      sumT += k.target;
      sumDiff += k.measured - k.target;
      if (worstDev === null || Math.abs(k.dev) > Math.abs(worstDev)) worstDev = k.dev;
      if (deviationClass(k.dev, tol) === "bad") keysOut += 1;
    }
  }
  const deTol = deltaETolerance(name, tol);
  const deVerdict = maxE === null ? "none" : maxE > deTol ? "out" : maxE > deTol * CLOSE_SHARE ? "close" : "within";
  const densityVerdict = DENSITY_VERDICT[deviationClass(worstDev, tol)];
  return {
    solids: n,
    density: n ? sumD / n : null,
    target: withTarget ? sumT / withTarget : null,
    diff: withTarget ? sumDiff / withTarget : null,
    deMean: n ? sumE / n : null,
    deMax: maxE,
    deTolerance: deTol,
    worstDev,
    keysOut,
    deVerdict,
    densityVerdict,
    verdict: worse(deVerdict, densityVerdict),
  };
}

// sideModel (measure.js) with each ink's figures and the side's overall verdict.
export function sideFigures(state, side) {
  const tol = tolerances(state.config);
  const model = sideModel(state, side);
  model.tolerances = tol;
  model.verdict = "none";
  for (const ink of model.inks) {
    ink.figures = inkFigures(ink.name, ink.keys, tol);
    model.verdict = worse(model.verdict, ink.figures.verdict);
  }
  return model;
}

// How a verdict shows: a symbol and a word besides its colour.
export const VERDICTS = {
  within: { symbol: "✓", text: T("Within tolerance") },
  close: { symbol: "!", text: T("Close to the limit") },
  out: { symbol: "✗", text: T("Out of tolerance") },
  none: { symbol: "–", text: T("No solids") },
};
