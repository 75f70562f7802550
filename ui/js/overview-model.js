// The shop overview (`qxcockpit overview`): the tiles of "overview/SetTiles" read into typed
// state, the press routes (qxcockpit/presses/<P>/…), and what a tile says at a moment of the
// page's own clock: how old each side's latest sheet is, whether and for how long the press is
// stale and why, its inks grouped by verdict. The order of the tiles is the overview program's
// (an ink out first, then the stale presses, then the rest). Pure (tested under node).
import { member } from "./measure.js";
import { jobRoute, isJobId, PRESSES_ROUTE } from "./jobs-model.js";

/** @typedef {import("./store.js").Side} Side */
/** @typedef {"within" | "close" | "out" | "none"} TileVerdict */
/** @typedef {{ink: string, deMax: number | null, deMean: number | null, verdict: TileVerdict}} TileInk */
/** A side's latest sheet (0: none yet) and its inks' verdicts. @typedef {{sheet: number, time: string, verdict: TileVerdict, inks: TileInk[]}} TileSide */
/** Why a press is stale. @typedef {"no data" | "replication" | "duplicate"} StaleReason */
/**
 * One press as the overview program sends it.
 * @typedef {object} PressTile
 * @property {string} press the press's slug in the central server's names (P)
 * @property {string} pressId as configured at the press
 * @property {string} pressName the press document's name, "" when it has none
 * @property {{id: string, name: string, state: string} | null} job the running job
 * @property {Record<Side, TileSide>} sides
 * @property {{front: string, back: string, time: string}} loop the closed-loop program's last status per side
 * @property {string} newest UTC of its newest data
 * @property {{seconds: number, reason: StaleReason, text: string} | null} stale
 * @property {"out" | "stale" | "ok"} attention
 */
/**
 * What "overview/SetTiles" carries.
 * @typedef {{now: string, staleAfter: number, central: string, error: string, presses: PressTile[]}} Overview
 */
/**
 * A press route: its console (the running job), the running job's trend, or a route of its jobs
 * as the cockpit's jobs routes are.
 * @typedef {{press: string, view: "console"} | {press: string, view: "trend"} | {press: string, view: "jobs", job: import("./jobs-model.js").JobRoute}} PressRoute
 */

export const OVERVIEW_ROUTE = "qxcockpit/overview";
// The overview program's stale limit when the message names none (QXCOCKPIT_OVERVIEW_STALE_AFTER).
const STALE_AFTER_DEFAULT = 300;
// A press's slug in the central server's names (NameSlug of its id: lower-case letters and digits,
// runs joined by "-", at most 40).
const PRESS_SLUG = /^[a-z0-9]+(-[a-z0-9]+)*$/;
const PRESS_SLUG_MAX = 40;
/** @type {Side[]} */
const SIDES = ["front", "back"];
/** @type {Record<string, TileVerdict>} */
const VERDICT_OF = { within: "within", close: "close", out: "out", none: "none" };
/** @type {Record<string, StaleReason>} */
const REASON_OF = { "no data": "no data", replication: "replication", duplicate: "duplicate" };
/** @type {Record<string, PressTile["attention"]>} */
const ATTENTION_OF = { out: "out", stale: "stale", ok: "ok" };

/**
 * @param {unknown} v
 * @returns {string}
 */
function text(v) {
  return typeof v === "string" ? v : "";
}

/**
 * @param {unknown} v
 * @returns {number | null}
 */
function number(v) {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

/**
 * @param {unknown} p
 * @returns {p is string}
 */
export function isPressSlug(p) {
  return typeof p === "string" && p.length <= PRESS_SLUG_MAX && PRESS_SLUG.test(p);
}

/**
 * @param {unknown} s a side of the message
 * @returns {TileSide}
 */
function readSide(s) {
  const inks = member(s, "inks");
  return {
    sheet: Math.max(0, Math.trunc(number(member(s, "sheet")) ?? 0)),
    time: text(member(s, "time")),
    verdict: VERDICT_OF[text(member(s, "verdict"))] ?? "none",
    inks: (Array.isArray(inks) ? inks : []).filter((i) => text(member(i, "ink")) !== "").map((i) => ({
      ink: text(member(i, "ink")),
      deMax: number(member(i, "de_max")),
      deMean: number(member(i, "de_mean")),
      verdict: VERDICT_OF[text(member(i, "verdict"))] ?? "none",
    })),
  };
}

/**
 * @param {unknown} p a press of the message
 * @returns {PressTile}
 */
function readPress(p) {
  const job = member(p, "job");
  const stale = member(p, "stale");
  const loop = member(p, "loop_status");
  const sides = member(p, "sides");
  return {
    press: text(member(p, "press")),
    pressId: text(member(p, "press_id")),
    pressName: text(member(p, "press_name")),
    job: job && typeof job === "object" ? { id: text(member(job, "id")), name: text(member(job, "name")), state: text(member(job, "state")) } : null,
    sides: { front: readSide(member(sides, "front")), back: readSide(member(sides, "back")) },
    loop: { front: text(member(loop, "front")), back: text(member(loop, "back")), time: text(member(loop, "time")) },
    newest: text(member(p, "newest")),
    stale: stale && typeof stale === "object"
      ? { seconds: Math.max(0, number(member(stale, "seconds")) ?? 0), reason: REASON_OF[text(member(stale, "reason"))] ?? "no data", text: text(member(stale, "text")) }
      : null,
    attention: ATTENTION_OF[text(member(p, "attention"))] ?? "ok",
  };
}

// The message's payload as the page keeps it; a press without a name the routes can carry is
// left out (nothing could open it), the order is kept.
/**
 * @param {unknown} payload
 * @returns {Overview}
 */
export function readOverview(payload) {
  const presses = member(payload, "presses");
  const after = number(member(payload, "stale_after_seconds"));
  return {
    now: text(member(payload, "now")),
    staleAfter: after !== null && after > 0 ? after : STALE_AFTER_DEFAULT,
    central: text(member(payload, "central")),
    error: text(member(payload, "error")),
    presses: (Array.isArray(presses) ? presses : []).map(readPress).filter((t) => isPressSlug(t.press)),
  };
}

// The press's tile, null when the overview has none for it.
/**
 * @param {Overview | null} overview
 * @param {string} press
 * @returns {PressTile | null}
 */
export function tileOf(overview, press) {
  return overview ? overview.presses.find((t) => t.press === press) ?? null : null;
}

// --- routes ---

/**
 * @param {string} press
 * @param {"" | "trend" | "jobs"} [view]
 * @returns {string} the hash, with "#/"
 */
export function pressHash(press, view = "") {
  return `#/${PRESSES_ROUTE}/${press}${view ? `/${view}` : ""}`;
}

// A press route, or null when the path is none (an invalid press, an unknown view, a job id that
// is no database name): the router then shows the overview.
/**
 * @param {string} path the route without "#/"
 * @returns {PressRoute | null}
 */
export function pressRoute(path) {
  if (!path.startsWith(`${PRESSES_ROUTE}/`)) return null;
  const [press, ...rest] = path.slice(PRESSES_ROUTE.length + 1).split("/");
  if (!isPressSlug(press)) return null;
  const view = rest.join("/");
  if (view === "") return { press, view: "console" };
  if (view === "trend") return { press, view: "trend" };
  const job = jobRoute(`qxcockpit/${view}`);
  return job ? { press, view: "jobs", job } : null;
}

// --- a tile at a moment ---

// The moment the page shows: the message's `now` plus the time that passed on the page's own clock
// since it came (the overview program's clock and this machine's may differ: ages never mix them).
/**
 * @param {Overview} overview
 * @param {number} elapsedMs since the message came
 * @returns {number} ms since the epoch; NaN when the message has no time
 */
export function momentOf(overview, elapsedMs) {
  return Date.parse(overview.now) + Math.max(0, elapsedMs);
}

// Whole seconds from `iso` to the moment; null without a time.
/**
 * @param {string} iso
 * @param {number} moment
 * @returns {number | null}
 */
export function ageSeconds(iso, moment) {
  const t = iso ? Date.parse(iso) : NaN;
  if (Number.isNaN(t) || Number.isNaN(moment)) return null;
  return Math.max(0, Math.floor((moment - t) / 1000));
}

// A duration as the tiles say it, in parts the view translates: [[7, "min"]], [[2, "h"], [5, "min"]].
/**
 * @param {number} seconds
 * @returns {[number, "s" | "min" | "h" | "d"][]}
 */
export function durationParts(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  if (s < 60) return [[s, "s"]];
  if (s < 3600) return [[Math.floor(s / 60), "min"]];
  if (s < 86400) {
    const m = Math.floor((s % 3600) / 60);
    return m ? [[Math.floor(s / 3600), "h"], [m, "min"]] : [[Math.floor(s / 3600), "h"]];
  }
  const h = Math.floor((s % 86400) / 3600);
  return h ? [[Math.floor(s / 86400), "d"], [h, "h"]] : [[Math.floor(s / 86400), "d"]];
}

/**
 * How long a press has been stale at the moment and why; null while it is not. The overview
 * program's judgement, grown by the time passed since; a press it did not find stale turns stale
 * on the page's clock too once its newest data is older than the limit (the program sends new
 * tiles then as well).
 * @param {PressTile} tile
 * @param {Overview} overview
 * @param {number} elapsedMs
 * @returns {{seconds: number, reason: StaleReason, text: string} | null}
 */
export function staleAt(tile, overview, elapsedMs) {
  if (tile.stale) return { ...tile.stale, seconds: tile.stale.seconds + Math.floor(Math.max(0, elapsedMs) / 1000) };
  const age = ageSeconds(tile.newest, momentOf(overview, elapsedMs));
  return age !== null && age > overview.staleAfter ? { seconds: age, reason: "no data", text: "" } : null;
}

/** @type {TileVerdict[]} */
const WORST_FIRST = ["out", "close", "within", "none"];

// A side's inks grouped by verdict, the worst group first, each ink once with its largest ΔE00:
// the tile names each verdict in words once for its inks.
/**
 * @param {TileSide} side
 * @returns {{verdict: TileVerdict, inks: TileInk[]}[]}
 */
export function inkGroups(side) {
  return WORST_FIRST.map((verdict) => ({ verdict, inks: side.inks.filter((i) => i.verdict === verdict) })).filter((g) => g.inks.length);
}

// The sides a tile shows: the front always, the back once it has a sheet or inks.
/**
 * @param {PressTile} tile
 * @returns {Side[]}
 */
export function shownSides(tile) {
  return SIDES.filter((s) => s === "front" || tile.sides[s].sheet > 0 || tile.sides[s].inks.length > 0);
}

// The running job's id where the routes can carry it, else "".
/**
 * @param {PressTile | null} tile
 * @returns {string}
 */
export function runningJob(tile) {
  return tile && tile.job && isJobId(tile.job.id) ? tile.job.id : "";
}
