// Element builder. Texts always go in as text nodes: nothing from documents, scan files or
// the native side is ever parsed as HTML.
import { Op } from "./protocol.js";

export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === "class") el.className = v;
    else if (k === "text") el.textContent = v;
    else if (k === "on") for (const [ev, fn] of Object.entries(v)) el.addEventListener(ev, fn);
    else if (k === "dataset") Object.assign(el.dataset, v);
    else if (k === "value" || k === "checked" || k === "disabled") el[k] = v;
    else el.setAttribute(k, v === true ? "" : String(v));
  }
  append(el, children);
  return el;
}

function append(el, children) {
  for (const c of children.flat()) {
    if (c === undefined || c === null || c === false) continue;
    el.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
}

export function setText(el, text) {
  const s = text === undefined || text === null ? "" : String(text);
  if (el.textContent !== s) el.textContent = s;
}

export function clear(el) {
  while (el.firstChild) el.firstChild.remove();
}

export function button(label, onClick, props = {}) {
  return h("button", { type: "button", ...props, on: { click: onClick } }, label);
}

// The footer of an editing window: its message, "Close" (the cockpit is told, then the window
// closes, nothing is saved) and "Save". Labels come translated from the caller.
export function closeSaveFooter(footer, message, { closeLabel, saveLabel, onSave, bridge, windows }) {
  clear(footer);
  footer.append(
    message,
    button(closeLabel, () => {
      bridge.call(Op.CancelWindow);
      windows?.close();
    }, { "data-testid": "cancel" }),
    button(saveLabel, onSave, { class: "primary", "data-testid": "save" }),
  );
}

// A canvas made ready to draw on in CSS pixels: its backing store sized for the display's pixel
// ratio, cleared and filled with `background`. Null while the canvas has no size (hidden).
export function prepareCanvas(canvas, background) {
  const ratio = globalThis.devicePixelRatio || 1;
  const w = canvas.clientWidth;
  const hgt = canvas.clientHeight;
  if (w === 0 || hgt === 0) return null;
  const pw = Math.round(w * ratio);
  const ph = Math.round(hgt * ratio);
  if (canvas.width !== pw) canvas.width = pw;
  if (canvas.height !== ph) canvas.height = ph;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, hgt);
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, w, hgt);
  return { ctx, w, hgt };
}
