// The per-side view of the latest measurement: per ink and key, the measured solid density
// against the OK sheet's target and the patch's CIEDE2000. Pure (tested under node).

export const TOLERANCE = 0.05; // default: |deviation| up to this is on target
export const ALARM = 0.1; // default: beyond this the key needs the operator's eye
export const RANGE = 0.3; // deviation drawn at full length

/** @typedef {import("./store.js").State} State */
/** @typedef {import("./store.js").Side} Side */
/** @typedef {[number, number, number]} RGB */
/**
 * One key of an ink: the measured solid density, its target and their difference (both null
 * when the key has no target), the patch's ΔE00.
 * @typedef {{measured: number, target: number, dev: number, de: number} | {measured: number, target: null, dev: null, de: number}} KeyValue
 */
/** One ink's lane: its colour and per key (key 1 first) its value or null (no solid). @typedef {{name: string, rgb: RGB, keys: (KeyValue | null)[]}} InkLane */
/**
 * A side's latest measurement per ink and key; worst: the largest deviation of any key.
 * @typedef {{side: Side, number: number, keyCount: number, inks: InkLane[], worst: number | null}} SideModel
 */
/** Tolerances as figures.js reads them from the configuration. @typedef {{density: number, alarm: number}} DensityTolerance */

/** @type {Record<string, RGB>} */
const PROCESS_RGB = {
  cyan: [0, 160, 227],
  magenta: [230, 0, 126],
  yellow: [255, 230, 0],
  black: [35, 31, 32],
};
/** @type {RGB} */
const FALLBACK_RGB = [128, 128, 128];
// The process inks as the measurement names them; every other ink is a spot colour.
export const PROCESS_INKS = Object.keys(PROCESS_RGB);

// Member lookup without regard to letter case, as the native documents are read.
/**
 * @param {unknown} obj
 * @param {string} name
 * @returns {any}
 */
export function member(obj, name) {
  if (!obj || typeof obj !== "object") return undefined;
  const o = /** @type {Record<string, unknown>} */ (obj);
  if (name in o) return o[name];
  const lower = name.toLowerCase();
  for (const k of Object.keys(o)) if (k.toLowerCase() === lower) return o[k];
  return undefined;
}

/**
 * @param {unknown} v
 * @returns {number}
 */
function num(v) {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

/**
 * @param {unknown} obj {R, G, B}
 * @returns {RGB | null}
 */
export function rgbOf(obj) {
  if (!obj || typeof obj !== "object") return null;
  const r = member(obj, "R");
  const g = member(obj, "G");
  const b = member(obj, "B");
  if (r === undefined || g === undefined || b === undefined) return null;
  const c = (/** @type {unknown} */ v) => Math.max(0, Math.min(255, Math.round(num(v))));
  return [c(r), c(g), c(b)];
}

/**
 * @param {string} name
 * @param {unknown} okSheet
 * @param {unknown} measurement
 * @param {unknown} patchRgb
 * @returns {RGB}
 */
export function inkColour(name, okSheet, measurement, patchRgb) {
  return (
    rgbOf(member(member(okSheet, "rgb"), name)) ||
    rgbOf(member(member(measurement, "InksRGB"), name)) ||
    PROCESS_RGB[String(name).toLowerCase()] ||
    rgbOf(patchRgb) ||
    FALLBACK_RGB
  );
}

// tol: {density, alarm} (figures.js tolerances()); the defaults without it.
/**
 * @param {number | null | undefined} dev
 * @param {DensityTolerance} [tol]
 * @returns {"none" | "ok" | "warn" | "bad"}
 */
export function deviationClass(dev, tol) {
  if (dev === null || dev === undefined) return "none";
  const a = Math.abs(dev);
  const on = tol ? tol.density : TOLERANCE;
  const alarm = tol ? tol.alarm : ALARM;
  return a <= on + 1e-9 ? "ok" : a <= alarm + 1e-9 ? "warn" : "bad";
}

// The patches that count as an ink's solids: "Solid" (and "Spot" for a spot ink), valid, on a
// key, with an ink. The trend view's map function (cockpit/database) keeps the same rule.
/**
 * @param {unknown} type
 * @param {unknown} valid
 * @param {number} key
 * @param {unknown} ink
 * @returns {boolean}
 */
export function isInkSolid(type, valid, key, ink) {
  return (type === "Solid" || type === "Spot") && valid !== false && key >= 1 &&
    typeof ink === "string" && ink !== "" && ink !== "N/A";
}

const round2 = (/** @type {number} */ v) => Math.round(v * 100) / 100;

// The OK sheet files a side's targets (and its problem units) under the press's side: on a
// reverse-perfecting press that is the other one.
/**
 * @param {unknown} press
 * @param {Side} side
 * @returns {Side}
 */
export function okSheetSide(press, side) {
  if (member(press, "reverse_perfecting") !== true) return side;
  return side === "front" ? "back" : "front";
}

// side: "front" or "back" (the page's sides, as the measurement commits name them).
/**
 * @param {State} state
 * @param {Side} side
 * @returns {SideModel}
 */
export function sideModel(state, side) {
  const m = state.measurement[side] || {};
  const patches = member(m, "Patches");
  /** @type {SideModel} */
  const model = { side, number: 0, keyCount: 0, inks: [], worst: null };
  if (!Array.isArray(patches) || patches.length === 0) return model;
  model.number = num(member(m, "RealNumber")) || num(member(m, "Number"));

  const targets = member(member(state.okSheet, "density_names"), okSheetSide(state.press, side)) || {};

  let keyCount = num(member(state.press, "keys")) || num(member(m, "PressKeys"));
  const limit = keyCount > 0 ? keyCount : Infinity;
  /** @type {Map<string, {name: string, patchRgb: unknown, values: Map<number, {measured: number, patchTarget: number, de: number}>}>} */
  const byInk = new Map();
  let maxKey = 0;
  for (const p of patches) {
    if (!p || typeof p !== "object") continue;
    const type = p.PatchType ?? member(p, "PatchType");
    const key = num(p.Key ?? member(p, "Key"));
    const ink = p.InkName ?? member(p, "InkName");
    if (!isInkSolid(type, p.IsValid ?? member(p, "IsValid"), key, ink) || key > limit) continue;
    let entry = byInk.get(ink);
    if (!entry) {
      entry = { name: ink, patchRgb: p.RGB ?? member(p, "RGB"), values: new Map() };
      byInk.set(ink, entry);
    }
    entry.values.set(key, {
      measured: num(p.Density ?? member(p, "Density")),
      patchTarget: num(p.TargetDensity ?? member(p, "TargetDensity")),
      de: num(p.DeltaE2000 ?? member(p, "DeltaE2000")),
    });
    if (key > maxKey) maxKey = key;
  }
  if (!(keyCount > 0)) keyCount = maxKey;
  model.keyCount = keyCount;

  /** @type {string[]} */
  const order = [];
  const listed = member(m, "Inks");
  if (Array.isArray(listed)) for (const n of listed) if (byInk.has(n) && !order.includes(n)) order.push(n);
  for (const n of byInk.keys()) if (!order.includes(n)) order.push(n);
  // Inks of the measurement without a single solid still get their (empty) lane.
  if (Array.isArray(listed)) {
    for (const n of listed) {
      if (typeof n === "string" && n !== "" && !byInk.has(n) && !order.includes(n)) {
        order.push(n);
        byInk.set(n, { name: n, patchRgb: null, values: new Map() });
      }
    }
  }

  for (const name of order) {
    const entry = /** @type {NonNullable<ReturnType<typeof byInk.get>>} */ (byInk.get(name));
    const okTargets = member(targets, name);
    /** @type {(KeyValue | null)[]} */
    const keys = new Array(keyCount).fill(null);
    for (const [key, v] of entry.values) {
      const ok = Array.isArray(okTargets) ? num(okTargets[key - 1]) : 0;
      const target = ok > 0 ? ok : v.patchTarget > 0 ? v.patchTarget : null;
      const dev = target === null ? null : round2(v.measured - target);
      keys[key - 1] = /** @type {KeyValue} */ ({ measured: v.measured, target, dev, de: v.de });
      if (dev !== null && (model.worst === null || Math.abs(dev) > Math.abs(model.worst))) model.worst = dev;
    }
    model.inks.push({ name, rgb: inkColour(name, state.okSheet, m, entry.patchRgb), keys });
  }
  return model;
}

