// The press document's printing units as the key status and targets views edit them. Pure.
import { member } from "./measure.js";

/** @typedef {import("./store.js").Side} Side */
/** A printing unit that carries an ink, with its number of ink keys. @typedef {{unit: number, name: string, side: Side, keys: number}} PressUnit */
/** Key status per unit number: per key (key 1 first) 1 in use, 0 closed. @typedef {Record<number, number[]>} KeyStatus */
/** The regulation of one unit as SaveTargets sends it. @typedef {{unit: number, name: string, colorcontrol_adjustment: number, bestmatchmode: number}} TargetRow */

const num = (/** @type {unknown} */ v) => (Number.isFinite(Number(v)) ? Number(v) : 0);

// Units that carry an ink, front first, each unit once.
/**
 * @param {unknown} press the press document
 * @returns {PressUnit[]}
 */
export function pressUnits(press) {
  /** @type {PressUnit[]} */
  const units = [];
  const seen = new Set();
  const keys = num(member(press, "keys"));
  for (const side of /** @type {Side[]} */ (["front", "back"])) {
    const list = member(press, side);
    if (!Array.isArray(list)) continue;
    for (const e of list) {
      if (!e || typeof e !== "object") continue;
      const name = String(member(e, "name") ?? "");
      const unit = num(member(e, "unit"));
      if (name === "empty" || unit <= 0 || seen.has(unit)) continue;
      seen.add(unit);
      const zones = member(e, "zonesettingsx");
      units.push({ unit, name, side, keys: keys > 0 ? keys : Array.isArray(zones) ? zones.length : 0 });
    }
  }
  return units;
}

// Key status per unit: 1 = key in use, 0 = key closed. Starts from the press document's
// "inkkeys" where it has the unit, else every key in use.
/**
 * @param {unknown} press the press document
 * @returns {KeyStatus}
 */
export function keyStatusDraft(press) {
  const stored = member(press, "inkkeys");
  /** @type {KeyStatus} */
  const draft = {};
  for (const u of pressUnits(press)) {
    const have = member(stored, String(u.unit));
    draft[u.unit] = Array.from({ length: u.keys }, (_, i) =>
      Array.isArray(have) && i < have.length ? (num(have[i]) ? 1 : 0) : 1);
  }
  return draft;
}

export const DEFAULT_ADJUSTMENT = 100;

// Regulation per printing unit, numbered from 1 (the closed loop reads the list in unit
// order): colour-control adjustment and best-match mode. Starts from the press document's
// unit list ("unit_perfecting" on a perfector, else "unit_nonperfecting").
/**
 * @param {unknown} press the press document
 * @returns {TargetRow[]}
 */
export function targetsDraft(press) {
  const units = pressUnits(press);
  const max = units.reduce((m, u) => Math.max(m, u.unit), 0);
  const listName = num(member(press, "perfector_position")) > 0 ? "unit_perfecting" : "unit_nonperfecting";
  const stored = member(press, listName);
  /** @type {TargetRow[]} */
  const rows = [];
  for (let unit = 1; unit <= max; unit++) {
    const u = units.find((x) => x.unit === unit);
    const s = Array.isArray(stored) ? stored[unit - 1] : undefined;
    const strength = member(s, "regulation_strength");
    rows.push({
      unit,
      name: u ? u.name : "",
      colorcontrol_adjustment: strength === undefined ? DEFAULT_ADJUSTMENT : num(strength),
      bestmatchmode: Math.trunc(num(member(s, "bestmatchmode"))),
    });
  }
  return rows;
}

// How many keys go to a row of the key status: as few rows as `fit` keys to a row allow, all of
// one length but the last (shorter by what is left over), never a full row and a stray key or
// two. Key 1 stays at the left of the first row: the sheet's order, left to right.
/**
 * @param {number} count the keys
 * @param {number} fit as many as fit in a row
 * @returns {number}
 */
export function keysPerRow(count, fit) {
  const rows = Math.ceil(Math.max(1, count) / Math.max(1, Math.floor(fit)));
  return Math.ceil(Math.max(1, count) / rows);
}
