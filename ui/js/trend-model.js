// The job's trend per side and ink: the solid ΔE00 (mean and largest) and the density
// difference (mean and the key farthest from its target) per sheet, the whole job (make-ready
// before the side's OK sheet, production from it), out of the rows of the scans database's
// "trend" view (key [side, sheet], value {n, ts, inks: [[ink, solids, density, keys with target,
// difference, ΔE00 mean, ΔE00 largest, worst key's difference, worst key], ...]}; rows of an
// older view end after ΔE00 largest). Pure (tested under node).
import { member, okSheetSide, inkColour } from "./measure.js";
import { tolerances, deltaETolerance } from "./figures.js";

/** @typedef {import("./store.js").State} State */
/** @typedef {import("./store.js").Side} Side */
/** @typedef {import("./figures.js").Tolerances} Tolerances */
/** @typedef {import("./measure.js").RGB} RGB */
/**
 * One sheet of an ink (null: no value); worst: the difference of the key farthest from its target.
 * @typedef {{sheet: number, deMean: number | null, deMax: number | null, diff: number | null, worst: number | null, worstKey: number | null}} TrendPoint
 */
/** @typedef {{name: string, rgb: RGB, deTolerance: number, points: TrendPoint[]}} TrendInk */
/**
 * A side's trend: its OK sheet and the sheet production began at as the instrument said (0:
 * none; the sheets before the first of them are make-ready), the first and last sheet shown
 * (null: none), how many.
 * @typedef {{side: Side, ok: number, production: number, first: number | null, last: number | null, sheets: number, inks: TrendInk[]}} TrendSide
 */
/** @typedef {{tolerances: Tolerances, sides: TrendSide[]}} TrendModel */

/**
 * @param {unknown} v
 * @returns {number | null}
 */
function num(v) {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

// The OK sheet of a side as the status files it (the number a measurement is filed under; a
// back sheet that shares its number with a front one is filed 10000 higher): the sheet number
// as scanned, 0 when none is set.
/**
 * @param {State} state
 * @param {Side} side
 * @returns {number}
 */
export function okSheetNumber(state, side) {
  return statusSheet(state, "ok_sheet_number", side);
}

// A per-side sheet number of the status ("ok_sheet_number", "production_number"), as scanned.
/**
 * @param {State} state
 * @param {string} base
 * @param {Side} side
 * @returns {number}
 */
function statusSheet(state, base, side) {
  const n = Number(member(state.status, `${base}_${okSheetSide(state.press, side)}`)) || 0;
  return n > 10000 ? n - 10000 : n;
}

// Where make-ready ends: production as the instrument said, else the OK sheet (0: neither).
/** @param {TrendSide} side */
export function makeReadyEnd(side) {
  return side.production > 0 ? side.production : side.ok;
}

// A sheet printed before production began: make-ready.
/**
 * @param {TrendSide} side
 * @param {number} sheet
 */
export function isMakeReady(side, sheet) {
  const end = makeReadyEnd(side);
  return end > 0 && sheet < end;
}

// last: only the latest sheets of each side (0: all).
/**
 * @param {State} state
 * @param {{last?: number}} [options]
 * @returns {TrendModel}
 */
export function trendModel(state, { last = 0 } = {}) {
  const tol = tolerances(state.config);
  /** @type {TrendModel} */
  const out = { tolerances: tol, sides: [] };
  const rows = state.trend && Array.isArray(state.trend.rows) ? state.trend.rows : [];
  for (const side of /** @type {Side[]} */ (["front", "back"])) {
    const ok = okSheetNumber(state, side);
    /** @type {Map<string, TrendInk>} */
    const inks = new Map();
    /** @type {number[]} */
    const sheets = [];
    const seen = new Set();
    for (const row of rows) {
      const key = row && row.key;
      const value = row && row.value;
      if (!Array.isArray(key) || key[0] !== side || !value || typeof value !== "object") continue;
      const sheet = num(key[1]);
      if (sheet === null || seen.has(sheet)) continue;
      seen.add(sheet);
      sheets.push(sheet);
      for (const entry of Array.isArray(value.inks) ? value.inks : []) {
        if (!Array.isArray(entry) || typeof entry[0] !== "string") continue;
        const [name, solids, , , diff, deMean, deMax, worst, worstKey] = entry;
        let ink = inks.get(name);
        if (!ink) {
          ink = { name, rgb: inkColour(name, state.okSheet, state.measurement[side], null), deTolerance: deltaETolerance(name, tol), points: [] };
          inks.set(name, ink);
        }
        if (!((num(solids) ?? 0) > 0)) continue;
        ink.points.push({ sheet, deMean: num(deMean), deMax: num(deMax), diff: num(diff), worst: num(worst), worstKey: num(worstKey) });
      }
    }
    let order = [...sheets].sort((a, b) => a - b);
    if (last > 0 && order.length > last) order = order.slice(-last);
    const lowest = order[0] ?? Infinity;
    for (const ink of inks.values()) {
      ink.points.sort((a, b) => a.sheet - b.sheet);
      if (last > 0) ink.points = ink.points.filter((p) => p.sheet >= lowest);
    }
    const production = statusSheet(state, "production_number", side);
    out.sides.push({ side, ok, production, first: order[0] ?? null, last: order.at(-1) ?? null, sheets: order.length, inks: [...inks.values()] });
  }
  return out;
}
