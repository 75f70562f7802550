// Draws a side's model (measure.js) on a canvas: one lane per ink, one cell per key; a bar
// from the lane's centre line shows the deviation from target (longer = further off, toward
// "more ink" or "less ink"), in the ink's colour, over the tolerance band. Keys beyond the alarm
// get a red (too much) or blue (too little) frame and a mark in the ink's colour on the key axis.
// A strip along each lane's edge marks the keys whose solid's ΔE00 is close to (amber) or beyond
// (red) the ink's tolerance: colour that density cannot see shows where it is. Key numbers run
// along the key axis; where a lane has room its scale is labelled in density units.
import { RANGE } from "./measure.js";
import { verdictOf } from "./figures.js";
import { prepareCanvas } from "./dom.js";
import { fmt } from "./format.js";

/** @typedef {import("./measure.js").SideModel} SideModel */
/** @typedef {import("./measure.js").RGB} RGB */
/** @typedef {import("./measure.js").DensityTolerance} DensityTolerance */
/** A chart cell: the ink's lane and the key, both from 0. @typedef {{ink: number, key: number}} Cell */
/**
 * Where the chart put everything (CSS pixels): the key axis runs along, the ink lanes across.
 * @typedef {object} Geometry
 * @property {boolean} horizontal keys along x
 * @property {number} x0
 * @property {number} y0
 * @property {number} keySpan the length of the key axis
 * @property {number} laneSpan all lanes across
 * @property {number} lane one lane across
 * @property {number} cell one key along
 * @property {number} scaleRoom room for the scale's labels
 */

const OVER = "#c00000"; // too much ink
const UNDER = "#0040c0"; // too little ink
const BAND = "rgba(10,122,31,0.16)";
const DE_OUT = "#c00000"; // a solid's ΔE00 beyond the ink's tolerance
const DE_CLOSE = "#d98200"; // beyond the share of it that is close to the limit
const AXIS = 13; // key numbers
const SWATCH = 6; // ink colour strip at the lane's start
const FONT = "600 10px system-ui, 'DejaVu Sans', sans-serif";

/**
 * @param {RGB} rgb
 * @param {number} [a] alpha
 */
function css([r, g, b], a = 1) {
  return `rgba(${r},${g},${b},${a})`;
}

// Where everything goes, for drawing and for hit tests. opts: {horizontal, scale (label the
// lanes' scale when there is room)}.
/**
 * @param {number} w
 * @param {number} hgt
 * @param {SideModel} model
 * @param {{horizontal: boolean, scale?: boolean}} opts
 * @returns {Geometry}
 */
export function geometry(w, hgt, model, { horizontal, scale = false }) {
  const inks = Math.max(1, model.inks.length);
  const keys = Math.max(1, model.keyCount);
  const scaleRoom = scale ? 40 : 0;
  if (horizontal) {
    const x0 = scaleRoom + SWATCH;
    const laneSpan = hgt - AXIS;
    return { horizontal, x0, y0: 0, keySpan: w - x0, laneSpan, lane: laneSpan / inks, cell: (w - x0) / keys, scaleRoom };
  }
  const y0 = (scale ? 14 : 0) + SWATCH;
  const laneSpan = w - AXIS;
  return { horizontal, x0: AXIS, y0, keySpan: hgt - y0, laneSpan, lane: laneSpan / inks, cell: (hgt - y0) / keys, scaleRoom };
}

// The ink and key under a point of the canvas (CSS pixels), or null.
/**
 * @param {Geometry | null} g
 * @param {SideModel} model
 * @param {number} x
 * @param {number} y
 * @returns {Cell | null}
 */
export function cellAt(g, model, x, y) {
  if (!g || model.inks.length === 0 || model.keyCount === 0) return null;
  const along = g.horizontal ? x - g.x0 : y - g.y0;
  const across = g.horizontal ? y - g.y0 : x - g.x0;
  if (along < 0 || across < 0 || across >= g.laneSpan) return null;
  const key = Math.floor(along / g.cell);
  const ink = Math.floor(across / g.lane);
  if (key >= model.keyCount || ink >= model.inks.length) return null;
  return { ink, key };
}

// The room a key number needs along the key axis.
const keyRoom = (/** @type {boolean} */ horizontal) => (horizontal ? 16 : 12);

// Every n-th key number, so that numbers do not touch.
/**
 * @param {number} cell
 * @param {boolean} horizontal
 */
function keyStep(cell, horizontal) {
  const need = keyRoom(horizontal);
  for (const s of [1, 2, 5, 10, 20, 50]) if (s * cell >= need) return s;
  return 100;
}

// tol: {density, alarm}; deTolerances: per ink its largest ΔE00 (none: no ΔE00 marks); focus:
// {ink, key} or null (drawn with a ring).
/**
 * @param {HTMLCanvasElement} canvas
 * @param {SideModel} model
 * @param {{horizontal: boolean, tol: DensityTolerance, deTolerances?: number[], focus?: Cell | null, scale?: boolean, lang?: string}} opts
 * @returns {Geometry | null} null when nothing is drawn (no size, no inks or keys)
 */
export function drawChart(canvas, model, { horizontal, tol, deTolerances = [], focus = null, scale = false, lang = "en" }) {
  canvas.dataset.inks = String(model.inks.length);
  canvas.dataset.keys = String(model.keyCount);
  const area = prepareCanvas(canvas, "#f4f4f4");
  if (!area) return null;
  const { ctx, w, hgt } = area;
  const inks = model.inks;
  const keys = model.keyCount;
  if (inks.length === 0 || keys === 0) return null;
  const g = geometry(w, hgt, model, { horizontal, scale });
  const { lane, cell } = g;
  const half = lane / 2 - 1;
  const across = (/** @type {number} */ v) => (Math.min(Math.abs(v), RANGE) / RANGE) * half;
  // A rectangle given along the key axis (a0, len) and across the lanes (c0, size).
  /** @type {(a0: number, alen: number, c0: number, clen: number) => void} */
  const rect = (a0, alen, c0, clen) => {
    if (horizontal) ctx.fillRect(g.x0 + a0, g.y0 + c0, alen, clen);
    else ctx.fillRect(g.x0 + c0, g.y0 + a0, clen, alen);
  };
  /** @type {Map<number, RGB[]>} per key beyond the alarm, the colours of its inks */
  const outKeys = new Map();
  let deOut = 0;
  const strip = Math.max(2, Math.min(5, Math.floor(lane / 6)));
  ctx.font = FONT;

  inks.forEach((ink, i) => {
    const l0 = i * lane;
    const mid = l0 + lane / 2;
    ctx.fillStyle = css(ink.rgb);
    if (horizontal) ctx.fillRect(g.x0 - SWATCH, l0 + 1, SWATCH - 1, lane - 2);
    else ctx.fillRect(g.x0 + l0 + 1, g.y0 - SWATCH, lane - 2, SWATCH - 1);
    // Tolerance band, then the alarm lines and the centre line.
    const band = across(tol.density);
    ctx.fillStyle = BAND;
    rect(0, g.keySpan, mid - band, band * 2);
    const alarm = across(tol.alarm);
    ctx.fillStyle = "rgba(0,0,0,0.18)";
    rect(0, g.keySpan, mid - alarm - 0.5, 1);
    rect(0, g.keySpan, mid + alarm - 0.5, 1);
    ctx.fillStyle = "#777";
    rect(0, g.keySpan, mid - 0.5, 1);
    if (scale && horizontal && lane >= 36) {
      ctx.fillStyle = "#222";
      ctx.textAlign = "right";
      ctx.textBaseline = "middle";
      const y = g.y0 + mid;
      ctx.fillText(fmt(RANGE, 2, lang, true), g.scaleRoom - 2, y - half + 5);
      ctx.fillText("0", g.scaleRoom - 2, y);
      ctx.fillText(fmt(-RANGE, 2, lang, true), g.scaleRoom - 2, y + half - 5);
    }

    const deTol = deTolerances[i];
    ink.keys.forEach((v, k) => {
      if (!v) return;
      const c0 = k * cell;
      const cw = Math.max(1, cell - (cell > 4 ? 1 : 0));
      const deVerdict = deTol > 0 ? verdictOf(v.de, deTol) : "none";
      if (deVerdict === "close" || deVerdict === "out") {
        if (deVerdict === "out") deOut += 1;
        ctx.fillStyle = deVerdict === "out" ? DE_OUT : DE_CLOSE;
        rect(c0, cw, l0 + 1, strip);
      }
      if (v.dev === null) {
        ctx.fillStyle = "#999";
        rect(c0, cw, mid - 1.5, 3);
        return;
      }
      const a = Math.abs(v.dev);
      const len = Math.max(1.5, across(a));
      // "More ink" points up (horizontal) or right (vertical).
      const start = horizontal ? (v.dev >= 0 ? mid - len : mid) : v.dev >= 0 ? mid : mid - len;
      const bad = a > tol.alarm + 1e-9;
      if (a > tol.density + 1e-9) {
        ctx.fillStyle = bad ? (v.dev > 0 ? OVER : UNDER) : "#555";
        rect(c0 - 1, cw + 2, start - 1, len + 2);
      }
      if (bad) outKeys.set(k, [...(outKeys.get(k) || []), ink.rgb]);
      ctx.fillStyle = css(ink.rgb, a > tol.density ? 1 : 0.75);
      rect(c0, cw, start, len);
    });
  });

  // Key axis: numbers, keys out of tolerance in red with a mark in the colours of their inks.
  const step = keyStep(cell, horizontal);
  let lastLabel = -Infinity; // a key out of tolerance too near the number before keeps its mark only
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  for (let k = 0; k < keys; k++) {
    const out = outKeys.has(k);
    const c = k * cell + cell / 2;
    const labelled = ((k + 1) % step === 0 || k === 0 || out) && c - lastLabel >= keyRoom(horizontal);
    if (!out && !labelled) continue;
    const x = horizontal ? g.x0 + c : AXIS / 2;
    const y = horizontal ? g.laneSpan + AXIS / 2 : g.y0 + c;
    const colours = outKeys.get(k);
    if (colours) {
      const part = Math.max(1, cell - 1) / colours.length;
      colours.forEach((rgb, n) => {
        ctx.fillStyle = css(rgb);
        if (horizontal) ctx.fillRect(g.x0 + k * cell + n * part, g.laneSpan, part, 3);
        else ctx.fillRect(AXIS - 3, g.y0 + k * cell + n * part, 3, part);
      });
    }
    if (labelled) {
      lastLabel = c;
      ctx.fillStyle = out ? OVER : "#222";
      ctx.fillText(String(k + 1), x, y);
    }
  }
  if (scale && !horizontal) {
    ctx.fillStyle = "#222";
    ctx.textAlign = "left";
    ctx.fillText(`±${fmt(RANGE, 2, lang)}`, g.x0, 7);
  }
  if (focus && focus.ink < inks.length && focus.key < keys) {
    ctx.strokeStyle = "#000";
    ctx.lineWidth = 2;
    const a0 = focus.key * cell;
    const c0 = focus.ink * lane;
    if (horizontal) ctx.strokeRect(g.x0 + a0, g.y0 + c0 + 1, cell, lane - 2);
    else ctx.strokeRect(g.x0 + c0 + 1, g.y0 + a0, lane - 2, cell);
  }
  canvas.dataset.keysOut = String(outKeys.size);
  canvas.dataset.deOut = String(deOut);
  return g;
}
