// Draws one ink's trend on a canvas: above, the solid ΔE00 per sheet (largest thick, mean thin)
// under the ink's tolerance; below, the density difference per sheet (mean thick, the key
// farthest from its target dashed) in the tolerance band with the alarm lines. Every sheet is a
// dot on each line, so a single sheet shows. Make-ready (before the OK sheet) is shaded, the OK
// sheet marked and named. Sheet numbers run along the bottom.
import { prepareCanvas } from "./dom.js";
import { fmt } from "./format.js";
import { isMakeReady, makeReadyEnd } from "./trend-model.js";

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

// A round step (1, 2 or 5 times a power of ten) that cuts span into at most room parts.
/**
 * @param {number} span
 * @param {number} room
 * @returns {number}
 */
export function niceStep(span, room) {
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
  // Half a sheet of room at either end: the first and last dots, and a single sheet, stand clear.
  const lo = first - 0.5;
  const span = last - first + 1;
  const plotW = Math.max(10, w - LEFT - RIGHT);
  const panel = (hgt - BOTTOM - GAP) / 2;
  return {
    first, last, plotW, panel,
    x: (sheet) => LEFT + ((sheet - lo) / span) * plotW,
    sheetAt: (x) => lo + ((x - LEFT) / plotW) * span,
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
 * @param {{lang?: string, focus?: number | null, makeReady?: string, okSheet?: string, production?: string}} [options] focus: the index of a
 * point to mark; makeReady, okSheet, production: the band's and the marks' labels
 * @returns {TrendGeometry | null} null while the canvas has no size
 */
export function drawTrend(canvas, ink, side, tol, { lang = "en", focus = null, makeReady = "Make-ready", okSheet = "OK sheet", production: productionText = "Production" } = {}) {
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
  for (const p of pts) for (const v of [p.diff, p.worst]) if (v !== null && Math.abs(v) > dTop) dTop = Math.abs(v);
  const d0 = g.panel + GAP + g.panel / 2;
  const dY = (/** @type {number} */ v) => d0 - (v / dTop) * (g.panel / 2 - 2);

  // Frames, bands and tolerance lines.
  ctx.fillStyle = "#f6f6f6";
  ctx.fillRect(LEFT, 0, g.plotW, g.panel);
  ctx.fillRect(LEFT, g.panel + GAP, g.plotW, g.panel);
  // Make-ready: the sheets shown before production began.
  const ok = side.ok;
  const shown = side.first !== null;
  const bandEnd = shown && isMakeReady(side, g.first) ? Math.min(g.x(makeReadyEnd(side) - 0.5), LEFT + g.plotW) : LEFT;
  if (bandEnd > LEFT) {
    ctx.fillStyle = "rgba(70,90,150,0.16)";
    ctx.fillRect(LEFT, 0, bandEnd - LEFT, g.panel);
    ctx.fillRect(LEFT, g.panel + GAP, bandEnd - LEFT, g.panel);
  }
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

  // The series, a dot per sheet on each: largest ΔE00 and mean difference thick in the ink's
  // colour, mean ΔE00 thin and the worst key's difference dashed, both dark.
  const colour = `rgb(${ink.rgb.join(",")})`;
  const pitch = g.plotW / (g.last - g.first + 1);
  const r = Math.max(1.2, Math.min(3, pitch / 3));
  const dotted = pts.length <= 2000; // beyond, the lines alone (a dot would be narrower than a pixel)
  let dots = 0;
  /** @type {(get: (p: TrendPoint) => number | null, y: (v: number) => number, width: number, style: string, dash?: number[]) => void} */
  const series = (get, y, width, style, dash = []) => {
    const thick = width > 2;
    ctx.setLineDash(dash);
    /** @type {[number, string][]} a dark outline under a thick line: light inks stay visible */
    const strokes = thick ? [[width + 2, "rgba(0,0,0,0.5)"], [width, style]] : [[width, style]];
    for (const [w, s] of strokes) {
      ctx.strokeStyle = s;
      ctx.lineWidth = w;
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
    }
    ctx.setLineDash([]);
    if (!dotted) return;
    const d = thick ? r + 0.5 : r * 0.8;
    ctx.beginPath();
    for (const p of pts) {
      const v = get(p);
      if (v === null) continue;
      if (thick) {
        ctx.moveTo(g.x(p.sheet) + d, y(v));
        ctx.arc(g.x(p.sheet), y(v), d, 0, 2 * Math.PI);
      } else ctx.rect(g.x(p.sheet) - d, y(v) - d, 2 * d, 2 * d);
      dots++;
    }
    ctx.fillStyle = style;
    ctx.fill();
    if (thick) {
      ctx.lineWidth = 1;
      ctx.strokeStyle = "rgba(0,0,0,0.6)";
      ctx.stroke();
    }
  };
  series((p) => p.deMax, deY, 2.5, colour);
  series((p) => p.deMean, deY, 1.2, "#333");
  series((p) => p.diff, dY, 2.5, colour);
  series((p) => p.worst, dY, 1.5, "#333", [5, 3]);
  // Out of tolerance: red dots, whatever the ink's colour.
  ctx.fillStyle = "#c00000";
  if (dotted) {
    for (const p of pts) {
      if (p.deMax !== null && p.deMax > ink.deTolerance) ctx.fillRect(g.x(p.sheet) - 2, deY(p.deMax) - 2, 4, 4);
      for (const v of [p.diff, p.worst]) if (v !== null && Math.abs(v) > tol.alarm) ctx.fillRect(g.x(p.sheet) - 2, dY(v) - 2, 4, 4);
    }
  }

  // The OK sheet: a mark across both panels, named at the top; the band named when it has room.
  ctx.textBaseline = "top";
  /** @type {(text: string, x: number, y: number, align: CanvasTextAlign) => void} */
  const label = (text, x, y, align) => {
    const tw = ctx.measureText(text).width;
    ctx.fillStyle = "rgba(255,255,255,0.85)";
    ctx.fillRect(align === "left" ? x - 2 : x - tw - 2, y - 1, tw + 4, 14);
    ctx.fillStyle = "#222";
    ctx.textAlign = align;
    ctx.fillText(text, x, y);
  };
  // Production begun before the OK sheet: a dashed mark, named below the OK sheet's name.
  const production = side.production;
  let productionLabel = "";
  if (shown && production > 0 && production !== ok && production >= g.first && production <= g.last) {
    const x = g.x(production);
    ctx.fillStyle = "#333";
    for (let y = 0; y < hgt - BOTTOM; y += 8) ctx.fillRect(x - 1, y, 2, 4);
    productionLabel = `${productionText} ${production}`;
    const right = x + 4 + ctx.measureText(productionLabel).width <= LEFT + g.plotW;
    label(productionLabel, right ? x + 4 : x - 4, 30, right ? "left" : "right");
  }
  let okLabel = "";
  if (shown && ok >= g.first && ok <= g.last) {
    const x = g.x(ok);
    ctx.fillStyle = "#333";
    ctx.fillRect(x - 1, 0, 2, hgt - BOTTOM);
    okLabel = `${okSheet} ${ok}`;
    const right = x + 4 + ctx.measureText(okLabel).width <= LEFT + g.plotW;
    label(okLabel, right ? x + 4 : x - 4, right ? 2 : 16, right ? "left" : "right");
  }
  if (bandEnd - LEFT >= ctx.measureText(makeReady).width + 8) label(makeReady, LEFT + 4, 2, "left");

  if (focus !== null && pts[focus]) {
    const x = g.x(pts[focus].sheet);
    ctx.fillStyle = "rgba(0,0,0,0.6)";
    ctx.fillRect(x - 1, 0, 2, hgt - BOTTOM);
  }
  canvas.dataset.dots = String(dots);
  canvas.dataset.okMark = okLabel;
  canvas.dataset.productionMark = productionLabel;
  canvas.dataset.points = String(pts.length);
  return g;
}
