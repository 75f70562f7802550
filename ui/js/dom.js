// Element builder. Texts always go in as text nodes: nothing from documents, scan files or
// the native side is ever parsed as HTML.
import { Op } from "./protocol.js";

/** A child of h(): an element, a text (numbers too), nothing, or a list of them. @typedef {Node | string | number | null | undefined | false} Leaf */
/** @typedef {Leaf | Leaf[]} Child */
/** @typedef {import("./bridge.js").Bridge} Bridge */
/** @typedef {import("./main.js").Windows} Windows */

/**
 * An element with its attributes ("class", "text", "on": {event: listener}, "dataset", the
 * properties value, checked, disabled; null, undefined and false leave one out) and children.
 * @template {keyof HTMLElementTagNameMap} K
 * @param {K} tag
 * @param {Record<string, any> | null} [props]
 * @param {...Child} children
 * @returns {HTMLElementTagNameMap[K]}
 */
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === "class") el.className = v;
    else if (k === "text") el.textContent = v;
    else if (k === "on") for (const [ev, fn] of Object.entries(v)) el.addEventListener(ev, fn);
    else if (k === "dataset") Object.assign(el.dataset, v);
    else if (k === "value" || k === "checked" || k === "disabled") /** @type {any} */ (el)[k] = v;
    else el.setAttribute(k, v === true ? "" : String(v));
  }
  append(el, children);
  return el;
}

/**
 * @param {HTMLElement} el
 * @param {Child[]} children
 */
function append(el, children) {
  for (const c of children.flat()) {
    if (c === undefined || c === null || c === false) continue;
    el.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
}

/**
 * @param {HTMLElement} el
 * @param {unknown} text
 */
export function setText(el, text) {
  const s = text === undefined || text === null ? "" : String(text);
  if (el.textContent !== s) el.textContent = s;
}

/** @param {Element} el */
export function clear(el) {
  while (el.firstChild) el.firstChild.remove();
}

/**
 * @param {Child} label
 * @param {(ev: MouseEvent) => void} onClick
 * @param {Record<string, any>} [props]
 * @returns {HTMLButtonElement}
 */
export function button(label, onClick, props = {}) {
  return h("button", { type: "button", ...props, on: { click: onClick } }, label);
}

// The browser downloads `url` (a file the headless bridge serves as an attachment) without
// leaving the page.
/** @param {string} url */
export function downloadFrom(url) {
  const link = h("a", { href: url, download: "", hidden: true });
  document.body.append(link);
  link.click();
  link.remove();
}

// The footer of an editing window: its message, "Close" (the cockpit is told, then the window
// closes, nothing is saved) and "Save". Labels come translated from the caller.
/**
 * @param {HTMLElement} footer
 * @param {HTMLElement} message
 * @param {{closeLabel: string, saveLabel: string, onSave: () => void, bridge: Bridge, windows?: Windows}} options
 */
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
/**
 * @param {HTMLCanvasElement} canvas
 * @param {string} background
 * @returns {{ctx: CanvasRenderingContext2D, w: number, hgt: number} | null}
 */
export function prepareCanvas(canvas, background) {
  const ratio = globalThis.devicePixelRatio || 1;
  const w = canvas.clientWidth;
  const hgt = canvas.clientHeight;
  if (w === 0 || hgt === 0) return null;
  const pw = Math.round(w * ratio);
  const ph = Math.round(hgt * ratio);
  if (canvas.width !== pw) canvas.width = pw;
  if (canvas.height !== ph) canvas.height = ph;
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext("2d"));
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, hgt);
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, w, hgt);
  return { ctx, w, hgt };
}
