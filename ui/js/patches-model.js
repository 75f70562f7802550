// The measurement's patches as table rows: key, ink, patch type, density and target, their
// difference, L*a*b* and its target, ΔE00, valid or not; sorted by any column, filtered by ink
// and patch type. Pure (tested under node).
import { member, okSheetSide, isInkSolid } from "./measure.js";

/** @typedef {import("./store.js").State} State */
/** @typedef {import("./store.js").Side} Side */
/**
 * One patch of the measurement as a table row (null: no value); index: its place in the
 * measurement, the order of equal rows.
 * @typedef {object} PatchRow
 * @property {number} index
 * @property {number} key
 * @property {string} ink
 * @property {string} type
 * @property {number | null} density
 * @property {number | null} target
 * @property {number | null} diff
 * @property {[number, number, number] | null} lab
 * @property {[number, number, number] | null} targetLab
 * @property {number | null} de
 * @property {boolean} valid
 */
/** @typedef {Exclude<keyof PatchRow, "index">} Column */

/**
 * @param {unknown} v
 * @returns {number | null}
 */
function num(v) {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : null;
}

/**
 * @param {unknown} v {L, a, b}
 * @returns {[number, number, number] | null}
 */
function lab(v) {
  if (!v || typeof v !== "object") return null;
  const L = num(member(v, "L"));
  const a = num(member(v, "a"));
  const b = num(member(v, "b"));
  return L === null || a === null || b === null ? null : [L, a, b];
}

// The density target of a patch: an ink's solid takes the OK sheet's target of its key (as the
// chart does), else the patch's own target; nothing when neither is above 0.
/**
 * @param {State} state
 * @param {Side} side
 * @returns {PatchRow[]}
 */
export function patchRows(state, side) {
  const m = state.measurement[side] || {};
  const patches = member(m, "Patches");
  if (!Array.isArray(patches)) return [];
  const targets = member(member(state.okSheet, "density_names"), okSheetSide(state.press, side)) || {};
  /** @type {PatchRow[]} */
  const rows = [];
  patches.forEach((p, index) => {
    if (!p || typeof p !== "object") return;
    const key = num(member(p, "Key")) ?? 0;
    const ink = member(p, "InkName");
    const type = String(member(p, "PatchType") ?? "");
    const valid = member(p, "IsValid") !== false;
    const density = num(member(p, "Density"));
    let target = null;
    if (isInkSolid(type, valid, key, ink)) {
      const ok = member(targets, ink);
      const t = Array.isArray(ok) ? num(ok[key - 1]) : null;
      if (t !== null && t > 0) target = t;
    }
    if (target === null) {
      const t = num(member(p, "TargetDensity"));
      if (t !== null && t > 0) target = t;
    }
    rows.push({
      index,
      key,
      ink: typeof ink === "string" ? ink : "",
      type,
      density,
      target,
      diff: density !== null && target !== null ? density - target : null,
      lab: lab(member(p, "LAB")),
      targetLab: lab(member(p, "TargetLAB")),
      de: num(member(p, "DeltaE2000")),
      valid,
    });
  });
  return rows;
}

/** @type {Column[]} */
export const COLUMNS = ["key", "ink", "type", "density", "target", "diff", "lab", "targetLab", "de", "valid"];

/**
 * @param {PatchRow} row
 * @param {Column} column
 * @returns {string | number | null} what the column sorts by
 */
function value(row, column) {
  const v = row[column];
  if (Array.isArray(v)) return v[0];
  if (typeof v === "boolean") return v ? 1 : 0;
  return v;
}

// Stable; missing values last whatever the direction; texts by the language's collation.
/**
 * @param {PatchRow[]} rows
 * @param {Column} column
 * @param {boolean} [descending]
 * @returns {PatchRow[]} a sorted copy
 */
export function sortRows(rows, column, descending = false) {
  const dir = descending ? -1 : 1;
  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
  return rows.slice().sort((x, y) => {
    const a = value(x, column);
    const b = value(y, column);
    const missA = a === null || a === undefined || a === "";
    const missB = b === null || b === undefined || b === "";
    if (missA || missB) return missA === missB ? x.index - y.index : missA ? 1 : -1;
    const c = typeof a === "string" || typeof b === "string" ? collator.compare(String(a), String(b)) : a - b;
    return c !== 0 ? c * dir : x.index - y.index;
  });
}

// filter: {ink, type}; "" takes all.
/**
 * @param {PatchRow[]} rows
 * @param {{ink?: string, type?: string}} [filter]
 * @returns {PatchRow[]}
 */
export function filterRows(rows, { ink = "", type = "" } = {}) {
  return rows.filter((r) => (ink === "" || r.ink === ink) && (type === "" || r.type === type));
}

/**
 * @param {PatchRow[]} rows
 * @param {"ink" | "type"} column
 * @returns {string[]} the column's values, each once, sorted
 */
export function choices(rows, column) {
  return [...new Set(rows.map((r) => r[column]).filter((v) => v !== ""))].sort((a, b) => String(a).localeCompare(String(b)));
}
