// The report's two charts as SVG (they scale to the paper's width when printed): per ink the
// production sheets' ΔE00 against the OK sheet over the sheets, under the variation tolerance,
// each line in the ink's colour, dashed its own way and named at its end (never the colour
// alone); and the production ΔE00 distribution, per bin a bar per ink, named in the legend in
// the bars' order. Ink colours as the console draws them (measure.js).
import { inkColour } from "./measure.js";
import { niceStep } from "./trend-chart.js";
import { fmt } from "./format.js";
import { inkLabel } from "./texts.js";

/** @typedef {import("./report-model.js").TrendSeries} TrendSeries */

const SVG = "http://www.w3.org/2000/svg";
const W = 720; // the drawing's own units; the SVG is as wide as its box
const H = 240;
const LEFT = 40;
const BOTTOM = 22;
const TOP = 8;
const LABELS = 130; // room right of the trend for the inks' names
const OUT = "#c00000";
// One dash pattern per ink in turn: lines of like colours stay apart in grey print too.
const DASHES = ["", "8 3", "3 3", "12 3 3 3", "2 5", "6 6"];

/**
 * @param {string} tag
 * @param {Record<string, string | number>} attrs
 * @param {...(SVGElement | string)} children
 * @returns {SVGElement}
 */
function el(tag, attrs, ...children) {
  const e = /** @type {SVGElement} */ (document.createElementNS(SVG, tag));
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  for (const c of children) e.append(c);
  return e;
}

// An ink's colour as the console draws it: the OK sheet's where the page has it (a spot colour's
// own), else the process colour's, else grey.
/**
 * @param {string} ink
 * @param {unknown} okSheet
 */
const colour = (ink, okSheet) => `rgb(${inkColour(ink, okSheet, null, null).join(",")})`;

/**
 * @param {number} h height in the drawing's units
 * @param {string} label what the chart shows, for a screen reader
 */
function frame(h, label) {
  return el("svg", { viewBox: `0 0 ${W} ${h}`, class: "report-chart", role: "img", "aria-label": label, preserveAspectRatio: "xMidYMid meet" },
    el("title", {}, label));
}

// The y axis from 0 to top, with a tick label every step.
/**
 * @param {SVGElement} svg
 * @param {number} top
 * @param {(v: number) => number} y
 * @param {number} right
 * @param {string} lang
 * @param {number} decimals
 */
function yAxis(svg, top, y, right, lang, decimals) {
  const step = niceStep(top, 5);
  for (let v = 0; v <= top + 1e-9; v += step) {
    svg.append(el("line", { x1: LEFT, x2: right, y1: y(v), y2: y(v), class: "grid" }),
      el("text", { x: LEFT - 4, y: y(v) + 4, "text-anchor": "end" }, fmt(v, decimals, lang)));
  }
}

// Names at the lines' ends, moved apart where they would overlap, none below bottom.
/**
 * @param {{y: number, text: string}[]} labels
 * @param {number} gap
 * @param {number} bottom
 * @returns {number[]} the labels' y in their order
 */
export function spreadLabels(labels, gap, bottom) {
  const order = labels.map((l, i) => ({ y: l.y, i })).sort((a, b) => a.y - b.y);
  for (let k = 1; k < order.length; k++) order[k].y = Math.max(order[k].y, order[k - 1].y + gap);
  for (let k = order.length - 1; k >= 0; k--) order[k].y = Math.min(order[k].y, k === order.length - 1 ? bottom : order[k + 1].y - gap);
  const ys = new Array(labels.length);
  for (const o of order) ys[o.i] = o.y;
  return ys;
}

/**
 * @param {TrendSeries[]} series
 * @param {{lang: string, label: string, tolerance: string, sheet: string, okSheet?: unknown}} words label: the chart's name;
 * okSheet: the job's "oksheet" document where the page has it, for the spot colours' own colours
 * @returns {SVGElement}
 */
export function trendSvg(series, { lang, label, tolerance, sheet, okSheet = null }) {
  const svg = frame(H, label);
  const sheets = series.flatMap((s) => s.points.map((p) => p.sheet));
  const first = sheets.length ? Math.min(...sheets) : 0;
  const last = sheets.length ? Math.max(...sheets) : 0;
  const right = W - LABELS;
  let top = Math.max(0, ...series.map((s) => s.tolerance * 1.25), ...series.flatMap((s) => s.points.map((p) => p.de)));
  top = Math.max(1, Math.ceil(top));
  const y = (/** @type {number} */ v) => TOP + (1 - v / top) * (H - TOP - BOTTOM);
  // Half a sheet of room at either end: a single sheet stands clear of the axis.
  const x = (/** @type {number} */ s) => LEFT + ((s - first + 0.5) / (last - first + 1)) * (right - LEFT);
  yAxis(svg, top, y, right, lang, 0);
  const step = Math.max(1, niceStep(Math.max(1, last - first), 8));
  if (sheets.length) {
    for (let s = Math.ceil(first / step) * step; s <= last; s += step) {
      svg.append(el("text", { x: x(s), y: H - 6, "text-anchor": "middle" }, String(s)));
    }
  }
  svg.append(el("text", { x: right, y: H - 6, "text-anchor": "start", dx: 4 }, sheet));
  // The tolerances (one line per figure: black's is larger than the others').
  for (const tol of [...new Set(series.map((s) => s.tolerance).filter((v) => v > 0))]) {
    svg.append(el("line", { x1: LEFT, x2: right, y1: y(tol), y2: y(tol), class: "tolerance", stroke: OUT, "stroke-dasharray": "6 4" }),
      el("text", { x: LEFT + 4, y: y(tol) - 3, class: "tolerance-label" }, `${tolerance} ${fmt(tol, 1, lang)}`));
  }
  const dots = sheets.length <= 60 * Math.max(1, series.length);
  /** @type {{y: number, text: string}[]} */
  const ends = [];
  series.forEach((s, i) => {
    if (!s.points.length) return;
    const c = colour(s.ink, okSheet);
    const pts = s.points.map((p) => `${x(p.sheet).toFixed(1)},${y(p.de).toFixed(1)}`).join(" ");
    const g = el("g", { class: "series", "data-ink": s.ink, "data-points": s.points.length });
    g.append(el("title", {}, inkLabel(s.ink)),
      el("polyline", { points: pts, fill: "none", stroke: "rgba(0,0,0,0.55)", "stroke-width": 4, "stroke-linejoin": "round", "stroke-dasharray": DASHES[i % DASHES.length] }),
      el("polyline", { points: pts, fill: "none", stroke: c, "stroke-width": 2.5, "stroke-linejoin": "round", "stroke-dasharray": DASHES[i % DASHES.length] }));
    if (dots) for (const p of s.points) g.append(el("circle", { cx: x(p.sheet), cy: y(p.de), r: 3, fill: p.de > s.tolerance ? OUT : c, stroke: "#000", "stroke-width": 0.8 }));
    svg.append(g);
    const lastPoint = s.points[s.points.length - 1];
    ends.push({ y: y(lastPoint.de) + 4, text: inkLabel(s.ink) });
  });
  const ys = spreadLabels(ends, 13, H - BOTTOM - 2);
  ends.forEach((e, i) => svg.append(el("text", { x: right + 6, y: ys[i], class: "ink-label" }, e.text)));
  return svg;
}

/**
 * @param {import("./report-model.js").Distribution} d
 * @param {{lang: string, label: string, sheets: string, okSheet?: unknown}} words as for trendSvg
 * @returns {SVGElement}
 */
export function distributionSvg(d, { lang, label, sheets, okSheet = null }) {
  const legendRows = Math.ceil(d.inks.length / 3);
  const h = H + legendRows * 18;
  const plotBottom = H - BOTTOM;
  const svg = frame(h, label);
  const right = W - 8;
  const top = Math.max(1, d.largest);
  const y = (/** @type {number} */ v) => TOP + (1 - v / top) * (plotBottom - TOP);
  yAxis(svg, top, y, right, lang, 0);
  svg.append(el("text", { x: LEFT + 4, y: TOP + 10 }, sheets));
  const bins = Math.max(1, d.bins);
  const binW = (right - LEFT) / bins;
  const barW = Math.max(1, (binW - 4) / Math.max(1, d.inks.length));
  const every = Math.max(1, Math.ceil(bins / 12));
  // As many decimals as the bin width has (0.25: two), at most two.
  const decimals = Number.isInteger(d.binWidth) ? 0 : Math.min(2, (String(d.binWidth).split(".")[1] || "").length);
  const edge = (/** @type {number} */ b) => fmt(b * d.binWidth, decimals, lang);
  for (let b = 0; b <= bins; b += every) {
    svg.append(el("text", { x: LEFT + b * binW, y: H - 6, "text-anchor": "middle" }, edge(b)));
  }
  d.inks.forEach((ink, i) => {
    const c = colour(ink.ink, okSheet);
    const g = el("g", { class: "bars", "data-ink": ink.ink });
    ink.counts.forEach((n, b) => {
      if (!n) return;
      const range = `${edge(b)}–${edge(b + 1)}`;
      g.append(el("rect", { x: LEFT + b * binW + 2 + i * barW, y: y(n), width: barW, height: plotBottom - y(n), fill: c, stroke: "#000", "stroke-width": 0.6 },
        el("title", {}, `${inkLabel(ink.ink)}: ${n} · ΔE00 ${range}`)));
    });
    svg.append(g);
    // The legend in the bars' order: swatch, position and name.
    const lx = LEFT + (i % 3) * ((right - LEFT) / 3);
    const ly = H + Math.floor(i / 3) * 18 + 4;
    svg.append(el("rect", { x: lx, y: ly, width: 12, height: 12, fill: c, stroke: "#000", "stroke-width": 0.6 }),
      el("text", { x: lx + 16, y: ly + 10, class: "ink-label" }, `${i + 1}. ${inkLabel(ink.ink)}`));
  });
  return svg;
}
