// Messages in -> state out: every message the cockpit sends, in the shapes its bridge posts.
import test from "node:test";
import assert from "node:assert/strict";
import { createStore } from "../../../ui/js/store.js";

test("documents arrive as commits with the marker removed", () => {
  const cases = [
    ["cockpit/LoadSettings", "config"],
    ["cockpit/LoadConfigHalden", "configHalden"],
    ["cockpit/LoadAlias", "alias"],
    ["cockpit/LoadPress", "press"],
    ["cockpit/LoadStatus", "status"],
    ["cockpit/LoadOKSheet", "okSheet"],
    ["cockpit/LoadReport", "report"],
  ];
  for (const [commit, key] of cases) {
    const store = createStore();
    const heard = [];
    store.subscribe((changed) => heard.push(changed));
    // As posted: the JSON text of the document with "_commit" as last member.
    store.apply(JSON.stringify({ _id: "doc", n: 1, nested: { a: [1, 2] }, _commit: commit }));
    assert.deepEqual(store.state[key], { _id: "doc", n: 1, nested: { a: [1, 2] } }, commit);
    assert.deepEqual(heard, [key], commit);
  }
});

test("a document commit replaces the previous one entirely; an empty one clears it", () => {
  const store = createStore();
  store.apply({ _id: "status", name: "A", sheet_counter_front: 3, _commit: "cockpit/LoadStatus" });
  store.apply({ _id: "status", name: "B", _commit: "cockpit/LoadStatus" });
  assert.deepEqual(store.state.status, { _id: "status", name: "B" });
  store.apply({ _commit: "cockpit/LoadReport" });
  assert.deepEqual(store.state.report, {});
});

test("measurements go to their side", () => {
  const store = createStore();
  store.apply({ Side: "Front", Number: 5, _commit: "cockpit/LoadMeasurementFront" });
  store.apply({ _commit: "cockpit/LoadMeasurementBack" });
  assert.equal(store.state.measurement.front.Number, 5);
  assert.deepEqual(store.state.measurement.back, {});
});

test("status texts per side and activity, including clearing", () => {
  const store = createStore();
  const table = [
    ["cockpit/SetStatusFront", "KeysUpdated_Upper", "front"],
    ["cockpit/SetStatusBack", "KeysNotUpdated_Lower", "back"],
    ["cockpit/SetStatusFront", "Pending", "front"],
    ["cockpit/SetStatusArchive", "Archive_NOTOK", "archive"],
    ["cockpit/SetStatusLinearize", "Linearize_OK", "linearize"],
    ["cockpit/SetStatusBack", "", "back"],
  ];
  for (const [commit, value, key] of table) {
    store.apply({ _commit: commit, _value: value });
    assert.equal(store.state.sideStatus[key], value, `${commit} ${value}`);
  }
  assert.deepEqual(store.state.sideStatus, { front: "Pending", back: "", archive: "Archive_NOTOK", linearize: "Linearize_OK" });
});

test("texts with a quote and a backslash arrive exactly (as the bridge escapes them)", () => {
  const store = createStore();
  const text = 'He said "stop" \\ then';
  // The desktop bridge posts window.postMessage("<escaped JSON>"): the page receives the JSON text.
  const json = JSON.stringify({ _commit: "cockpit/SetStatusFront", _value: text });
  const posted = eval(`"${json.replaceAll("\\", "\\\\").replaceAll('"', '\\"')}"`);
  store.apply(posted);
  assert.equal(store.state.sideStatus.front, text);
});

test("loop attention, loading, sheet counter and window list", () => {
  const store = createStore();
  const s = store.state;
  store.apply({ _commit: "cockpit/SetLoopAttention" });
  assert.equal(s.loopAttention, true);
  store.apply({ _commit: "cockpit/ClearLoopAttention" });
  assert.equal(s.loopAttention, false);
  store.apply({ _commit: "cockpit/SetIsLoading", _value: "true" });
  assert.equal(s.isLoading, true);
  store.apply({ _commit: "cockpit/SetIsLoading", _value: "false" });
  assert.equal(s.isLoading, false);
  const counters = [
    ['{"isError":false,"value":1234}', { isError: false, value: 1234 }],
    ['{"isError":true,"value":0}', { isError: true, value: 0 }],
    ["not json", { isError: true, value: 0 }],
  ];
  for (const [value, want] of counters) {
    store.apply({ _commit: "cockpit/SetSheetCounter", _value: value });
    assert.deepEqual(s.sheetCounter, want, value);
  }
  store.apply({ list: ["ostrels", "Viewer"], _commit: "cockpit/SetAllWindows" });
  assert.deepEqual(s.allWindows, ["ostrels", "Viewer"]);
});

test("setTexts replaces the texts (placeholder first, then the language file)", () => {
  const store = createStore();
  store.apply({ _commit: "setTexts", _value: { "Job information": "Info" } });
  store.apply({ _commit: "setTexts", _value: { Front: "Vorderseite" } });
  assert.deepEqual(store.state.texts, { Front: "Vorderseite" });
  // A text-language file sent as the object itself (members + "_commit") is read too.
  store.apply({ Back: "Rückseite", _commit: "setTexts" });
  assert.deepEqual(store.state.texts, { Back: "Rückseite" });
});

test("dispatched actions and broadcast events", () => {
  const store = createStore();
  const s = store.state;
  store.apply({ side: "Back", _action: "cockpit/FlashNewData" });
  assert.ok(s.flash.back > 0);
  assert.equal(s.flash.front, 0);
  store.apply({ _event: "MeasurementStartDetected", _value: "" });
  assert.ok(s.scanStarted > 0);
  store.apply({ side: "Front", _action: "cockpit/FlashNewData" });
  assert.equal(s.scanStarted, 0, "new data ends the scan notice");
  store.apply({ side: "front", units: [3, 5], _action: "cockpit/NotifyProblemUnits" });
  store.apply({ side: "back", units: [], _action: "cockpit/NotifyProblemUnits" });
  assert.deepEqual(s.problemUnits, { front: [3, 5], back: [] });
  store.apply({ path: "/srv/scans", _action: "cockpit/NewSourceFolder" });
  assert.equal(s.newSourceFolder.path, "/srv/scans");
  store.apply({ result: "Pantone 185 C", _action: "cockpit/ResultFromAliasTest" });
  assert.equal(s.aliasTestResult.result, "Pantone 185 C");
  store.apply({ field: "folder-0", value: "/mnt/x", _action: "FolderBrowseSuccess" });
  assert.deepEqual([s.folderBrowse.field, s.folderBrowse.value], ["folder-0", "/mnt/x"]);
  const before = s.transferDone.upper;
  store.apply({ _event: "TransferIsDone", _value: "Upper" });
  assert.ok(s.transferDone.upper > before);
  assert.equal(s.transferDone.lower, 0);
  // The same one-shot message twice is seen twice.
  const first = s.transferDone.upper;
  store.apply({ _event: "TransferIsDone", _value: "Upper" });
  assert.ok(s.transferDone.upper > first);
});

test("native console lines are written to the page's console", (t) => {
  const store = createStore();
  const warn = t.mock.method(console, "warn", () => {});
  store.apply('{"_event":"ConsoleLog","_value":"Using watch start sequence 12"}');
  assert.deepEqual(warn.mock.calls.map((c) => c.arguments), [["Using watch start sequence 12"]]);
});

test("unknown, malformed and foreign messages are ignored without error", () => {
  const store = createStore();
  const before = JSON.stringify(store.state.measurement) + JSON.stringify(store.state.sideStatus);
  const heard = [];
  store.subscribe((c) => heard.push(c));
  for (const m of [
    "not json", "", "null", "42", "[1,2]", { hello: 1 }, { _commit: "cockpit/Unknown", _value: "x" },
    { _action: "cockpit/Nope" }, { _event: "Whatever", _value: "" }, { _commit: 7 },
    { _event: "TransferIsDone", _value: "Sideways" }, { _action: "cockpit/FlashNewData", side: "middle" },
    undefined, null,
  ]) {
    assert.equal(store.apply(m), "");
  }
  assert.deepEqual(heard, []);
  assert.equal(JSON.stringify(store.state.measurement) + JSON.stringify(store.state.sideStatus), before);
});

test("a failing view does not stop the others", () => {
  const store = createStore();
  const heard = [];
  const orig = console.error;
  console.error = () => {};
  try {
    store.subscribe(() => {
      throw new Error("boom");
    });
    store.subscribe((c) => heard.push(c));
    store.apply({ _commit: "cockpit/SetLoopAttention" });
  } finally {
    console.error = orig;
  }
  assert.deepEqual(heard, ["loopAttention"]);
});

test("notices: the whole list replaces the last; an empty list or empty texts clear them", () => {
  const store = createStore();
  const heard = [];
  store.subscribe((changed) => heard.push(changed));
  const disk = { key: "scan-disk", text: "no space left on the device" };
  store.apply({ _commit: "cockpit/SetNotices", _value: [disk, { key: "database", text: "" }, "junk"] });
  assert.deepEqual(store.state.notices, [disk]);
  store.apply({ _commit: "cockpit/SetNotices", _value: "not a list" });
  assert.deepEqual(store.state.notices, []);
  store.apply({ _commit: "cockpit/SetNotices", _value: [{ key: 7, text: "<b>as text</b>" }] });
  assert.deepEqual(store.state.notices, [{ key: "7", text: "<b>as text</b>" }]);
  assert.deepEqual(heard, ["notices", "notices", "notices"]);
});

test("the archived jobs' answers: as members or in _value, missing parts empty, never more than sent", () => {
  const store = createStore();
  const s = store.state;
  const job = { _id: "ostrel-job-a", name: "Job A", state: "ended" };
  store.apply({ _commit: "cockpit/LoadJobs", jobs: [job, "junk"], current: "ostrel-job-b", removed: [{ id: "ostrel-job-c", name: "C", at: "2026-12-14T06:00:00Z", reason: "older than 365 days" }] });
  assert.deepEqual(s.jobs, { jobs: [job], current: "ostrel-job-b", removed: [{ id: "ostrel-job-c", name: "C", at: "2026-12-14T06:00:00Z", reason: "older than 365 days" }], error: "" });
  store.apply({ _commit: "cockpit/LoadJobs", _value: { error: "database not answering" } });
  assert.deepEqual(s.jobs, { jobs: [], current: "", removed: [], error: "database not answering" });

  store.apply({ _commit: "cockpit/LoadArchivedJob", id: "ostrel-job-a", job, status: { name: "Job A" }, measurementFront: { Number: 4 }, measurementBack: [] });
  assert.deepEqual(s.archivedJob, {
    id: "ostrel-job-a", job, status: { name: "Job A" }, okSheet: {}, press: {}, config: {}, measurementFront: { Number: 4 }, measurementBack: {}, error: "",
  });
  store.apply({ _commit: "cockpit/LoadArchivedTrend", _value: { id: "ostrel-job-a", rows: [{ key: ["front", 1], value: {} }] } });
  assert.deepEqual(s.archivedTrend, { id: "ostrel-job-a", rows: [{ key: ["front", 1], value: {} }], error: "" });
  store.apply({ _commit: "cockpit/LoadArchivedTrend", id: "ostrel-job-a", rows: "none", error: "gone" });
  assert.deepEqual(s.archivedTrend, { id: "ostrel-job-a", rows: [], error: "gone" });
});

test("a job's report: the answer with its id; a report that is no object is an error", () => {
  const store = createStore();
  const s = store.state;
  const report = { type: "job-report", job_id: "current", verdict: "conforms", sides: [] };
  assert.equal(store.apply({ _commit: "cockpit/LoadJobReport", id: "current", report }), "jobReport");
  assert.deepEqual(s.jobReport, { id: "current", report, error: "" });
  store.apply({ _commit: "cockpit/LoadJobReport", _value: { id: "ostrel-job-a", error: "no archive" } });
  assert.deepEqual(s.jobReport, { id: "ostrel-job-a", report: null, error: "no archive" });
  store.apply({ _commit: "cockpit/LoadJobReport", id: "ostrel-job-a", report: [report] });
  assert.deepEqual(s.jobReport, { id: "ostrel-job-a", report: null, error: "no report in the answer" });
});

test("Use as targets answers: each arrival counted; an unreadable state is an error, never a confirmation", () => {
  const store = createStore();
  const cases = [
    [{ id: "j", state: "confirm" }, { state: "confirm", matched: [], unmatched: [], message: "" }],
    [{ id: "j", state: "done", matched: [{ side: "front", ink: "Black", from: "black" }, 3], unmatched: [{ side: "back", ink: "HKS 13" }] },
      { state: "done", matched: [{ side: "front", ink: "Black", from: "black" }], unmatched: [{ side: "back", ink: "HKS 13" }], message: "" }],
    [{ id: "j", state: "error", message: "no OK sheet" }, { state: "error", matched: [], unmatched: [], message: "no OK sheet" }],
    [{ id: "j", state: "CONFIRM" }, { state: "error", matched: [], unmatched: [], message: "" }],
    [{ id: "j" }, { state: "error", matched: [], unmatched: [], message: "" }],
  ];
  let seq = 0;
  for (const [payload, expected] of cases) {
    assert.equal(store.apply({ _commit: "cockpit/UseAsTargetsResult", ...payload }), "useAsTargets");
    const { seq: now, id, ...rest } = store.state.useAsTargets;
    assert.deepEqual([id, rest], ["j", expected], JSON.stringify(payload));
    assert.ok(now > seq, "a new answer has a new seq");
    seq = now;
  }
});
