// The page's one store. Every message from the native side goes through apply(); views
// subscribe and re-render what changed. Pure: no DOM, no timers (tested under node).
import { Commit, Action, Event } from "./protocol.js";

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

const STATUS_COMMITS = {
  [Commit.SetStatusFront]: "front",
  [Commit.SetStatusBack]: "back",
  [Commit.SetStatusArchive]: "archive",
  [Commit.SetStatusLinearize]: "linearize",
};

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

function isObject(v) {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

// The document that came with a commit: every member but the marker.
function payloadDoc(msg, marker) {
  const doc = {};
  for (const [k, v] of Object.entries(msg)) if (k !== marker) doc[k] = v;
  return doc;
}

function text(v) {
  return typeof v === "string" ? v : v === undefined || v === null ? "" : String(v);
}

// "Front"/"front"/"FRONT" -> "front"; anything else -> "back" only for "back".
export function sideKey(side) {
  const s = text(side).toLowerCase();
  return s === "back" ? "back" : s === "front" ? "front" : "";
}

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
      const rows = isObject(value) ? value.rows : msg.rows;
      const error = isObject(value) ? value.error : msg.error;
      state.trend = { rows: Array.isArray(rows) ? rows : [], error: text(error) };
      return "trend";
    }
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

export function createStore() {
  const state = initialState();
  const listeners = new Set();
  return {
    state,
    // Applies one message; listeners hear (changed, state) when it was a known one.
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
    subscribe(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}
