// Draws a side's model (measure.js) on a canvas: one lane per ink, one cell per key; a bar
// from the lane's centre line shows the deviation from target (longer = further off, toward
// "more ink" or "less ink"), in the ink's colour. Off-tolerance bars get a dark frame and a
// red or blue marker so the eye finds them without reading numbers.
import { RANGE, TOLERANCE, ALARM } from "./measure.js";

const OVER = "#c00000"; // too much ink
const UNDER = "#0040c0"; // too little ink

function css([r, g, b], a = 1) {
  return `rgba(${r},${g},${b},${a})`;
}

// horizontal: keys run left to right and "more ink" points up; otherwise keys run top to
// bottom and "more ink" points right.
export function drawChart(canvas, model, horizontal) {
  const ratio = globalThis.devicePixelRatio || 1;
  const w = canvas.clientWidth;
  const hgt = canvas.clientHeight;
  if (w === 0 || hgt === 0) return;
  const pw = Math.round(w * ratio);
  const ph = Math.round(hgt * ratio);
  if (canvas.width !== pw) canvas.width = pw;
  if (canvas.height !== ph) canvas.height = ph;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, hgt);
  ctx.fillStyle = "#f4f4f4";
  ctx.fillRect(0, 0, w, hgt);
  const inks = model.inks;
  const keys = model.keyCount;
  canvas.dataset.inks = String(inks.length);
  canvas.dataset.keys = String(keys);
  if (inks.length === 0 || keys === 0) return;

  const swatch = 6; // ink colour strip at the lane's start
  const laneSpan = horizontal ? hgt : w; // across lanes
  const keySpan = (horizontal ? w : hgt) - swatch;
  const lane = laneSpan / inks.length;
  const cell = keySpan / keys;
  const half = lane / 2 - 1;

  inks.forEach((ink, i) => {
    const l0 = i * lane;
    const mid = l0 + lane / 2;
    ctx.fillStyle = css(ink.rgb);
    if (horizontal) ctx.fillRect(0, l0 + 1, swatch - 1, lane - 2);
    else ctx.fillRect(l0 + 1, 0, lane - 2, swatch - 1);
    ctx.fillStyle = "#888";
    if (horizontal) ctx.fillRect(swatch, mid - 0.5, keySpan, 1);
    else ctx.fillRect(mid - 0.5, swatch, 1, keySpan);

    ink.keys.forEach((v, k) => {
      if (!v) return;
      const c0 = swatch + k * cell;
      const cw = Math.max(1, cell - (cell > 4 ? 1 : 0));
      if (v.dev === null) {
        ctx.fillStyle = "#999";
        if (horizontal) ctx.fillRect(c0, mid - 1.5, cw, 3);
        else ctx.fillRect(mid - 1.5, c0, 3, cw);
        return;
      }
      const a = Math.abs(v.dev);
      const len = Math.max(1.5, (Math.min(a, RANGE) / RANGE) * half);
      const sign = v.dev >= 0 ? 1 : -1;
      // Bar rectangle: along the key axis c0..c0+cw, across from mid outward.
      let x, y, bw, bh;
      if (horizontal) {
        x = c0;
        bw = cw;
        bh = len;
        y = sign > 0 ? mid - len : mid;
      } else {
        y = c0;
        bh = cw;
        bw = len;
        x = sign > 0 ? mid : mid - len;
      }
      if (a > TOLERANCE) {
        ctx.fillStyle = a > ALARM ? (sign > 0 ? OVER : UNDER) : "#666";
        ctx.fillRect(x - 1, y - 1, bw + 2, bh + 2);
      }
      ctx.fillStyle = css(ink.rgb, a > TOLERANCE ? 1 : 0.75);
      ctx.fillRect(x, y, bw, bh);
    });
  });
}
