// The page's one store. Every message from the native side goes through apply(); views
// subscribe and re-render what changed. Pure: no DOM, no timers (tested under node).
import { Commit, Action, Event } from "./protocol.js";
import { readOverview } from "./overview-model.js";

/** @typedef {"front" | "back"} Side */
/** A document as the cockpit sends it: the database document's members (JSON). @typedef {Record<string, any>} Doc */
/**
 * One message from the cockpit: a commit (`_commit`, with `_value` or the document's members),
 * an action (`_action` and its members) or an event (`_event`, `_value`).
 * @typedef {{_commit?: string, _action?: string, _event?: string, _value?: any, [member: string]: any}} Message
 */
/** @typedef {{key: string, text: string}} Notice */
/** The trend view's rows as LoadTrend answered them. @typedef {{rows: any[], error: string}} TrendRows */
/** A job the latest retention pass removed. @typedef {{id: string, name: string, at: string, reason: string}} RemovedJob */
/** The archived jobs as LoadJobs answered: their "ostrel-jobs" documents, newest first. @typedef {{jobs: Doc[], current: string, removed: RemovedJob[], error: string}} JobsList */
/**
 * An archived job's documents as LoadArchivedJob answered (the same the live console reads;
 * a measurement {} when the side has none).
 * @typedef {{id: string, job: Doc, status: Doc, okSheet: Doc, press: Doc, config: Doc, measurementFront: Doc, measurementBack: Doc, error: string}} ArchivedJob
 */
/** An archived job's trend rows. @typedef {TrendRows & {id: string}} ArchivedTrend */
/** A job's colour report as LoadJobReport answered: the report (cockpit/report/job_report.h, as JSON) or the error. @typedef {{id: string, report: Doc | null, error: string}} JobReportAnswer */
/** @typedef {{side: string, ink: string, from: string}} MatchedInk */
/**
 * The answer to UseAsTargets; seq tells a new answer from the last one.
 * @typedef {{id: string, state: "confirm" | "done" | "error", matched: MatchedInk[], unmatched: {side: string, ink: string}[], message: string, seq: number}} UseAsTargetsResult
 */
/**
 * What the page knows, all from the cockpit's messages.
 * @typedef {object} State
 * @property {Record<string, string>} texts the language file: English text -> text shown
 * @property {Doc} config "config-cockpit"
 * @property {Doc} configHalden
 * @property {Doc} alias the alias document
 * @property {Doc} press the press document
 * @property {Doc} status the job's status document
 * @property {Doc} okSheet
 * @property {Doc} report
 * @property {Doc} autostart {enabled}: the desktop bar starts at login
 * @property {Doc} programs {path, programs, error?}: what the program buttons may start
 * @property {Record<Side, Doc>} measurement each side's latest measurement
 * @property {TrendRows | null} trend the job's trend once asked for
 * @property {JobsList | null} jobs the archived jobs once asked for
 * @property {ArchivedJob | null} archivedJob the archived job opened last
 * @property {ArchivedTrend | null} archivedTrend the trend of the archived job opened last
 * @property {UseAsTargetsResult | null} useAsTargets the answer to the last "Use as targets"
 * @property {JobReportAnswer | null} jobReport the colour report of the job opened last
 * @property {import("./overview-model.js").Overview | null} overview the shop's tiles: set only when `qxcockpit overview` serves the page
 * @property {{front: string, back: string, archive: string, linearize: string}} sideStatus
 * @property {boolean} loopAttention
 * @property {{isError: boolean, value: number} | null} sheetCounter null until the counter reported
 * @property {boolean} isLoading
 * @property {string[]} allWindows
 * @property {Record<Side, number[]>} problemUnits
 * @property {Record<Side, number>} flash the seq of the side's last new data
 * @property {number} scanStarted the seq of the last scan start, 0 once new data came
 * @property {{upper: number, lower: number}} transferDone the seq of each transfer's answer
 * @property {{path: string, seq: number} | null} newSourceFolder
 * @property {{field: string, value: string, seq: number} | null} folderBrowse
 * @property {{result: string, seq: number} | null} aliasTestResult
 * @property {{text: string, seq: number} | null} messageBox
 * @property {Notice[]} notices what the operator must know while it lasts
 * @property {number} seq counts every message taken
 */
/** @typedef {"config" | "configHalden" | "alias" | "press" | "status" | "okSheet" | "report" | "autostart" | "programs"} DocKey */
/** @typedef {(changed: string, state: State) => void} Listener */

/** @type {Record<string, DocKey>} */
const DOC_COMMITS = {
  [Commit.LoadSettings]: "config",
  [Commit.LoadConfigHalden]: "configHalden",
  [Commit.LoadAlias]: "alias",
  [Commit.LoadPress]: "press",
  [Commit.LoadStatus]: "status",
  [Commit.LoadOKSheet]: "okSheet",
  [Commit.LoadReport]: "report",
  [Commit.LoadAutostart]: "autostart",
  [Commit.LoadPrograms]: "programs",
};

/** @type {Record<string, keyof State["sideStatus"]>} */
const STATUS_COMMITS = {
  [Commit.SetStatusFront]: "front",
  [Commit.SetStatusBack]: "back",
  [Commit.SetStatusArchive]: "archive",
  [Commit.SetStatusLinearize]: "linearize",
};

/** @returns {State} */
export function initialState() {
  return {
    texts: {},
    config: {},
    configHalden: {},
    alias: {},
    press: {},
    status: {},
    okSheet: {},
    report: {},
    autostart: {}, // {enabled}: the desktop bar starts at login
    programs: {}, // {path, programs, error?}: what the program buttons may start, read-only
    measurement: { front: {}, back: {} },
    trend: null, // {rows, error} of the job's trend once asked for (LoadTrend)
    jobs: null, // {jobs, current, removed, error} once asked for (LoadJobs)
    archivedJob: null, // the documents of the archived job opened last (LoadArchivedJob)
    archivedTrend: null, // {id, rows, error} of the archived job's trend (LoadArchivedTrend)
    useAsTargets: null, // {id, state, matched, unmatched, message, seq}: the last answer to UseAsTargets
    jobReport: null, // {id, report, error}: the colour report asked for last (LoadJobReport)
    overview: null, // the shop's tiles (overview/SetTiles): the page serves the overview
    sideStatus: { front: "", back: "", archive: "", linearize: "" },
    loopAttention: false,
    sheetCounter: null, // {isError, value} once the counter reported
    isLoading: false,
    allWindows: [],
    problemUnits: { front: [], back: [] },
    // One-shot notices: views react to their change (seq counts every arrival).
    flash: { front: 0, back: 0 },
    scanStarted: 0,
    transferDone: { upper: 0, lower: 0 },
    newSourceFolder: null, // {path, seq}
    folderBrowse: null, // {field, value, seq}
    aliasTestResult: null, // {result, seq}
    messageBox: null, // {text, seq}
    notices: [], // [{key, text}]: what the operator must know while it lasts (full disk, ...)
    seq: 0,
  };
}

/**
 * @param {unknown} v
 * @returns {v is Record<string, any>}
 */
function isObject(v) {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

// The document that came with a commit: every member but the marker.
/**
 * @param {Message} msg
 * @param {string} marker
 * @returns {Doc}
 */
function payloadDoc(msg, marker) {
  /** @type {Doc} */
  const doc = {};
  for (const [k, v] of Object.entries(msg)) if (k !== marker) doc[k] = v;
  return doc;
}

// A commit's payload: the object in _value, else the message's own members.
/**
 * @param {Message} msg
 * @returns {Doc}
 */
function payloadOf(msg) {
  return isObject(msg._value) ? msg._value : payloadDoc(msg, "_commit");
}

/**
 * @param {unknown} v
 * @returns {string}
 */
function text(v) {
  return typeof v === "string" ? v : v === undefined || v === null ? "" : String(v);
}

/**
 * @param {unknown} v
 * @returns {Doc}
 */
function docOf(v) {
  return isObject(v) ? v : {};
}

/**
 * @template T
 * @param {unknown} v
 * @param {(item: Record<string, any>) => T} fn
 * @returns {T[]}
 */
function listOf(v, fn) {
  return Array.isArray(v) ? v.filter(isObject).map(fn) : [];
}

/** @type {Record<string, UseAsTargetsResult["state"]>} */
const TARGETS_STATES = { confirm: "confirm", done: "done", error: "error" };

// The archived jobs' answers. Returns what changed, "" for another message.
/**
 * @param {State} state
 * @param {string} name
 * @param {Doc} p the payload
 * @param {number} seq
 * @returns {string}
 */
function reduceJobs(state, name, p, seq) {
  switch (name) {
    case Commit.LoadJobs:
      state.jobs = {
        jobs: listOf(p.jobs, (d) => d),
        current: text(p.current),
        removed: listOf(p.removed, (r) => ({ id: text(r.id), name: text(r.name), at: text(r.at), reason: text(r.reason) })),
        error: text(p.error),
      };
      return "jobs";
    case Commit.LoadArchivedJob:
      state.archivedJob = {
        id: text(p.id), job: docOf(p.job), status: docOf(p.status), okSheet: docOf(p.okSheet), press: docOf(p.press),
        config: docOf(p.config), measurementFront: docOf(p.measurementFront), measurementBack: docOf(p.measurementBack), error: text(p.error),
      };
      return "archivedJob";
    case Commit.LoadArchivedTrend:
      state.archivedTrend = { id: text(p.id), rows: Array.isArray(p.rows) ? p.rows : [], error: text(p.error) };
      return "archivedTrend";
    case Commit.UseAsTargetsResult:
      state.useAsTargets = {
        id: text(p.id),
        // An answer the page cannot read is an error, never a confirmation.
        state: TARGETS_STATES[text(p.state)] ?? "error",
        matched: listOf(p.matched, (m) => ({ side: text(m.side), ink: text(m.ink), from: text(m.from) })),
        unmatched: listOf(p.unmatched, (m) => ({ side: text(m.side), ink: text(m.ink) })),
        message: text(p.message),
        seq,
      };
      return "useAsTargets";
    case Commit.LoadJobReport: {
      // A report that is no object is an error: the view never draws half a record.
      const report = isObject(p.report) ? p.report : null;
      state.jobReport = { id: text(p.id), report, error: text(p.error) || (report ? "" : "no report in the answer") };
      return "jobReport";
    }
    default:
      return "";
  }
}

// "Front"/"front"/"FRONT" -> "front"; anything else -> "back" only for "back".
/**
 * @param {unknown} side
 * @returns {Side | ""}
 */
export function sideKey(side) {
  const s = text(side).toLowerCase();
  return s === "back" ? "back" : s === "front" ? "front" : "";
}

/**
 * @param {unknown} value
 * @returns {{isError: boolean, value: number}}
 */
function parseCounter(value) {
  let v = value;
  if (typeof v === "string") {
    try {
      v = JSON.parse(v);
    } catch {
      return { isError: true, value: 0 };
    }
  }
  if (!isObject(v)) return { isError: true, value: 0 };
  return { isError: v.isError === true, value: Number(v.value) || 0 };
}

// Reduces one message into the state. Returns the name of what changed, or "" when the
// message is not one the page knows (it is then ignored).
/**
 * @param {State} state
 * @param {Message} msg
 * @returns {string}
 */
export function reduce(state, msg) {
  if (!isObject(msg)) return "";
  state.seq += 1;
  const seq = state.seq;
  if (typeof msg._commit === "string") {
    const name = msg._commit;
    const value = msg._value;
    if (name === Commit.SetTexts) {
      state.texts = isObject(value) ? value : payloadDoc(msg, "_commit");
      return "texts";
    }
    if (name in DOC_COMMITS) {
      const key = DOC_COMMITS[name];
      state[key] = payloadDoc(msg, "_commit");
      return key;
    }
    if (name === Commit.LoadMeasurementFront || name === Commit.LoadMeasurementBack) {
      state.measurement[name === Commit.LoadMeasurementFront ? "front" : "back"] = payloadDoc(msg, "_commit");
      return "measurement";
    }
    if (name === Commit.LoadTrend) {
      const p = payloadOf(msg);
      state.trend = { rows: Array.isArray(p.rows) ? p.rows : [], error: text(p.error) };
      return "trend";
    }
    if (name === Commit.SetTiles) {
      state.overview = readOverview(payloadOf(msg));
      return "overview";
    }
    const jobs = reduceJobs(state, name, payloadOf(msg), seq);
    if (jobs) return jobs;
    if (name in STATUS_COMMITS) {
      state.sideStatus[STATUS_COMMITS[name]] = text(value);
      return "sideStatus";
    }
    if (name === Commit.SetLoopAttention || name === Commit.ClearLoopAttention) {
      state.loopAttention = name === Commit.SetLoopAttention;
      return "loopAttention";
    }
    if (name === Commit.SetNotices) {
      const list = Array.isArray(value) ? value : [];
      state.notices = list
        .filter(isObject)
        .map((n) => ({ key: text(n.key), text: text(n.text) }))
        .filter((n) => n.text !== "");
      return "notices";
    }
    if (name === Commit.SetSheetCounter) {
      state.sheetCounter = parseCounter(value);
      return "sheetCounter";
    }
    if (name === Commit.SetIsLoading) {
      state.isLoading = text(value) === "true" || value === true;
      return "isLoading";
    }
    if (name === Commit.SetAllWindows) {
      const list = isObject(value) ? value.list : msg.list;
      state.allWindows = Array.isArray(list) ? list.map(text) : [];
      return "allWindows";
    }
    return "";
  }
  if (typeof msg._action === "string") {
    switch (msg._action) {
      case Action.FlashNewData: {
        const side = sideKey(msg.side);
        if (!side) return "";
        state.flash[side] = seq;
        state.scanStarted = 0;
        return "flash";
      }
      case Action.NotifyProblemUnits: {
        const side = sideKey(msg.side) || "front";
        state.problemUnits[side] = Array.isArray(msg.units) ? msg.units.map(Number) : [];
        return "problemUnits";
      }
      case Action.NewSourceFolder:
        state.newSourceFolder = { path: text(msg.path), seq };
        return "newSourceFolder";
      case Action.ResultFromAliasTest:
        state.aliasTestResult = { result: text(msg.result), seq };
        return "aliasTestResult";
      case Action.FolderBrowseSuccess:
        state.folderBrowse = { field: text(msg.field), value: text(msg.value), seq };
        return "folderBrowse";
      default:
        return "";
    }
  }
  if (typeof msg._event === "string") {
    switch (msg._event) {
      case Event.MeasurementStartDetected:
        state.scanStarted = seq;
        return "scanStarted";
      case Event.TransferIsDone: {
        const which = text(msg._value).toLowerCase();
        if (which !== "upper" && which !== "lower") return "";
        state.transferDone[which] = seq;
        return "transferDone";
      }
      case Event.MessageBox:
        state.messageBox = { text: text(msg._value), seq };
        return "messageBox";
      case Event.ConsoleLog:
        // Native log lines go where the desktop puts them: the page's console.
        console.warn(text(msg._value));
        return "";
      default:
        return "";
    }
  }
  return "";
}

// Turns what arrives (a JSON text from postMessage or the socket, or an object) into a
// message object; anything else gives null.
/**
 * @param {unknown} data
 * @returns {Message | null}
 */
export function parseMessage(data) {
  let msg = data;
  if (typeof data === "string") {
    try {
      msg = JSON.parse(data);
    } catch {
      return null;
    }
  }
  return isObject(msg) ? msg : null;
}

/** @typedef {ReturnType<typeof createStore>} Store */
export function createStore() {
  const state = initialState();
  /** @type {Set<Listener>} */
  const listeners = new Set();
  return {
    state,
    // Applies one message; listeners hear (changed, state) when it was a known one.
    /**
     * @param {unknown} data a JSON text or an object
     * @returns {string} what changed, "" for a message the page does not know
     */
    apply(data) {
      const msg = parseMessage(data);
      if (!msg) return "";
      let changed = "";
      try {
        changed = reduce(state, msg);
      } catch {
        changed = "";
      }
      if (!changed) return "";
      for (const fn of listeners) {
        try {
          fn(changed, state);
        } catch (e) {
          console.error("view update failed:", e);
        }
      }
      return changed;
    },
    /**
     * @param {Listener} fn
     * @returns {() => boolean} ends the subscription
     */
    subscribe(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}
