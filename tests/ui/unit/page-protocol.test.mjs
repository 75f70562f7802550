// The page protocol's one table (cockpit/page/page_protocol.json) against what is generated from
// it and against both sides: every operation the cockpit registers and every message it sends is
// in the table, and the page names them only through ui/js/protocol.js.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import {
  TABLE, HEADER, SCRIPT, README, readTable,
} from "../../../tools/page-protocol/generate.mjs";
import * as protocol from "../../../ui/js/protocol.js";
import { initialState, reduce } from "../../../ui/js/store.js";

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const tool = path.join(top, "tools/page-protocol/generate.mjs");
const { entries } = readTable(fs.readFileSync(path.join(top, TABLE), "utf8"));
const KIND_OBJECTS = { operation: "Op", commit: "Commit", action: "Action", event: "Event" };

function run(...args) {
  return spawnSync(process.execPath, [tool, ...args], { encoding: "utf8" });
}

function files(dir, ext) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name), ext) : ext.some((x) => e.name.endsWith(x)) ? [path.join(dir, e.name)] : []);
}

test("the generated files are those the table gives", () => {
  const r = run("--check");
  assert.equal(r.status, 0, r.stderr);
});

test("--check names each stale file and writes nothing; without it the files are written", () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "page-protocol-"));
  try {
    for (const f of [TABLE, HEADER, SCRIPT, README]) {
      fs.mkdirSync(path.dirname(path.join(root, f)), { recursive: true });
      fs.copyFileSync(path.join(top, f), path.join(root, f));
    }
    const table = JSON.parse(fs.readFileSync(path.join(root, TABLE), "utf8"));
    table.operations.push({ names: ["PrintSheet"], p1: "", p2: "", where: "nowhere yet" });
    fs.writeFileSync(path.join(root, TABLE), JSON.stringify(table));
    const before = fs.readFileSync(path.join(root, HEADER), "utf8");

    const stale = run("--check", "--root", root);
    assert.equal(stale.status, 1);
    for (const f of [HEADER, SCRIPT, README]) assert.match(stale.stderr, new RegExp(`${f} is stale`));
    assert.equal(fs.readFileSync(path.join(root, HEADER), "utf8"), before);

    assert.equal(run("--root", root).status, 0);
    assert.equal(run("--check", "--root", root).status, 0);
    assert.match(fs.readFileSync(path.join(root, HEADER), "utf8"), /kOpPrintSheet = "PrintSheet";/);
    assert.match(fs.readFileSync(path.join(root, SCRIPT), "utf8"), /PrintSheet: "PrintSheet",/);
    const readme = fs.readFileSync(path.join(root, README), "utf8");
    assert.match(readme, /\| `PrintSheet` \| \| \| nowhere yet \|\n<!-- \/page-protocol -->/);
    assert.match(readme, /### Calls, page → cockpit\n/, "the text around the tables stays");

    // Without its markers the README cannot be written: an error, not a silent skip.
    fs.writeFileSync(path.join(root, README), readme.replace("<!-- page-protocol: messages -->", ""));
    const unmarked = run("--root", root);
    assert.equal(unmarked.status, 2);
    assert.match(unmarked.stderr, /page-protocol: messages/);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test("the table refuses rows that would give wrong or clashing constants", () => {
  const cases = [
    [{ operations: [{ names: ["Save Settings"] }] }, /not a plain name/],
    [{ operations: [{ names: ['Say"Hi'] }] }, /not a plain name/],
    [{ operations: [{ names: [] }] }, /without names/],
    [{ messages: [{ kind: "signal", names: ["X"] }] }, /unknown kind "signal"/],
    [{ messages: [{ kind: "commit", names: ["cockpit/LoadPress"] }, { kind: "commit", names: ["LoadPress"] }] }, /same key LoadPress/],
    [{ messages: [{ kind: "commit", names: ["setTexts"] }, { kind: "commit", names: ["SetTexts"] }] }, /same key SetTexts/],
  ];
  for (const [table, error] of cases) assert.throws(() => readTable(JSON.stringify(table)), error, JSON.stringify(table));
  // One name may be an operation and a message: the kinds keep them apart.
  const both = readTable(JSON.stringify({
    operations: [{ names: ["LoadTrend"] }], messages: [{ kind: "commit", names: ["cockpit/LoadTrend"] }],
  }));
  assert.deepEqual(both.entries.map((e) => `${e.kind}:${e.key}`), ["operation:LoadTrend", "commit:LoadTrend"]);
});

test("protocol.js holds every name of the table under its kind, and nothing else", () => {
  const expected = {};
  for (const kind of Object.values(KIND_OBJECTS)) expected[kind] = {};
  for (const e of entries) expected[KIND_OBJECTS[e.kind]][e.key] = e.name;
  assert.deepEqual({ ...protocol }, expected);
  for (const kind of Object.values(KIND_OBJECTS)) assert.ok(Object.isFrozen(protocol[kind]), kind);
});

// What the cockpit's sources name: [kind, name] for each literal at a call that registers an
// operation or sends a message, each "cockpit/…" literal (a commit or action name wherever it
// stands; followed by "+" it is the first part of one), and each constant of page_protocol.h
// (named "page::k…" where it is qualified: only those are surely the protocol's).
const CALL_KINDS = {
  RegisterOperation: "operation", HandleJSCallback: "operation",
  CommitState: "commit", CommitToSecondary: "commit", CommitToSecondaryOnly: "commit",
  DispatchAction: "action", DispatchToSecondary: "action",
  BroadcastEvent: "event", Broadcast: "event",
};
const CONSTANT_KINDS = { kOp: "operation", kCommit: "commit", kAction: "action", kEvent: "event" };

function cockpitNames(source) {
  const found = [];
  for (const m of source.matchAll(/\b(\w+)\(\s*"([^"]*)"/g)) {
    if (m[1] in CALL_KINDS) found.push([CALL_KINDS[m[1]], m[2]]);
  }
  for (const m of source.matchAll(/\["_event"\]\s*=\s*"([^"]*)"/g)) found.push(["event", m[1]]);
  for (const m of source.matchAll(/"(cockpit\/[^"]*)"(\s*\+)?/g)) found.push([m[2] ? "message prefix" : "message", m[1]]);
  for (const m of source.matchAll(/\b(page::)?(kOp|kCommit|kAction|kEvent)([A-Z]\w*)/g)) {
    found.push([CONSTANT_KINDS[m[2]], `${m[1] ?? ""}${m[2]}${m[3]}`]);
  }
  return found;
}

test("the C++ scan sees registrations, sends and constants", () => {
  const fixture = `
    RegisterOperation("InitialLoad", none(&TAppQXCockpit::InitialLoad));
    RegisterOperation(page::kOpTransferUpper, none(&TAppQXCockpit::TransferUpper));
    if (app) app->HandleJSCallback(kOpPackageForDebugging, "", "");
    FBrowser->CommitState("cockpit/LoadPress", FPressDoc);
    CommitToSecondaryOnly("cockpit/LoadAutostart", state);
    FBrowser->DispatchAction("FolderBrowseSuccess", payload);
    FBrowser->Broadcast("MeasurementStartDetected");
    message["_event"] = "ConsoleLog";
    for (const char* commit : {"cockpit/SetStatusFront", "cockpit/SetStatusBack"})
    FBrowser->CommitState("cockpit/SetStatus" + GetText(FScanDoc, "Side"), "Pending");
  `;
  assert.deepEqual(cockpitNames(fixture), [
    ["operation", "InitialLoad"],
    ["commit", "cockpit/LoadPress"],
    ["commit", "cockpit/LoadAutostart"],
    ["action", "FolderBrowseSuccess"],
    ["event", "MeasurementStartDetected"],
    ["commit", "cockpit/SetStatus"],
    ["event", "ConsoleLog"],
    ["message", "cockpit/LoadPress"],
    ["message", "cockpit/LoadAutostart"],
    ["message", "cockpit/SetStatusFront"],
    ["message", "cockpit/SetStatusBack"],
    ["message prefix", "cockpit/SetStatus"],
    ["operation", "page::kOpTransferUpper"],
    ["operation", "kOpPackageForDebugging"],
  ]);
});

test("every operation the cockpit registers and every message it sends is in the table, and the reverse", () => {
  const sources = files(path.join(top, "cockpit"), [".cpp", ".h"]).filter((f) => !f.endsWith(HEADER));
  const text = sources.map((f) => fs.readFileSync(f, "utf8")).join("\n");
  const names = (kinds) => new Set(entries.filter((e) => kinds.includes(e.kind)).map((e) => e.name));
  const constants = new Set(entries.map((e) => `${Object.keys(CONSTANT_KINDS).find((k) => CONSTANT_KINDS[k] === e.kind)}${e.key}`));
  const unknown = [];
  for (const [kind, name] of cockpitNames(text)) {
    if (/^(page::)?k/.test(name)) {
      if (name.startsWith("page::") && !constants.has(name.slice("page::".length))) unknown.push(`${kind} constant ${name}`);
    } else if (kind === "message") {
      if (!names(["commit", "action"]).has(name)) unknown.push(`message ${name}`);
    } else if (kind === "message prefix") {
      if (![...names(["commit", "action"])].some((n) => n.startsWith(name))) unknown.push(`message prefix ${name}`);
    } else if (!names([kind]).has(name)) {
      // "cockpit/SetStatus" + side: the call's literal is the first part of the name.
      const prefix = kind === "commit" && [...names([kind])].some((n) => n.startsWith(name) && n !== name);
      if (!prefix) unknown.push(`${kind} ${name}`);
    }
  }
  assert.deepEqual(unknown, [], "named in cockpit/ but not in the table (or under another kind)");

  // Each operation of the table is registered, each message sent: by its literal or its constant.
  const unqualified = (n) => n.replace(/^page::/, "");
  const registered = new Set(cockpitNames(text).filter(([k]) => k === "operation").map(([, n]) => unqualified(n)));
  const used = new Set(cockpitNames(text).map(([, n]) => unqualified(n)));
  const unused = entries.filter((e) => {
    const constant = `${Object.keys(CONSTANT_KINDS).find((k) => CONSTANT_KINDS[k] === e.kind)}${e.key}`;
    if (e.kind === "operation") return !registered.has(e.name) && !registered.has(constant);
    return !used.has(e.name) && !used.has(constant);
  }).map((e) => `${e.kind} ${e.name}`);
  assert.deepEqual(unused, [], "in the table but neither registered nor sent by the cockpit");
});

// The page's own modules, with comments (and the JSDoc types in them) left out.
function pageSources() {
  return files(path.join(top, "ui/js"), [".js"])
    .filter((f) => !f.endsWith(SCRIPT))
    .map((f) => [path.relative(top, f), fs.readFileSync(f, "utf8").replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|\s)\/\/.*$/gm, "$1")]);
}

test("the page names operations and messages only through protocol.js, and only those it has", () => {
  const all = new Set(entries.map((e) => e.name));
  for (const [file, src] of pageSources()) {
    const literals = [...src.matchAll(/"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'/g)].map((m) => m[1] ?? m[2]);
    assert.deepEqual(literals.filter((s) => all.has(s)), [], `${file}: protocol names as literals`);
    for (const m of src.matchAll(/\b(Op|Commit|Action|Event)\.(\w+)/g)) {
      assert.ok(m[2] in protocol[m[1]], `${file}: ${m[0]} is not in protocol.js`);
    }
  }
});

test("the store handles every message of the table", () => {
  // The few that need a payload to mean something; the others go with an empty value.
  const samples = {
    "cockpit/FlashNewData": { side: "Front" },
    "cockpit/NotifyProblemUnits": { side: "Back", units: [2] },
    TransferIsDone: { _value: "Upper" },
  };
  const marker = { commit: "_commit", action: "_action", event: "_event" };
  const warned = [];
  const warn = console.warn;
  console.warn = (line) => warned.push(line);
  try {
    const ignored = entries.filter((e) => e.kind !== "operation").filter((e) => {
      const msg = { _value: "", ...samples[e.name], [marker[e.kind]]: e.name };
      return reduce(initialState(), msg) === "";
    }).map((e) => e.name);
    // A console line changes no state: it goes to the browser's console.
    assert.deepEqual(ignored, ["ConsoleLog"]);
    assert.deepEqual(warned, [""]);
  } finally {
    console.warn = warn;
  }
});

test("every operation the table gives the page is one the page calls", () => {
  const called = new Set();
  for (const [, src] of pageSources()) for (const m of src.matchAll(/\bOp\.(\w+)/g)) called.add(m[1]);
  // The page's calls are the rows whose "where" does not say otherwise.
  const pageRows = entries.filter((e) => e.kind === "operation" && !/^no caller in the page/.test(e.row.where));
  assert.deepEqual(pageRows.map((e) => e.key).filter((k) => !called.has(k)), [], "in the table as the page's but never called");
});
