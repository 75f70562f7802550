// The press-side simulator as the cockpit meets it: the documents it installs, the commands it
// writes on request and its answers to the closed-loop program's commands. Runs under
// tools/node/with-couchdb.js (QXCOCKPIT_COUCHDB_URL and the account come from there).
import test from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const TOP = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const SIM = path.join(TOP, "tools/press-sim/press-sim.js");
const require = createRequire(import.meta.url);
const couch = require(path.join(TOP, "tools/node/couchdb-server.js"));
const root = process.env.QXCOCKPIT_COUCHDB_URL;
const auth = { user: process.env.QXCOCKPIT_COUCHDB_USER, password: process.env.QXCOCKPIT_COUCHDB_PASSWORD };
const STAMP = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}";

async function db(method, p, body) {
  const r = await couch.request(root + p, { method, body: body && JSON.stringify(body), ...auth });
  return { status: r.status, body: JSON.parse(r.body) };
}

function sim(args) {
  return new Promise((resolve) => {
    const c = spawn(process.execPath, [SIM, ...args]);
    let out = "";
    c.stdout.on("data", (d) => (out += d));
    c.stderr.on("data", (d) => (out += d));
    c.on("exit", (code) => resolve({ code, out }));
  });
}

async function commandIds() {
  return (await db("GET", "ostrel-commands/_all_docs")).body.rows.map((r) => r.id).filter((id) => !id.startsWith("_design"));
}

async function until(fn, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`${what} not reached`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("setup installs the filter, the central database and a press document", async () => {
  assert.equal((await sim(["setup"])).code, 0);
  const design = await db("GET", "ostrel-commands/_design/commands");
  assert.match(design.body.filters.by_app, /req\.query\.app/);
  const press = await db("GET", "ostrel-central/press-halden");
  assert.equal(press.body.keys, 28);
  assert.deepEqual(press.body.front.map((u) => u.name), ["Black", "Cyan", "Magenta", "Yellow", "PANTONE 485 C"]);
  // An existing press document is left alone.
  press.body.keys = 32;
  await db("PUT", "ostrel-central/press-halden", press.body);
  assert.equal((await sim(["setup"])).code, 0);
  assert.equal((await db("GET", "ostrel-central/press-halden")).body.keys, 32);
});

test("send writes commands for the cockpit", async () => {
  const sent = await sim(["send", "SentToPress", "--job", "Job 17"]);
  assert.equal(sent.code, 0, sent.out);
  const id = sent.out.trim().replace(/^-> /, "");
  assert.match(id, new RegExp(`^QXCockpit_${STAMP}_SentToPress$`));
  const press = (await db("GET", "ostrel-central/press-halden")).body;
  assert.equal(press.currentjob_name, "Job 17", "the press document names the job first");
  assert.match(press.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/);

  const spots = await sim(["send", "SpotsAssigned", "--side", "Back"]);
  const doc = (await db("GET", `ostrel-commands/${encodeURIComponent(spots.out.trim().slice(3))}`)).body;
  assert.equal(doc.Side, "Back");
  for (const c of ["ModeLoop", "Close"]) {
    const r = await sim(["send", c]);
    assert.match(r.out.trim(), new RegExp(`^-> QXCockpit_${STAMP}_${c}$`));
  }
  assert.notEqual((await sim(["send"])).code, 0);
});

test("run answers the closed-loop program's commands and nothing else", async (t) => {
  const child = spawn(process.execPath, [SIM, "run", "--delay", "0"]);
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  t.after(() => child.kill());
  await until(() => out.includes("watching"), "the watch");
  const before = await commandIds();
  const write = (id) => db("PUT", `ostrel-commands/${encodeURIComponent(id)}`, { DB: "ostrel-cockpit-scans" });
  await write("QXLoop_2026-01-02T03:04:05.006_ScanReceived");
  const scanAnswers = await until(async () => {
    // The answers only: the command written above is new too, and sorts after them.
    const fresh = (await commandIds()).filter((id) => !before.includes(id) && id.startsWith("QXCockpit_"));
    return fresh.length >= 2 && fresh;
  }, "the answers to ScanReceived");
  // Ids sort by stamp: ValidScanData first, then KeysUpdated.
  assert.match(scanAnswers[0], new RegExp(`^QXCockpit_${STAMP}_ValidScanData$`));
  assert.match(scanAnswers[1], new RegExp(`^QXCockpit_${STAMP}_KeysUpdated$`));

  for (const [command, answer] of [["UpdateUnits_Upper", "KeysUpdated_Upper"], ["UpdateUnits_Lower", "KeysUpdated_Lower"], ["UpdateUnits", "KeysUpdated"]]) {
    const seen = await commandIds();
    await write(`QXLoop_2026-01-02T03:04:06.00${command.length % 10}_${command}`);
    const fresh = await until(async () => {
      const ids = (await commandIds()).filter((id) => !seen.includes(id) && id.startsWith("QXCockpit_"));
      return ids.length > 0 && ids;
    }, answer);
    assert.equal(fresh.length, 1, command);
    assert.match(fresh[0], new RegExp(`^QXCockpit_${STAMP}_${answer}$`), command);
  }
  // Commands for other programs, and closed-loop commands without an answer, get none.
  const seen = await commandIds();
  await write("QXReport_2026-01-02T03:04:07.000_OpenReportJob");
  await write("QXLoop_2026-01-02T03:04:07.001_TargetChanged");
  await until(() => out.includes("TargetChanged"), "the TargetChanged line");
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual((await commandIds()).filter((id) => !seen.includes(id) && id.startsWith("QXCockpit_")), []);
  assert.doesNotMatch(out, /OpenReportJob/);
});
