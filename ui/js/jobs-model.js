// The archived jobs: their routes, the list's rows and filter, and an archived job's documents
// as the State the console's figures, patches and trend read. Pure (tested under node).
import { initialState } from "./store.js";
import { member } from "./measure.js";

/** @typedef {import("./store.js").State} State */
/** @typedef {import("./store.js").Side} Side */
/** @typedef {import("./store.js").Doc} Doc */
/** @typedef {import("./store.js").ArchivedJob} ArchivedJob */
/** @typedef {import("./figures.js").Verdict} Verdict */
/** What a job route shows: the list, a job's figures, its trend or one side's patches. @typedef {{view: "list"} | {view: "job", id: string} | {view: "trend", id: string} | {view: "report", id: string} | {view: "patches", id: string, side: Side}} JobRoute */
/** How a job stands in the list. @typedef {"current" | "ended" | "removed" | "missing"} JobState */
/**
 * One job of the list, read from its "ostrel-jobs" document.
 * @typedef {object} JobRow
 * @property {string} id its archive database
 * @property {string} name
 * @property {string} started UTC, ISO
 * @property {string} ended "" while it runs
 * @property {JobState} state
 * @property {Record<Side, number>} sheets
 * @property {Record<Side, number>} okSheet the OK sheet's number, 0 for none
 * @property {Record<Side, Verdict>} verdict
 * @property {Record<Side, number | null>} deMax the largest ΔE00 of the side's inks
 * @property {{at: string, reason: string}} removed empty texts unless removed
 * @property {string} search the name in lower case, for the filter
 * @property {[string, string]} days the local days it started and ended (running: today), yyyy-mm-dd
 */

export const JOBS_ROUTE = "qxcockpit/jobs";
// The shop overview's routes of one press: qxcockpit/presses/<P>[/trend | /jobs/…].
export const PRESSES_ROUTE = "qxcockpit/presses";
// The job on press, in a report's route (the archives are named "ostrel-job-…").
export const CURRENT_JOB = "current";
// A CouchDB database name, which is what a job's id is; nothing else reaches a call or the page.
const DATABASE_NAME = /^[a-z][a-z0-9_$()+/-]*$/;
const DATABASE_NAME_MAX = 238;
/** @type {Side[]} */
const SIDES = ["front", "back"];
/** @type {Record<string, Verdict>} */
const VERDICT_OF = { within: "within", close: "close", out: "out", none: "none" };

/**
 * @param {unknown} id
 * @returns {id is string}
 */
export function isJobId(id) {
  return typeof id === "string" && id.length <= DATABASE_NAME_MAX && DATABASE_NAME.test(id);
}

/** A job's view. @typedef {"" | "trend" | "report" | "measurement/front" | "measurement/back"} JobView */
/**
 * Where the jobs views link to: the cockpit's own routes, or those of one press of the shop
 * overview (a view shown for a press keeps its links among the press's routes).
 * @typedef {object} Routes
 * @property {string} home the console: the cockpit's, or the press's running job
 * @property {string} jobs the jobs list
 * @property {(id: string, view?: JobView) => string} job a job's views
 */

/**
 * @param {string} [press] the press's slug in the central server's names; "" for the cockpit's routes
 * @returns {Routes}
 */
export function routesOf(press = "") {
  const base = press ? `#/${PRESSES_ROUTE}/${press}` : "#/qxcockpit";
  return {
    home: press ? base : `${base}/home`,
    jobs: `${base}/jobs`,
    // The id is one path segment: a "/" in a database name is escaped.
    job: (id, view = "") => `${base}/jobs/${encodeURIComponent(id)}${view ? `/${view}` : ""}`,
  };
}

// The route of a job's view among the cockpit's own.
/**
 * @param {string} id
 * @param {JobView} [view]
 * @returns {string} the hash, with "#/"
 */
export function jobHash(id, view = "") {
  return routesOf().job(id, view);
}

// A route below the jobs list, or null when the path is not one (an invalid id, an unknown view):
// the router then shows the list.
/**
 * @param {string} path the route without "#/"
 * @returns {JobRoute | null}
 */
export function jobRoute(path) {
  if (path === JOBS_ROUTE) return { view: "list" };
  if (!path.startsWith(`${JOBS_ROUTE}/`)) return null;
  const [segment, ...rest] = path.slice(JOBS_ROUTE.length + 1).split("/");
  let id;
  try {
    id = decodeURIComponent(segment);
  } catch {
    return null;
  }
  if (!isJobId(id)) return null;
  const view = rest.join("/");
  if (view === "") return { view: "job", id };
  if (view === "trend") return { view: "trend", id };
  if (view === "report") return { view: "report", id };
  if (view === "measurement/front" || view === "measurement/back") return { view: "patches", id, side: view === "measurement/front" ? "front" : "back" };
  return null;
}

/**
 * @param {unknown} v
 * @returns {string}
 */
function text(v) {
  return typeof v === "string" ? v : "";
}

/**
 * @param {unknown} v
 * @returns {number}
 */
function count(v) {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

// The local day (yyyy-mm-dd) of an ISO time, "" when there is none.
/**
 * @param {string | Date} time
 * @returns {string}
 */
export function localDay(time) {
  const d = time instanceof Date ? time : new Date(time);
  if (time === "" || Number.isNaN(d.getTime())) return "";
  const two = (/** @type {number} */ n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

// The job the cockpit works on now is the current one, whatever its document still says.
/**
 * @param {Doc} doc
 * @param {string} current the live job's id
 * @returns {JobState}
 */
function stateOf(doc, current) {
  const id = text(doc._id) || text(doc.database);
  const s = text(doc.state);
  if (s === "removed" || s === "missing") return s;
  if (doc.archive_missing === true) return "missing";
  return id !== "" && id === current ? "current" : s === "running" ? "current" : "ended";
}

/**
 * @param {Doc} doc an "ostrel-jobs" document
 * @param {string} current the live job's id
 * @param {Date} now for the last day of a running job
 * @returns {JobRow}
 */
export function jobRow(doc, current, now) {
  const id = text(doc._id) || text(doc.database);
  const state = stateOf(doc, current);
  /** @type {JobRow} */
  const row = {
    id,
    name: text(doc.name),
    started: text(doc.started),
    ended: text(doc.ended),
    state,
    sheets: { front: 0, back: 0 },
    okSheet: { front: 0, back: 0 },
    verdict: { front: "none", back: "none" },
    deMax: { front: null, back: null },
    removed: { at: text(member(doc.removed, "at")), reason: text(member(doc.removed, "reason")) },
    search: text(doc.name).toLowerCase(),
    days: ["", ""],
  };
  for (const side of SIDES) {
    row.sheets[side] = count(member(doc.sheets, side));
    row.okSheet[side] = count(member(member(doc.ok_sheets, side), "number"));
    row.verdict[side] = VERDICT_OF[text(member(doc.verdict, side))] ?? "none";
    const inks = member(doc.summary, side);
    for (const ink of Array.isArray(inks) ? inks : []) {
      const de = member(ink, "de_max");
      if (typeof de === "number" && Number.isFinite(de) && (row.deMax[side] === null || de > /** @type {number} */ (row.deMax[side]))) row.deMax[side] = de;
    }
  }
  const first = localDay(row.started);
  const last = row.ended ? localDay(row.ended) : state === "current" ? localDay(now) : first;
  row.days = [first, last || first];
  return row;
}

// The rows of LoadJobs's documents, newest first (by start; a job without one last, the order
// received kept among equals).
/**
 * @param {unknown} jobs
 * @param {string} current
 * @param {Date} now
 * @returns {JobRow[]}
 */
export function jobRows(jobs, current, now) {
  const docs = Array.isArray(jobs) ? jobs.filter((d) => d && typeof d === "object" && !Array.isArray(d)) : [];
  const rows = docs.map((d) => jobRow(d, current, now)).filter((r) => isJobId(r.id));
  const time = (/** @type {JobRow} */ r) => {
    const ms = Date.parse(r.started);
    return Number.isNaN(ms) ? -Infinity : ms;
  };
  return rows.sort((a, b) => time(b) - time(a));
}

// text: a piece of the name (any case) or of a day the job ran on (yyyy-mm-dd); day: a day from the
// date field, which the job must have run on (started on it, ended on it or ran over it).
/**
 * @param {JobRow[]} rows
 * @param {{text?: string, day?: string}} filter
 * @returns {JobRow[]}
 */
export function filterJobs(rows, { text: query = "", day = "" }) {
  const q = query.trim().toLowerCase();
  return rows.filter((r) => {
    if (day && !(r.days[0] !== "" && r.days[0] <= day && day <= r.days[1])) return false;
    if (!q) return true;
    return r.search.includes(q) || r.days[0].includes(q) || r.days[1].includes(q);
  });
}

// An archived job's documents as the State the console's figures, patches and trend read:
// its configuration's tolerances, its press, OK sheet, status and latest measurement per side.
/**
 * @param {ArchivedJob} job
 * @param {State} live the page's state, for the texts
 * @param {import("./store.js").TrendRows | null} [trend]
 * @returns {State}
 */
export function archivedState(job, live, trend = null) {
  return Object.assign(initialState(), {
    texts: live.texts,
    config: { ...job.config, language: member(live.config, "language") ?? member(job.config, "language") },
    press: job.press,
    status: job.status,
    okSheet: job.okSheet,
    measurement: { front: job.measurementFront, back: job.measurementBack },
    trend,
  });
}
