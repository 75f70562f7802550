// The cockpit bar and console: per side the status lamp, the per-ink figures and verdicts of
// the latest measurement, the per-key chart and the transfer button; job, sheet counter, loop
// attention, problem units, scan start and the action buttons. The window's shape picks the
// layout: a tall narrow window the vertical bar, a wide low one the horizontal bar, anything
// larger the full console. Its parts: home-job.js (job, counter, notices, job status),
// home-side.js (a side, with home-chart.js its chart), home-actions.js (buttons, links, menu).
import { h, clear } from "../dom.js";
import { homeJob } from "./home-job.js";
import { homeSide } from "./home-side.js";
import { homeActions } from "./home-actions.js";
import { homeAlarm } from "./home-alarm.js";
import { textScale } from "../page-settings.js";

/** @typedef {import("../store.js").State} State */
/** @typedef {import("../store.js").Side} Side */
/** @typedef {import("../bridge.js").Bridge} Bridge */
/** @typedef {import("../main.js").Windows} Windows */
/** @typedef {import("../main.js").ViewContext} ViewContext */
/** What the window's shape shows; "" before the first layout. @typedef {"vertical" | "horizontal" | "console" | ""} Layout */
/**
 * What the home view's parts share.
 * @typedef {object} HomeContext
 * @property {State} state
 * @property {Bridge} bridge
 * @property {Windows} [windows]
 * @property {(name: import("../protocol.js").OpName, p1?: unknown, p2?: unknown) => void} call one of the cockpit's operations
 * @property {(name: string, ms: number, fn: () => void) => void} later one timer per name: a new one replaces the waiting one
 * @property {() => Layout} layout the current layout
 */

/** @type {Side[]} */
const SIDES = ["front", "back"];

// The layout for a window of w x h CSS pixels: "vertical", "horizontal" or "console". The
// configured orientation only docks the desktop bar; what the page shows follows its shape.
/**
 * @param {number} w
 * @param {number} hgt
 * @returns {"vertical" | "horizontal" | "console"}
 */
export function layoutOf(w, hgt) {
  if (w >= 480 && hgt >= 360) return "console";
  return w <= hgt ? "vertical" : "horizontal";
}

/**
 * @param {HTMLElement} root
 * @param {ViewContext} context
 * @returns {() => void} takes the view down
 */
export function mountHome(root, { store, bridge, windows }) {
  const state = store.state;
  /** @type {Record<string, ReturnType<typeof setTimeout>>} */
  const timers = {};
  /** @type {Layout} */
  let layout = "";
  /** @type {HomeContext} */
  const ctx = {
    state,
    bridge,
    windows,
    call: (name, p1, p2) => bridge.call(name, p1, p2),
    later: (name, ms, fn) => {
      clearTimeout(timers[name]);
      timers[name] = setTimeout(fn, ms);
    },
    layout: () => layout,
  };

  const job = homeJob(ctx);
  /** @type {Record<Side, ReturnType<typeof homeSide>>} */
  const sides = { front: homeSide("front", ctx), back: homeSide("back", ctx) };
  const bar = homeActions(ctx);
  const alarm = homeAlarm(ctx);
  // The page's order is the keyboard's: what the console shows above the sides comes first
  // (the bars draw the buttons below the sides: cockpit.css orders them there).
  const app = h("div", { class: "home" },
    job.header,
    alarm.mark,
    job.scan,
    job.attention,
    bar.actions,
    bar.menu,
    bar.views,
    job.jobStatus,
    sides.front.section,
    sides.back.section,
  );
  clear(root);
  root.append(app);

  /** @param {(side: ReturnType<typeof homeSide>) => void} fn */
  const each = (fn) => SIDES.forEach((side) => fn(sides[side]));
  // Both sides' measurements drawn anew; the alarm hears of their figures.
  const renderMeasurements = () => alarm.measured({ front: sides.front.renderMeasurement(), back: sides.back.renderMeasurement() });

  function renderTexts() {
    bar.renderTexts();
    job.renderTexts();
    renderSides();
    each((s) => s.renderLinks());
    if (layout) renderLayout(); // the ink figures' words
    job.renderJob();
    job.renderCounter();
    job.renderJobStatus();
    each((s) => s.renderTransferLabel());
    bar.renderMenu();
    alarm.renderTexts();
  }

  function renderSides() {
    each((s) => {
      s.renderStatus();
      s.renderProblems();
    });
  }

  function renderLayout() {
    layout = layoutOf(globalThis.innerWidth, globalThis.innerHeight);
    for (const l of ["vertical", "horizontal", "console"]) app.classList.toggle(l, l === layout);
    // The sides one above the other where two side by side would leave the ink tables too
    // narrow: below 1000 px wide at the text size of 100 %, proportionally wider at a larger one.
    app.classList.toggle("stacked", layout === "console" && globalThis.innerWidth < 1000 * textScale(state.config));
    document.body.dataset.orientation = layout;
    each((s) => s.renderLinks());
    renderMeasurements();
  }

  /** @type {Record<string, number>} what the view has shown of the one-shot notices */
  let seen = { ...state.flash, scan: state.scanStarted, ...state.transferDone };
  const unsubscribe = store.subscribe((changed) => {
    switch (changed) {
      case "texts":
        renderTexts();
        break;
      case "config":
        renderLayout();
        each((s) => s.renderTransferLabel());
        break;
      case "press":
        each((s) => s.renderProblems());
      // falls through
      case "okSheet":
        job.renderJob();
        renderMeasurements();
        break;
      case "measurement": {
        performance.mark("qx-measurement-start");
        renderMeasurements();
        performance.measure("qx-render-measurement", "qx-measurement-start");
        break;
      }
      case "status":
        job.renderJob();
        break;
      case "sideStatus":
        renderSides();
        job.renderJobStatus();
        break;
      case "problemUnits":
        each((s) => s.renderProblems());
        break;
      case "sheetCounter":
        job.renderCounter();
        break;
      case "loopAttention":
        job.renderAttention();
        break;
      case "flash":
        for (const side of SIDES) {
          if (state.flash[side] !== seen[side]) sides[side].flash();
        }
        job.newData();
        alarm.newSheet();
        seen = { ...seen, ...state.flash };
        break;
      case "scanStarted":
        job.scanStarted();
        break;
      case "transferDone":
        for (const [which, side] of /** @type {[keyof State["transferDone"], Side][]} */ ([["upper", "front"], ["lower", "back"]])) {
          if (state.transferDone[which] !== seen[which]) sides[side].transferDone();
        }
        seen = { ...seen, ...state.transferDone };
        break;
      default:
        break;
    }
  });

  const onResize = () => renderLayout();
  globalThis.addEventListener("resize", onResize);
  renderTexts();
  renderLayout();
  job.renderAttention();
  return () => {
    unsubscribe();
    globalThis.removeEventListener("resize", onResize);
    for (const id of Object.values(timers)) clearTimeout(id);
  };
}
