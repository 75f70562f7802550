// A press of the shop overview (routes qxcockpit/presses/<P>/…), read-only: its console (the
// running job in the archived job's view), the running job's trend, its jobs and their views: the
// cockpit's own views, their calls carrying the press as p2 and their links kept among the
// press's routes. A strip above leads back to the overview and between the press's views. The
// running job follows the tiles: a new job is shown when the press starts one, a new sheet asks
// for the job's documents again.
import { h, clear, setText } from "../dom.js";
import { t, T } from "../texts.js";
import { Op } from "../protocol.js";
import { pressHash, tileOf, runningJob, OVERVIEW_ROUTE } from "../overview-model.js";
import { mountJobs } from "./jobs.js";
import { mountJob } from "./job.js";
import { mountTrend } from "./trend.js";
import { mountReport } from "./report.js";
import { mountPatches } from "./patches.js";

/** @typedef {import("../overview-model.js").PressRoute} PressRoute */
/** @typedef {import("../main.js").ViewContext} ViewContext */
/** @typedef {import("../bridge.js").Bridge} Bridge */

// What the overview answers for a press; anything else would command it, and is never sent.
/** @type {Set<string>} */
const READS = new Set([Op.LoadJobs, Op.LoadArchivedJob, Op.LoadArchivedTrend, Op.LoadJobReport]);

// The bridge as the press's views see it: their reads carry the press, nothing else leaves.
/**
 * @param {Bridge} bridge
 * @param {string} press
 * @returns {Bridge}
 */
export function pressBridge(bridge, press) {
  /** @type {Bridge} */
  const b = Object.create(bridge);
  b.call = (name, p1) => {
    if (READS.has(name)) bridge.call(name, p1, press);
  };
  return b;
}

// A tile's sheets, to tell a new sheet of the running job.
/**
 * @param {import("../overview-model.js").PressTile | null} tile
 * @returns {string}
 */
function sheetsOf(tile) {
  return tile ? `${tile.sides.front.sheet}/${tile.sides.front.time}/${tile.sides.back.sheet}/${tile.sides.back.time}` : "";
}

/**
 * @param {HTMLElement} root
 * @param {ViewContext} context
 * @param {PressRoute} route
 * @returns {() => void} takes the view down
 */
export function mountPress(root, context, route) {
  const { store } = context;
  const state = store.state;
  const { press } = route;
  const ctx = { ...context, bridge: pressBridge(context.bridge, press), press };
  const label = h("strong", { class: "press-label", "data-testid": "press-label" });
  const here = route.view === "jobs" ? "jobs" : route.view;
  /** @type {[string, string, string][]} */
  const links = [[T("Console"), pressHash(press), "console"], [T("Trend"), pressHash(press, "trend"), "trend"], [T("Jobs"), pressHash(press, "jobs"), "jobs"]];
  const back = h("a", { class: "view-link", href: `#/${OVERVIEW_ROUTE}`, "data-testid": "to-overview" });
  const own = links.map(([, href, view]) => h("a", { class: "view-link", href, "aria-current": view === here ? "page" : null, "data-testid": `press-${view}` }));
  const nav = h("nav", { class: "press-nav no-print", "data-testid": "press-nav" }, back, label, own);
  const body = h("div", { class: "press-view" });
  clear(root);
  root.append(nav, body);

  function renderNav() {
    const tile = tileOf(state.overview, press);
    const name = tile && tile.pressName && tile.pressName !== tile.pressId ? ` · ${tile.pressName}` : "";
    setText(back, `← ${t("Shop overview")}`);
    setText(label, `${t("Press")} ${tile ? tile.pressId || press : press}${name}`);
    nav.setAttribute("aria-label", t("Press"));
    own.forEach((a, i) => {
      const label = links[i][0];
      setText(a, t(label));
    });
  }

  /** @type {(() => unknown) | null} */
  let inner = null;
  let shownJob = "";
  let shownSheets = "";

  /**
   * @param {(root: HTMLElement, ctx: any) => () => unknown} mount
   * @param {Record<string, any>} [extra]
   */
  function show(mount, extra = {}) {
    if (inner) inner();
    inner = mount(body, { ...ctx, ...extra });
  }

  // The console and the trend show the running job: asked for again when the tiles say it has a
  // new sheet, shown anew when the press runs another job.
  function followRunningJob() {
    const tile = tileOf(state.overview, press);
    const job = runningJob(tile);
    const sheets = sheetsOf(tile);
    if (job && job === shownJob) {
      if (sheets !== shownSheets) {
        ctx.bridge.call(Op.LoadArchivedJob, job);
        if (route.view === "trend") ctx.bridge.call(Op.LoadArchivedTrend, job);
      }
      shownSheets = sheets;
      return;
    }
    shownJob = job;
    shownSheets = sheets;
    if (job) {
      show(route.view === "trend" ? mountTrend : mountJob, { job });
      return;
    }
    if (inner) inner();
    inner = null;
    clear(body);
    body.append(h("div", { class: "page report" }, h("h1", {}, t("Console")), h("p", { class: "empty-note", "data-testid": "press-no-job" },
      !state.overview ? t("Loading…") : tile ? t("No job running") : t("This press is not in the overview."))));
  }

  if (route.view === "jobs") {
    const r = route.job;
    if (r.view === "list") show(mountJobs);
    else if (r.view === "job") show(mountJob, { job: r.id });
    else if (r.view === "trend") show(mountTrend, { job: r.id });
    else if (r.view === "report") show(mountReport, { job: r.id });
    else show(mountPatches, { job: r.id, side: r.side });
  } else {
    followRunningJob();
  }
  renderNav();
  const unsubscribe = store.subscribe((changed) => {
    if (changed === "overview" || changed === "texts") renderNav();
    if (route.view !== "jobs" && (changed === "overview" || (changed === "texts" && !shownJob))) followRunningJob();
  });
  return () => {
    unsubscribe();
    if (inner) inner();
  };
}
