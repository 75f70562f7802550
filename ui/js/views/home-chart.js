// One side's per-key chart in the bar and console: the canvas (chart.js draws it) and the tip
// that hover, touch and keyboard focus show for one cell.
import { h, setText } from "../dom.js";
import { t, inkLabel, sideLabel } from "../texts.js";
import { drawChart, cellAt } from "../chart.js";
import { fmt, languageOf } from "../format.js";

/** @typedef {import("../chart.js").Cell} Cell */
/** @typedef {import("../chart.js").Geometry} Geometry */
/** @typedef {import("../figures.js").SideFigures} SideFigures */

// The text of one chart cell for hover, touch and keyboard focus.
/**
 * @param {string} ink
 * @param {number} key from 0
 * @param {import("../measure.js").KeyValue | null} v
 * @param {string} lang
 * @returns {string}
 */
export function cellText(ink, key, v, lang) {
  const head = `${ink} · ${t("Key")} ${key + 1}`;
  if (!v) return `${head}: ${t("No solid")}`;
  const d = `${fmt(v.measured, 2, lang)} / ${fmt(v.target, 2, lang)} (${fmt(v.dev, 2, lang, true)})`;
  return `${head}: ${t("Density")} ${d} · ΔE00 ${fmt(v.de, 1, lang)}`;
}

/**
 * @param {import("../store.js").Side} side
 * @param {import("./home.js").HomeContext} ctx
 */
export function homeChart(side, { state, layout }) {
  const canvas = h("canvas", {
    class: "chart", "data-testid": `chart-${side}`, tabindex: "0", role: "img",
  });
  const tip = h("div", { class: "chart-tip", "data-testid": `chart-tip-${side}`, role: "status", hidden: true });
  /** @type {SideFigures | null} the side's figures */
  let model = null;
  /** @type {Geometry | null} where drawChart put the cells */
  let geom = null;
  /** @type {Cell | null} the cell looked at */
  let focus = null;
  /** @type {{x: number, y: number} | null | undefined} where the pointer is on the canvas */
  let at = null;

  function draw() {
    if (!model) return;
    geom = drawChart(canvas, model, {
      horizontal: layout() !== "vertical",
      tol: model.tolerances,
      deTolerances: model.inks.map((i) => i.figures.deTolerance),
      focus,
      scale: layout() === "console",
      lang: languageOf(state.config),
    });
  }

  // Hover, touch and keyboard focus show one cell's values.
  /**
   * @param {Cell | null} cell
   * @param {{x: number, y: number} | null} [point]
   */
  function showCell(cell, point) {
    focus = cell;
    at = point;
    draw();
    if (!cell || !model) {
      tip.hidden = true;
      return;
    }
    const ink = model.inks[cell.ink];
    setText(tip, cellText(inkLabel(ink.name), cell.key, ink.keys[cell.key], languageOf(state.config)));
    tip.hidden = false;
    const box = canvas.getBoundingClientRect();
    const tipW = tip.offsetWidth;
    const x = Math.max(2, Math.min(globalThis.innerWidth - tipW - 2, box.left + (point ? point.x : box.width / 2) - tipW / 2));
    const y = box.top + (point ? point.y : 0);
    const below = y + 24 + tip.offsetHeight < globalThis.innerHeight;
    tip.style.left = `${x}px`;
    tip.style.top = `${below ? y + 18 : Math.max(2, y - tip.offsetHeight - 8)}px`;
  }

  const pointed = (/** @type {PointerEvent} */ e) => {
    const r = canvas.getBoundingClientRect();
    const point = { x: e.clientX - r.left, y: e.clientY - r.top };
    showCell(model ? cellAt(geom, model, point.x, point.y) : null, point);
  };
  canvas.addEventListener("pointermove", pointed);
  canvas.addEventListener("pointerdown", pointed);
  canvas.addEventListener("pointerleave", (e) => {
    if (e.pointerType === "mouse" && document.activeElement !== canvas) showCell(null);
  });
  canvas.addEventListener("focus", () => showCell(focus || { ink: 0, key: 0 }));
  canvas.addEventListener("blur", () => showCell(null));
  canvas.addEventListener("keydown", (e) => {
    const m = model;
    if (!m || !m.inks.length || !m.keyCount) return;
    const f = focus || { ink: 0, key: 0 };
    const vertical = layout() === "vertical";
    /** @type {Record<string, [number, number]>} */
    const moves = {
      ArrowLeft: vertical ? [-1, 0] : [0, -1], ArrowRight: vertical ? [1, 0] : [0, 1],
      ArrowUp: vertical ? [0, -1] : [-1, 0], ArrowDown: vertical ? [0, 1] : [1, 0],
      Home: [0, -m.keyCount], End: [0, m.keyCount],
    };
    const d = moves[e.key];
    if (!d) return;
    e.preventDefault();
    const ink = Math.max(0, Math.min(m.inks.length - 1, f.ink + d[0]));
    const key = Math.max(0, Math.min(m.keyCount - 1, f.key + d[1]));
    showCell({ ink, key });
  });

  return {
    box: h("div", { class: "chart-box" }, canvas, tip),

    // The side's new figures; a key being looked at shows the new sheet's values.
    /** @param {SideFigures} figures */
    show(figures) {
      model = figures;
      canvas.setAttribute("aria-label", `${sideLabel(side)}: ${t("Density difference per ink and key")}`);
      if (!tip.hidden && focus && focus.ink < model.inks.length && focus.key < model.keyCount) showCell(focus, at);
      else if (!tip.hidden) showCell(null);
      else draw();
    },
  };
}
