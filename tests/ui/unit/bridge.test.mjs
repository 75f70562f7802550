// Calls out and messages in, for both ways the page talks to the cockpit.
import test from "node:test";
import assert from "node:assert/strict";
import { createStore } from "../../../ui/js/store.js";
import { createBridge, socketUrl, paramText, downloadUrl } from "../../../ui/js/bridge.js";

function fakeWindow(extra = {}) {
  const listeners = [];
  return {
    ...extra,
    addEventListener: (type, fn) => type === "message" && listeners.push(fn),
    post(data, source) {
      for (const fn of listeners) fn({ data, source: source === undefined ? this : source });
    },
  };
}

class FakeSocket {
  static all = [];
  constructor(url) {
    this.url = url;
    this.sent = [];
    FakeSocket.all.push(this);
  }
  send(text) {
    this.sent.push(JSON.parse(text));
  }
  close() {
    this.onclose?.();
  }
  open() {
    this.onopen?.();
  }
  receive(text) {
    this.onmessage?.({ data: text });
  }
}

const location = { protocol: "http:", host: "127.0.0.1:4711", search: "?token=a%2Bb/c" };

test("parameters travel as texts: missing ones empty, objects as their JSON text", () => {
  const table = [
    [undefined, ""], [null, ""], ["", ""], ["x", "x"], [{ name: "n", sheet: 3 }, '{"name":"n","sheet":3}'],
    [[{ colorcontrol_adjustment: 90 }], '[{"colorcontrol_adjustment":90}]'], [5, "5"], [true, "true"],
  ];
  for (const [p, want] of table) assert.equal(paramText(p), want);
});

test("desktop: kestro.callback receives every call, InitialLoad first", () => {
  const got = [];
  const win = fakeWindow({ kestro: { callback: (...a) => got.push(a) } });
  const store = createStore();
  const bridge = createBridge({ store, win, WebSocketImpl: null, location });
  assert.equal(bridge.mode, "desktop");
  bridge.start();
  bridge.call("TransferUpper");
  bridge.call("OpenReportSheet", { name: "Job", sheet: 4 });
  bridge.call("RunManualAliasTest", "Spot 185 C", { _id: "aliases" });
  assert.deepEqual(got, [
    ["InitialLoad", "", ""],
    ["TransferUpper", "", ""],
    ["OpenReportSheet", '{"name":"Job","sheet":4}', ""],
    ["RunManualAliasTest", "Spot 185 C", '{"_id":"aliases"}'],
  ]);
});

test("desktop: posted messages reach the store; posts from other windows do not", () => {
  const win = fakeWindow({ kestro: { callback() {} } });
  const store = createStore();
  createBridge({ store, win, location }).start();
  win.post(JSON.stringify({ _commit: "cockpit/SetStatusFront", _value: "ValidScanData" }));
  assert.equal(store.state.sideStatus.front, "ValidScanData");
  win.post(JSON.stringify({ _commit: "cockpit/SetStatusFront", _value: "forged" }), { other: true });
  assert.equal(store.state.sideStatus.front, "ValidScanData");
});

test("desktop: a throwing host call is contained", () => {
  const win = fakeWindow({ kestro: { callback() { throw new Error("native failure"); } } });
  const orig = console.error;
  console.error = () => {};
  try {
    const bridge = createBridge({ store: createStore(), win, location });
    assert.doesNotThrow(() => bridge.call("SaveJob"));
  } finally {
    console.error = orig;
  }
});

test("socket: address carries the token; calls wait for the socket and InitialLoad goes first", () => {
  FakeSocket.all = [];
  const store = createStore();
  const bridge = createBridge({ store, win: fakeWindow(), WebSocketImpl: FakeSocket, location, setTimer: () => {} });
  assert.equal(bridge.mode, "socket");
  bridge.start();
  bridge.call("OpenSettings");
  bridge.call("InitialLoad"); // an early explicit call is not sent twice
  const ws = FakeSocket.all[0];
  assert.equal(ws.url, "ws://127.0.0.1:4711/bridge?token=a%2Bb%2Fc");
  assert.deepEqual(ws.sent, []);
  ws.open();
  assert.deepEqual(ws.sent, [
    { name: "InitialLoad", p1: "", p2: "" },
    { name: "OpenSettings", p1: "", p2: "" },
  ]);
  bridge.call("SaveTargets", [{ unit: 1 }]);
  assert.deepEqual(ws.sent.at(-1), { name: "SaveTargets", p1: '[{"unit":1}]', p2: "" });
  ws.receive('{"_event":"TransferIsDone","_value":"Lower"}');
  assert.ok(store.state.transferDone.lower > 0);
  ws.receive("garbage");
});

test("socket: a lost connection is reported, retried, and reloads everything when back", () => {
  FakeSocket.all = [];
  const warn = console.warn;
  const warned = [];
  console.warn = (m) => warned.push(m);
  const timers = [];
  const states = [];
  const bridge = createBridge({
    store: createStore(), win: fakeWindow(), WebSocketImpl: FakeSocket, location, setTimer: (fn) => timers.push(fn),
  });
  bridge.onConnection((up) => states.push(up));
  bridge.start();
  FakeSocket.all[0].open();
  FakeSocket.all[0].close();
  assert.equal(bridge.connected, false);
  assert.equal(timers.length, 1);
  bridge.call("TransferLower"); // pressed while away: dropped, never sent late
  console.warn = warn;
  assert.equal(warned.length, 1);
  timers.shift()();
  const again = FakeSocket.all[1];
  again.open();
  assert.deepEqual(again.sent.map((c) => c.name), ["InitialLoad"]);
  assert.deepEqual(states, [true, false, true]);
});

test("socket address for https pages and pages without token", () => {
  assert.equal(socketUrl({ protocol: "https:", host: "h:1", search: "" }), "wss://h:1/bridge?token=");
});

test("download addresses: what, the id and the page's token, each escaped", () => {
  const page = { protocol: "http:", host: "127.0.0.1:8123", search: "?token=a+b/c" };
  const url = new URL(downloadUrl(page, "report-pdf", "ostrel-job-a/b$(1)"));
  assert.equal(`${url.origin}${url.pathname}`, "http://127.0.0.1:8123/download");
  assert.deepEqual(Object.fromEntries(url.searchParams), { what: "report-pdf", id: "ostrel-job-a/b$(1)", token: "a b/c" });
  assert.equal(downloadUrl({ protocol: "http:", host: "h:1" }, "cgats", "current"), "http://h:1/download?what=cgats&id=current&token=");
});
