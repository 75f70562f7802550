// Start-up: one store, one bridge, the route's view, and the page-wide overlays (loading,
// lost connection, message boxes from a headless cockpit). Served by `qxcockpit overview` (its
// tiles come, or the route is one of the overview's) the page shows the shop overview and the
// presses' read-only views only: no bar, no settings, no alarm.
import { createStore } from "./store.js";
import { createBridge } from "./bridge.js";
import { setTexts, t } from "./texts.js";
import { h, setText, button } from "./dom.js";
import { mountHome } from "./views/home.js";
import { mountSettings } from "./views/settings.js";
import { mountKeys } from "./views/keys.js";
import { mountTargets } from "./views/targets.js";
import { mountPatches } from "./views/patches.js";
import { mountTrend } from "./views/trend.js";
import { mountJobs } from "./views/jobs.js";
import { mountJob } from "./views/job.js";
import { mountReport } from "./views/report.js";
import { mountOverview, noteTileArrivals } from "./views/overview.js";
import { mountPress } from "./views/press.js";
import { jobRoute, JOBS_ROUTE, PRESSES_ROUTE } from "./jobs-model.js";
import { pressRoute, OVERVIEW_ROUTE } from "./overview-model.js";
import { applyPageSettings } from "./page-settings.js";

/** @typedef {import("./store.js").Store} Store */
/** @typedef {import("./store.js").State} State */
/** @typedef {import("./bridge.js").Bridge} Bridge */
/** The browser windows of the secondary routes, served by the headless bridge. @typedef {{open(route: string): void, close(): void}} Windows */
/** What a view works with; press: the press of the shop overview whose views these are. @typedef {{store: Store, bridge: Bridge, windows?: Windows, press?: string}} ViewContext */
/** A view: draws itself into root, keeps itself current, answers how to take it down. @typedef {(root: HTMLElement, ctx: ViewContext) => () => unknown} Mount */

/** @type {Record<string, Mount>} */
const ROUTES = {
  "qxcockpit/home": mountHome,
  "qxcockpit/settings": mountSettings,
  "qxcockpit/keys": mountKeys,
  "qxcockpit/density": mountTargets,
  "qxcockpit/measurement/front": (root, ctx) => mountPatches(root, { ...ctx, side: "front" }),
  "qxcockpit/measurement/back": (root, ctx) => mountPatches(root, { ...ctx, side: "back" }),
  "qxcockpit/trend": mountTrend,
};

// The archived jobs' routes carry the job's id: qxcockpit/jobs/<id>[/trend | /report |
// /measurement/<side>]; the report also of the job on press (id "current").
// An id that is no database name, or a view the page does not have, shows the list.
/**
 * @param {string} route
 * @returns {Mount}
 */
function jobsMount(route) {
  const r = jobRoute(route);
  if (!r || r.view === "list") return mountJobs;
  if (r.view === "job") return (root, ctx) => mountJob(root, { ...ctx, job: r.id });
  if (r.view === "trend") return (root, ctx) => mountTrend(root, { ...ctx, job: r.id });
  if (r.view === "report") return (root, ctx) => mountReport(root, { ...ctx, job: r.id });
  return (root, ctx) => mountPatches(root, { ...ctx, side: r.side, job: r.id });
}

/**
 * @param {unknown} hash
 * @param {boolean} [overview] the page serves the shop overview: its routes only
 * @returns {{route: string, mount: Mount}} the route and its view, home (the overview) for any the page does not have
 */
export function routeOf(hash, overview = false) {
  const r = String(hash || "").replace(/^#\/?/, "");
  if (r === OVERVIEW_ROUTE) return { route: r, mount: mountOverview };
  const press = pressRoute(r);
  if (press) return { route: PRESSES_ROUTE, mount: (root, ctx) => mountPress(root, ctx, press) };
  if (overview || r.startsWith(`${PRESSES_ROUTE}/`)) return { route: OVERVIEW_ROUTE, mount: mountOverview };
  if (r in ROUTES) return { route: r, mount: ROUTES[r] };
  if (r === JOBS_ROUTE || r.startsWith(`${JOBS_ROUTE}/`)) return { route: JOBS_ROUTE, mount: jobsMount(r) };
  return { route: "qxcockpit/home", mount: mountHome };
}

const store = createStore();
store.subscribe((changed, state) => {
  if (changed === "texts") setTexts(state.texts);
  if (changed === "config") applyPageSettings(state.config, document.documentElement);
});
noteTileArrivals(store);
const bridge = createBridge({ store });

const root = /** @type {HTMLElement} */ (document.getElementById("app"));
const loading = h("div", { class: "overlay loading", "data-testid": "loading", hidden: true });
const offline = h("div", { class: "banner offline", "data-testid": "offline", hidden: true });
// What the cockpit says the operator must know while it lasts: a full disk, a scan that could
// not be read, the database server not answering.
const notices = h("ul", { class: "banner notices", "data-testid": "notices", role: "alert", hidden: true });
const boxText = h("p", { class: "box-text", "data-testid": "message-text" });
const box = h("div", { class: "overlay message", role: "alertdialog", hidden: true },
  h("div", { class: "box" }, boxText, button(t("OK"), () => (box.hidden = true), { class: "primary" })));
document.body.append(loading, offline, notices, box);

/** @type {import("./store.js").Listener} */
function renderOverlays(changed, state) {
  if (changed === "isLoading" || changed === "texts") {
    loading.hidden = !state.isLoading;
    setText(loading, t("Loading…"));
  }
  if (changed === "messageBox" && state.messageBox) {
    setText(boxText, state.messageBox.text);
    box.hidden = false;
  }
  if (changed === "texts" || changed === "overview") setText(offline, offlineText(state));
  if (changed === "notices") {
    notices.replaceChildren(...state.notices.map((n) => h("li", { "data-key": n.key }, n.text)));
    notices.hidden = state.notices.length === 0;
    fitAboveNotices();
  }
}

// The view keeps its height above the notices, so that none of its buttons lies under them
// (--notices: for what is fixed to the window's bottom).
function fitAboveNotices() {
  const below = notices.hidden ? 0 : notices.offsetHeight;
  root.style.height = below ? `calc(100% - ${below}px)` : "";
  document.documentElement.style.setProperty("--notices", `${below}px`);
}
globalThis.addEventListener("resize", fitAboveNotices);
store.subscribe(renderOverlays);
bridge.onConnection((up) => {
  offline.hidden = up;
  setText(offline, offlineText(store.state));
});

/** @param {State} state */
function offlineText(state) {
  return state.overview ? t("No connection to the overview") : t("No connection to the cockpit");
}

// Served by the headless bridge there is no secondary window: the settings, targets and key
// status routes open in a browser window of their own, which closes itself when done.
/** @type {Windows} */
const windows = {
  open(route) {
    if (bridge.mode !== "socket") return;
    const url = new URL(location.href);
    url.hash = `#/${route}`;
    globalThis.open(url.href, "qxcockpit-secondary");
  },
  close() {
    // A moment for the last call to leave through the socket.
    if (bridge.mode === "socket" && globalThis.opener) setTimeout(() => globalThis.close(), 300);
  },
};

/** @type {(() => unknown) | null} */
let unmount = null;
let shown = "";
// Opened on one of the overview's routes, the page serves the overview before its tiles come.
let servesOverview = false;
function show() {
  const { route, mount } = routeOf(location.hash, servesOverview || store.state.overview !== null);
  if (unmount) unmount();
  shown = route;
  servesOverview ||= route === OVERVIEW_ROUTE || route === PRESSES_ROUTE;
  document.body.dataset.route = route.split("/")[1];
  unmount = mount(root, { store, bridge, windows });
}
addEventListener("hashchange", show);
// The overview's tiles on a cockpit route: the page serves the overview, not a cockpit.
store.subscribe((changed) => {
  if (changed === "overview" && shown !== OVERVIEW_ROUTE && shown !== PRESSES_ROUTE) show();
});
show();
bridge.start();

// For the browser tests and the developer console; the page does not depend on it.
/** @type {any} */ (globalThis).qxCockpit = { store, bridge };
