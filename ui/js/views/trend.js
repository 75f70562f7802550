// The job's trend (route qxcockpit/trend): per side and ink the solid ΔE00 and the density
// difference per sheet, make-ready and production. Asks the cockpit for the trend on opening and
// whenever a new measurement or status arrives; prints as the job's colour record. An archived
// job's trend (qxcockpit/jobs/<id>/trend) is asked for once: that job gets no new sheets.
import { h, clear, setText } from "../dom.js";
import { t, inkLabel, sideLabel } from "../texts.js";
import { fmt, languageOf } from "../format.js";
import { trendModel, isMakeReady } from "../trend-model.js";
import { drawTrend, nearestPoint } from "../trend-chart.js";
import { archivedState } from "../jobs-model.js";
import { viewHeader } from "./view-header.js";
import { archivedNote } from "./archived-note.js";
import { Op } from "../protocol.js";

const ASK_AGAIN_MS = 300; // scans arrive as a burst of messages: ask once after it
// The desktop's secondary window hears no new scans: it asks at this pace instead.
const DESKTOP_POLL_MS = 10000;

/** @typedef {import("../trend-model.js").TrendInk} TrendInk */
/** @typedef {import("../trend-model.js").TrendSide} TrendSide */
/** @typedef {import("../trend-model.js").TrendPoint} TrendPoint */
/** @typedef {import("../figures.js").Tolerances} Tolerances */
/**
 * One ink's chart: focus the index of the point looked at; geom where it was drawn last.
 * @typedef {{canvas: HTMLCanvasElement, tip: HTMLDivElement, ink: TrendInk, side: TrendSide, tol: Tolerances, lang: string, focus: number | null, geom?: import("../trend-chart.js").TrendGeometry | null, draw: () => void}} TrendChart
 */

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext & {job?: string}} context job: an archived job's id
 * @returns {() => void} takes the view down
 */
export function mountTrend(root, { store, bridge, job = "", press = "" }) {
  const live = store.state;
  const archived = () => (live.archivedJob && live.archivedJob.id === job ? live.archivedJob : null);
  const archivedRows = () => (live.archivedTrend && live.archivedTrend.id === job ? live.archivedTrend : null);
  const page = h("div", { class: "page report trend" });
  clear(root);
  root.append(page);
  /** @type {TrendChart[]} */
  let charts = [];
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let askTimer;
  let last = 0; // the latest sheets only (0: all)

  const ask = () => {
    clearTimeout(askTimer);
    askTimer = setTimeout(() => bridge.call(Op.LoadTrend), ASK_AGAIN_MS);
  };

  /**
   * @param {TrendInk} ink
   * @param {TrendSide} side
   * @param {TrendPoint} p
   * @param {string} lang
   */
  function pointText(ink, side, p, lang) {
    const sheet = `${t("Sheet")} ${p.sheet}${isMakeReady(side, p.sheet) ? ` (${t("Make-ready")})` : ""}`;
    const worst = p.worstKey === null ? "" : `, ${t("Worst key")} ${p.worstKey} ${fmt(p.worst, 2, lang, true)}`;
    return `${sheet} · ${inkLabel(ink.name)}: ${t("ΔE00 largest")} ${fmt(p.deMax, 1, lang)}, ${t("ΔE00 mean")} ${fmt(p.deMean, 1, lang)}, ${t("Difference")} ${fmt(p.diff, 2, lang, true)}${worst}`;
  }

  /**
   * @param {TrendInk} ink
   * @param {TrendSide} side
   * @param {Tolerances} tol
   * @param {string} lang
   */
  function chart(ink, side, tol, lang) {
    const canvas = h("canvas", {
      class: "trend-chart", tabindex: "0", role: "img", "data-testid": `trend-${side.side}-${ink.name}`,
      "aria-label": `${inkLabel(ink.name)}: ${t("ΔE00 and density difference per sheet")}`,
    });
    const tip = h("div", { class: "trend-tip", role: "status" });
    const last = ink.points.at(-1);
    // draw comes below, once the chart's events are in place.
    const c = /** @type {TrendChart} */ ({ canvas, tip, ink, side, tol, lang, focus: null });
    const draw = () => drawTrend(canvas, ink, side, tol, { lang, focus: c.focus, makeReady: t("Make-ready"), okSheet: t("OK sheet"), production: t("Production") });
    const show = (/** @type {number | null} */ i) => {
      c.focus = i;
      draw();
      setText(tip, i === null ? (last ? pointText(ink, side, last, lang) : t("No solids")) : pointText(ink, side, ink.points[i], lang));
    };
    canvas.addEventListener("pointermove", (e) => {
      const r = canvas.getBoundingClientRect();
      const g = c.geom;
      if (!g) return;
      show(nearestPoint(ink.points, g.sheetAt(e.clientX - r.left)));
    });
    canvas.addEventListener("pointerdown", (e) => canvas.dispatchEvent(new PointerEvent("pointermove", e)));
    canvas.addEventListener("keydown", (e) => {
      const step = /** @type {Record<string, number>} */ ({ ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity })[e.key];
      if (step === undefined || !ink.points.length) return;
      e.preventDefault();
      const from = c.focus ?? ink.points.length - 1;
      show(Math.max(0, Math.min(ink.points.length - 1, from + step)));
    });
    canvas.addEventListener("blur", () => show(null));
    c.draw = () => {
      c.geom = draw();
    };
    setText(tip, last ? pointText(ink, side, last, lang) : t("No solids"));
    charts.push(c);
    const swatch = h("span", { class: "ink-swatch", "aria-hidden": "true" });
    swatch.style.background = `rgb(${ink.rgb.join(",")})`;
    return h("figure", { class: "trend-ink" },
      h("figcaption", {}, swatch, h("strong", {}, inkLabel(ink.name)), ` · ${t("tolerance")} ΔE00 ${fmt(ink.deTolerance, 1, lang)}`,
        last && last.worstKey !== null ? ` · ${t("Worst key")} ${last.worstKey} (${t("Sheet")} ${last.sheet})` : ""),
      canvas, tip);
  }

  function render() {
    const t0 = performance.now();
    charts = [];
    clear(page);
    const a = archived();
    if (job && (!a || a.error)) {
      page.append(viewHeader(t("Trend"), live, "", job, press), archivedNote(a));
      return;
    }
    const state = a ? archivedState(a, live, archivedRows()) : live;
    const lang = languageOf(state.config);
    const model = trendModel(state, { last });
    page.append(viewHeader(t("Trend"), state, "", job, press));
    if (!state.trend) {
      page.append(h("p", { class: "empty-note", "data-testid": "trend-loading" }, t("Loading…")));
      return;
    }
    if (state.trend.error) {
      page.append(h("p", { class: "error-note", "data-testid": "trend-error", role: "alert" }, `${t("The trend could not be read")}: ${state.trend.error}`));
    }
    const range = h("select", { id: "trend-range", "data-testid": "trend-range" },
      [[0, t("All sheets")], [50, t("Latest 50 sheets")], [200, t("Latest 200 sheets")]].map(([v, label]) =>
        h("option", { value: String(v), selected: v === last }, label)));
    range.addEventListener("change", () => {
      last = Number(range.value);
      render();
    });
    page.append(h("div", { class: "filters no-print" }, h("label", { class: "field" }, h("span", {}, t("Shown")), range)));
    page.append(h("p", { class: "legend" },
      t("Above: largest ΔE00 (thick) and mean ΔE00 (thin) with the tolerance; below: mean density difference (thick) and the worst key's (dashed) with the tolerance band and the alarm lines. Shaded: make-ready, before production (dashed mark) or the OK sheet.")));
    for (const side of model.sides) {
      const head = side.sheets
        ? `${sideLabel(side.side)} · ${t("Sheets")} ${side.first}–${side.last} (${side.sheets})${side.ok ? ` · ${t("OK sheet")} ${side.ok}` : ""}`
        : `${sideLabel(side.side)} · ${t("No measurement of this side yet.")}`;
      const section = h("section", { class: "trend-side", "data-testid": `trend-side-${side.side}` }, h("h2", {}, head));
      const grid = h("div", { class: "trend-grid" });
      for (const ink of side.inks) grid.append(chart(ink, side, model.tolerances, lang));
      section.append(grid);
      page.append(section);
    }
    for (const c of charts) c.draw();
    performance.measure("qx-render-trend", { start: t0 });
  }

  // Printing lays the page out anew: the charts follow the paper's width and back.
  const onResize = () => {
    for (const c of charts) c.draw();
  };
  const printing = globalThis.matchMedia?.("print");
  globalThis.addEventListener("resize", onResize);
  globalThis.addEventListener("beforeprint", onResize);
  globalThis.addEventListener("afterprint", onResize);
  printing?.addEventListener?.("change", onResize);
  const poll = bridge.mode === "desktop" && !job ? setInterval(() => bridge.call(Op.LoadTrend), DESKTOP_POLL_MS) : undefined;
  const unsubscribe = store.subscribe((changed) => {
    if (job) {
      if (["archivedJob", "archivedTrend", "texts", "config"].includes(changed)) render();
      return;
    }
    if (changed === "trend" || changed === "texts" || changed === "config" || changed === "okSheet" || changed === "press") render();
    // A new scan: the view asks again (the status names the OK sheet, the rows come with it).
    if (changed === "measurement" || changed === "status") {
      ask();
      if (changed === "status") render();
    }
  });
  render();
  if (!job) bridge.call(Op.LoadTrend);
  else {
    if (!archived()) bridge.call(Op.LoadArchivedJob, job);
    bridge.call(Op.LoadArchivedTrend, job);
  }
  return () => {
    unsubscribe();
    clearTimeout(askTimer);
    clearInterval(poll);
    globalThis.removeEventListener("resize", onResize);
    globalThis.removeEventListener("beforeprint", onResize);
    globalThis.removeEventListener("afterprint", onResize);
    printing?.removeEventListener?.("change", onResize);
  };
}
