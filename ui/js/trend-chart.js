// Draws one ink's trend on a canvas: above, the solid ΔE00 per sheet (largest as a line with
// dots, mean as a thin line) under the ink's tolerance; below, the density difference per sheet
// in the tolerance band with the alarm lines. Sheet numbers run along the bottom.
import { prepareCanvas } from "./dom.js";
import { fmt } from "./format.js";

/** @typedef {import("./trend-model.js").TrendSide} TrendSide */
/** @typedef {import("./trend-model.js").TrendInk} TrendInk */
/** @typedef {import("./trend-model.js").TrendPoint} TrendPoint */
/** @typedef {import("./figures.js").Tolerances} Tolerances */
/**
 * Where the trend chart put the sheets: x of a sheet number and the sheet number at an x.
 * @typedef {{first: number, last: number, plotW: number, panel: number, x: (sheet: number) => number, sheetAt: (x: number) => number}} TrendGeometry
 */

const LEFT = 44;
const RIGHT = 8;
const BOTTOM = 16;
const GAP = 10;
const FONT = "600 11px system-ui, 'DejaVu Sans', sans-serif";

/**
 * @param {number} span
 * @param {number} room
 */
function niceStep(span, room) {
  const raw = span / Math.max(1, room);
  const p = 10 ** Math.floor(Math.log10(raw));
  for (const m of [1, 2, 5, 10]) if (m * p >= raw) return m * p;
  return 10 * p;
}

/**
 * @param {number} w
 * @param {number} hgt
 * @param {TrendSide} side
 * @returns {TrendGeometry}
 */
export function trendGeometry(w, hgt, side) {
  const first = side.first ?? 0;
  const last = side.last ?? first;
  const span = Math.max(1, last - first);
  const plotW = Math.max(10, w - LEFT - RIGHT);
  const panel = (hgt - BOTTOM - GAP) / 2;
  return {
    first, last, plotW, panel,
    x: (sheet) => LEFT + ((sheet - first) / span) * plotW,
    sheetAt: (x) => first + ((x - LEFT) / plotW) * span,
  };
}

// The point of an ink nearest to a sheet number (for hover and keys), or null.
/**
 * @param {TrendPoint[]} points by sheet
 * @param {number} sheet
 * @returns {number | null} the point's index
 */
export function nearestPoint(points, sheet) {
  if (!points.length) return null;
  let lo = 0;
  let hi = points.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (points[mid].sheet < sheet) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0 && Math.abs(points[lo - 1].sheet - sheet) <= Math.abs(points[lo].sheet - sheet)) lo -= 1;
  return lo;
}

/**
 * @param {HTMLCanvasElement} canvas
 * @param {TrendInk} ink
 * @param {TrendSide} side
 * @param {Tolerances} tol
 * @param {{lang?: string, focus?: number | null}} [options] focus: the index of a point to mark
 * @returns {TrendGeometry | null} null while the canvas has no size
 */
export function drawTrend(canvas, ink, side, tol, { lang = "en", focus = null } = {}) {
  const area = prepareCanvas(canvas, "#fff");
  if (!area) return null;
  const { ctx, w, hgt } = area;
  const g = trendGeometry(w, hgt, side);
  const pts = ink.points;
  ctx.font = FONT;

  // Upper panel: ΔE00 from 0 to a bit above the larger of tolerance and the largest value.
  let deTop = ink.deTolerance * 1.25;
  for (const p of pts) if (p.deMax !== null && p.deMax > deTop) deTop = p.deMax;
  deTop = Math.ceil(deTop);
  const deY = (/** @type {number} */ v) => g.panel - (v / deTop) * (g.panel - 4);
  // Lower panel: density difference, symmetric around 0, at least twice the alarm.
  let dTop = tol.alarm * 2;
  for (const p of pts) if (p.diff !== null && Math.abs(p.diff) > dTop) dTop = Math.abs(p.diff);
  const d0 = g.panel + GAP + g.panel / 2;
  const dY = (/** @type {number} */ v) => d0 - (v / dTop) * (g.panel / 2 - 2);

  // Frames, bands and tolerance lines.
  ctx.fillStyle = "#f6f6f6";
  ctx.fillRect(LEFT, 0, g.plotW, g.panel);
  ctx.fillRect(LEFT, g.panel + GAP, g.plotW, g.panel);
  ctx.fillStyle = "rgba(10,122,31,0.16)";
  ctx.fillRect(LEFT, deY(ink.deTolerance), g.plotW, g.panel - deY(ink.deTolerance));
  ctx.fillRect(LEFT, dY(tol.density), g.plotW, dY(-tol.density) - dY(tol.density));
  ctx.strokeStyle = "#c00000";
  ctx.lineWidth = 1.5;
  ctx.setLineDash([6, 4]);
  ctx.beginPath();
  for (const y of [deY(ink.deTolerance), dY(tol.alarm), dY(-tol.alarm)]) {
    ctx.moveTo(LEFT, y);
    ctx.lineTo(LEFT + g.plotW, y);
  }
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.fillStyle = "#888";
  ctx.fillRect(LEFT, d0 - 0.5, g.plotW, 1);

  // Scale labels.
  ctx.fillStyle = "#222";
  ctx.textAlign = "right";
  ctx.textBaseline = "middle";
  ctx.fillText(fmt(ink.deTolerance, 1, lang), LEFT - 4, deY(ink.deTolerance));
  ctx.fillText("0", LEFT - 4, deY(0) - 5);
  ctx.fillText(fmt(deTop, 0, lang), LEFT - 4, 7);
  ctx.fillText(fmt(tol.alarm, 2, lang, true), LEFT - 4, dY(tol.alarm));
  ctx.fillText(fmt(-tol.alarm, 2, lang, true), LEFT - 4, dY(-tol.alarm));
  ctx.fillText("0", LEFT - 4, d0);

  // Sheet numbers.
  ctx.textAlign = "center";
  ctx.textBaseline = "top";
  if (side.first !== null) {
    const step = Math.max(1, niceStep(Math.max(1, g.last - g.first), Math.floor(g.plotW / 60))); // whole sheets
    const start = Math.ceil(g.first / step) * step;
    for (let s = start; s <= g.last; s += step) {
      const x = g.x(s);
      ctx.fillText(String(s), x, hgt - BOTTOM + 3);
      ctx.fillRect(x - 0.5, hgt - BOTTOM, 1, 3);
    }
  }

  // The series: largest ΔE00 (thick, ink colour), mean ΔE00 (thin, dark), difference (thick).
  const colour = `rgb(${ink.rgb.join(",")})`;
  /** @type {(get: (p: TrendPoint) => number | null, y: (v: number) => number, width: number, style: string, outline?: boolean) => void} */
  const line = (get, y, width, style, outline = width > 2) => {
    if (outline) line(get, y, width + 2, "rgba(0,0,0,0.5)", false); // light inks stay visible
    ctx.strokeStyle = style;
    ctx.lineWidth = width;
    ctx.beginPath();
    let open = false;
    for (const p of pts) {
      const v = get(p);
      if (v === null) {
        open = false;
        continue;
      }
      if (open) ctx.lineTo(g.x(p.sheet), y(v));
      else ctx.moveTo(g.x(p.sheet), y(v));
      open = true;
    }
    ctx.stroke();
  };
  line((p) => p.deMax, deY, 2.5, colour);
  line((p) => p.deMean, deY, 1.2, "#333");
  line((p) => p.diff, dY, 2.5, colour);
  // Out of tolerance: red dots, whatever the ink's colour.
  ctx.fillStyle = "#c00000";
  if (pts.length <= 2000) {
    for (const p of pts) {
      if (p.deMax !== null && p.deMax > ink.deTolerance) ctx.fillRect(g.x(p.sheet) - 2, deY(p.deMax) - 2, 4, 4);
      if (p.diff !== null && Math.abs(p.diff) > tol.alarm) ctx.fillRect(g.x(p.sheet) - 2, dY(p.diff) - 2, 4, 4);
    }
  }
  if (focus !== null && pts[focus]) {
    const x = g.x(pts[focus].sheet);
    ctx.fillStyle = "rgba(0,0,0,0.6)";
    ctx.fillRect(x - 1, 0, 2, hgt - BOTTOM);
  }
  canvas.dataset.points = String(pts.length);
  return g;
}
