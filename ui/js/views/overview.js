// The shop overview (route qxcockpit/overview, served by `qxcockpit overview`): one tile per press
// in the order the overview program sends (an ink out first, then the stale presses, then the
// rest). Each tile: the press, its running job, per side the latest sheet and when it was
// measured, the inks grouped by verdict (symbol and words) with their largest ΔE00, the closed
// loop's last status, and how long and why the press has been stale. A tile opens the press's
// console. The ages grow on the page's own clock between messages; nothing is asked for.
// Read across the hall on a wall screen: large type, 20 presses on one full HD screen.
import { h, clear, setText } from "../dom.js";
import { t, inkLabel, sideLabel } from "../texts.js";
import { fmt, fmtTimeOfDay, languageOf } from "../format.js";
import { pressHash, momentOf, ageSeconds, durationParts, staleAt, inkGroups, shownSides } from "../overview-model.js";
import { statusView } from "./home-status.js";
import { verdictLabel, summaryInkReason } from "./verdict-text.js";

/** @typedef {import("../overview-model.js").Overview} Overview */
/** @typedef {import("../overview-model.js").PressTile} PressTile */
/** @typedef {import("../store.js").Side} Side */

// How often the ages are written anew: they are read in minutes.
const TICK_MS = 10000;
// The tiles' type for fewer presses is larger; to bring every press onto the screen it may shrink
// to this share of that, in steps of FIT_STEP, and no further (the page scrolls then).
const FIT_FLOOR = 0.85;
const FIT_STEP = 0.05;
// When each message's tiles came, on this page's clock: their ages grow from its "now" by the time
// passed since, whichever view is shown when it comes.
/** @type {WeakMap<Overview, number>} */
const arrivals = new WeakMap();

/** @param {import("../store.js").Store} store */
export function noteTileArrivals(store) {
  store.subscribe((changed, state) => {
    if (changed === "overview" && state.overview) arrivals.set(state.overview, Date.now());
  });
}

// A duration in the operator's language: "7 min", "2 h 5 min".
/**
 * @param {number} seconds
 * @returns {string}
 */
export function durationText(seconds) {
  /** @type {Record<string, string>} */
  const units = { s: t("s"), min: t("min"), h: t("h"), d: t("d") };
  return durationParts(seconds).map(([n, unit]) => `${n} ${units[unit]}`).join(" ");
}

/**
 * @param {import("../overview-model.js").StaleReason} reason
 * @param {string} text the replication's reason or the duplicate notice
 * @returns {string}
 */
function staleReason(reason, text) {
  if (reason === "duplicate") return t("published by another cockpit");
  if (reason === "replication") return text ? `${t("replication")}: ${text}` : t("replication");
  return t("no new data");
}

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext} context
 * @returns {() => void} takes the view down
 */
export function mountOverview(root, { store }) {
  const state = store.state;
  const title = h("h1");
  const facts = h("p", { class: "overview-facts", "data-testid": "overview-facts" });
  const error = h("p", { class: "error-note overview-error", role: "alert", "data-testid": "overview-error", hidden: true });
  const empty = h("p", { class: "empty-note", "data-testid": "overview-empty", hidden: true });
  const tiles = h("ul", { class: "tiles", "data-testid": "tiles" });
  const page = h("div", { class: "page overview" },
    h("header", { class: "overview-head" }, title, facts), error, empty, tiles);
  clear(root);
  root.append(page);
  /** @type {{el: HTMLElement, time: string, kind: "age" | "stale", tile: PressTile}[]} */
  let ticking = [];

  const elapsed = () => (state.overview ? Date.now() - (arrivals.get(state.overview) ?? Date.now()) : 0);

  /**
   * @param {HTMLElement} el
   * @param {string} time
   * @param {Overview} o
   */
  function writeAge(el, time, o) {
    const age = ageSeconds(time, momentOf(o, elapsed()));
    setText(el, age === null ? "" : t("{time} ago").replace("{time}", durationText(age)));
  }

  /**
   * @param {HTMLElement} el
   * @param {PressTile} tile
   * @param {Overview} o
   */
  function writeStale(el, tile, o) {
    const stale = staleAt(tile, o, elapsed());
    el.hidden = !stale;
    el.closest(".tile")?.classList.toggle("stale", Boolean(stale));
    if (!stale) return;
    setText(el, `⚠ ${t("Stale for {time}").replace("{time}", durationText(stale.seconds))}: ${staleReason(stale.reason, stale.text)}`);
    el.title = stale.reason === "duplicate" ? stale.text : "";
  }

  /**
   * @param {PressTile} tile
   * @param {Side} side
   * @param {Overview} o
   * @param {string} lang
   */
  function sideBlock(tile, side, o, lang) {
    const s = tile.sides[side];
    const age = h("span", { class: "tile-age" });
    if (s.sheet > 0) ticking.push({ el: age, time: s.time, kind: "age", tile });
    const when = s.sheet > 0
      ? [` · ${t("Sheet")} ${s.sheet}`, s.time ? [" · ", h("span", { class: "tile-when" }, `${fmtTimeOfDay(s.time, lang, momentOf(o, elapsed()))} · `, age)] : null]
      : [` · ${t("No sheet")}`];
    return h("div", { class: "tile-side", "data-side": side, "data-testid": `tile-${tile.press}-${side}` },
      h("p", { class: "tile-side-head" }, h("strong", {}, sideLabel(side)), ...when),
      inkGroups(s).map((g) => h("p", { class: `ink-group verdict-${g.verdict}`, "data-verdict": g.verdict },
        h("span", { class: "verdict-word" }, `${verdictLabel(g.verdict)}:`), " ",
        g.inks.flatMap((ink, i) => {
          const reason = `${inkLabel(ink.ink)}: ${summaryInkReason(ink, lang)}`;
          return [i ? " · " : "", h("span", { class: "tile-ink", title: reason, "data-ink": ink.ink }, `${inkLabel(ink.ink)} ${fmt(ink.deMax, 1, lang)}`)];
        }))));
  }

  /**
   * @param {PressTile} tile
   * @param {Overview} o
   * @param {string} lang
   */
  function tileItem(tile, o, lang) {
    const name = tile.pressName && tile.pressName !== tile.pressId ? tile.pressName : "";
    const loop = (/** @type {Side} */ side) => {
      const code = tile.loop[side];
      const v = statusView(code);
      return `${sideLabel(side)} ${code ? (v.raw ? v.text : t(v.text)) : "–"}`;
    };
    const jobName = tile.job ? tile.job.name || tile.job.id : "";
    const stale = h("p", { class: "tile-stale", "data-testid": `stale-${tile.press}` });
    ticking.push({ el: stale, time: "", kind: "stale", tile });
    const a = h("a", { class: `tile attention-${tile.attention}`, href: pressHash(tile.press), "data-press": tile.press, "data-testid": `tile-${tile.press}` },
      h("div", { class: "tile-head" },
        h("h2", { class: "tile-press" }, tile.pressId || tile.press, name ? h("span", { class: "tile-press-name" }, ` · ${name}`) : null),
        tile.attention === "out" ? h("span", { class: "tile-attention verdict-out" }, verdictLabel("out")) : null),
      stale,
      h("p", { class: "tile-job", title: jobName || null }, jobName || t("No job running")),
      shownSides(tile).map((side) => sideBlock(tile, side, o, lang)),
      h("p", { class: "tile-loop" }, `${t("Closed loop")}: ${loop("front")} · ${loop("back")}`));
    writeStale(stale, tile, o);
    return h("li", {}, a);
  }

  function tick() {
    const o = state.overview;
    if (!o) return;
    for (const x of ticking) {
      if (x.kind === "age") writeAge(x.el, x.time, o);
      else writeStale(x.el, x.tile, o);
    }
  }

  function render() {
    const t0 = performance.now();
    const o = state.overview;
    const lang = languageOf(state.config);
    setText(title, t("Shop overview"));
    ticking = [];
    clear(tiles);
    error.hidden = !(o && o.error);
    if (o && o.error) setText(error, `${t("The central server cannot be read")}: ${o.error}`);
    setText(facts, o ? [o.central, `${t("Figures: largest ΔE00 per ink")}`].filter(Boolean).join(" · ") : "");
    empty.hidden = !o || o.presses.length > 0;
    setText(empty, o ? t("No press publishes to the central server yet.") : "");
    if (!o) {
      setText(empty, t("Loading…"));
      empty.hidden = false;
      return;
    }
    const fragment = document.createDocumentFragment();
    for (const tile of o.presses) fragment.append(tileItem(tile, o, lang));
    tiles.append(fragment);
    tick();
    fit();
    performance.measure("qx-render-overview", { start: t0 });
  }

  // Fewer presses, larger tiles: the wall screen is read from across the hall. Every press in
  // view when a little smaller type brings it there (a longer language, more inks): the height
  // shrinks about as the type does, so the first guess is the share that fits, then a step more
  // where needed; each try lays the page out once.
  function fit() {
    const n = state.overview ? state.overview.presses.length : 0;
    const base = n <= 4 ? 1.5 : n <= 9 ? 1.25 : 1;
    const height = () => document.scrollingElement?.scrollHeight ?? 0;
    const scaleTo = (/** @type {number} */ v) => page.style.setProperty("--tile-scale", String(v));
    scaleTo(base);
    const floor = base * FIT_FLOOR - 1e-9;
    let scale = Math.floor((base * innerHeight) / Math.max(1, height()) / FIT_STEP) * FIT_STEP;
    if (scale >= base || scale < floor) return;
    for (; scale >= floor; scale -= FIT_STEP) {
      scaleTo(Math.round(scale * 100) / 100);
      if (height() <= innerHeight) return;
    }
    scaleTo(base);
  }

  const timer = setInterval(tick, TICK_MS);
  globalThis.addEventListener("resize", fit);
  const unsubscribe = store.subscribe((changed) => {
    if (changed === "overview" || changed === "texts" || changed === "config") render();
  });
  render();
  return () => {
    clearInterval(timer);
    globalThis.removeEventListener("resize", fit);
    unsubscribe();
  };
}
