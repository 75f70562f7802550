#!/usr/bin/env node
// Fault injection: the headless cockpit with the press-side simulator and a database server of
// its own (pouchdb-server, data on disk so it survives being stopped), fed scans and commands
// while, at random moments, the cockpit is killed with SIGKILL and started again, folder watching
// is restarted through the page's SaveSettings, and the database server is stopped for 5-30 s.
// At the end every scan dropped must be stored exactly once and every command written while the
// cockpit ran must be handled exactly once.
//
//   node bench/cockpit/fault-injection.mjs [--scans 300] [--commands 300] [--seed N] [--keep]
//
// Scans: the sample scan with sheet numbers 1001, 1002, ... written into the watched folder;
// stored = "measurement_<n>" in "ostrel-cockpit-scans"; stored twice = a revision above 1.
// Commands: "NoNeedsUserAction" documents for the cockpit with ids of their own; handled = the
// cockpit's console line "Internal callback doc" naming the id (stderr, kept over restarts).
// A command is owed only when written while the cockpit ran, its watcher had started, and more
// than 2 s before a kill: a command written while the program is not running is, by design, not
// replayed at its next start (it might be a "Close" from long ago). Prints one JSON object.
import fs from "node:fs";
import path from "node:path";
import { spawn } from "node:child_process";
import { TOP, COCKPIT_PROGRAM, connectPage, prepareCockpit } from "../../tests/ui/support/cockpit.mjs";

const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"), "utf8");

const o = { scans: 300, commands: 300, seed: Date.now() % 100000, keep: false };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--scans") o.scans = Number(process.argv[++i]);
  else if (a === "--commands") o.commands = Number(process.argv[++i]);
  else if (a === "--seed") o.seed = Number(process.argv[++i]);
  else if (a === "--keep") o.keep = true;
  else throw new Error(`unknown argument ${a}`);
}
let state = o.seed;
const random = () => ((state = (state * 1103515245 + 12345) % 2147483648) / 2147483648);
const between = (lo, hi) => lo + random() * (hi - lo);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const log = (line) => process.stderr.write(`${new Date().toISOString().slice(11, 23)} ${line}\n`);

const { dir, scans: scansDir, env, db, sim: simProcess, startServer, stopServer, serverUp, close } =
  await prepareCockpit({ serverOnDisk: true });
const stderrFile = path.join(dir, "cockpit-stderr.log");

// The press-side simulator, started again whenever it ends (it gives up while the server is away).
let sim = null;
let stopping = false;
function startSim() {
  sim = simProcess(["run", "--delay", "50"], { stdio: "ignore" });
  sim.on("exit", () => {
    if (!stopping) setTimeout(startSim, 1000);
  });
}
startSim();

// The cockpit: started again until it runs (it refuses to start while the server is away).
let cockpit = null; // { child, base, token, watchSince }
const stderrOut = fs.openSync(stderrFile, "a");
async function startCockpit() {
  for (;;) {
    const child = spawn(COCKPIT_PROGRAM, ["--headless"], { env, stdio: ["ignore", "pipe", stderrOut] });
    let stdout = "";
    child.stdout.on("data", (d) => (stdout += d));
    const exited = new Promise((r) => child.once("exit", () => r(null)));
    const address = await Promise.race([
      exited,
      (async () => {
        for (let i = 0; i < 300; i++) {
          const m = /Cockpit page: (http:\/\/127\.0\.0\.1:\d+)\/ui\/index\.html\?token=([A-Za-z0-9_-]+)/.exec(stdout);
          if (m) return m;
          await sleep(100);
        }
        return null;
      })(),
    ]);
    if (address) {
      cockpit = { child, base: address[1], token: address[2], watchSince: Infinity, startedAt: Date.now() };
      child.once("exit", () => {
        if (cockpit && cockpit.child === child) cockpit = null;
      });
      return;
    }
    if (child.exitCode === null) child.kill("SIGKILL");
    await sleep(1000);
  }
}

// The commands watcher runs once the cockpit has said so on stderr since its start.
function stderrText() {
  return fs.readFileSync(stderrFile, "utf8");
}
let stderrSeen = 0;
function noteWatchStart() {
  if (!cockpit || cockpit.watchSince !== Infinity) return;
  const text = stderrText();
  const fresh = text.slice(stderrSeen);
  if (fresh.includes("console: Using watch start sequence ")) cockpit.watchSince = Date.now();
}

const kills = [];
const counts = { kills: 0, settings_saved: 0, server_stops: 0, server_stopped_seconds: 0 };
async function kill() {
  if (!cockpit) return;
  log("fault: SIGKILL");
  const c = cockpit;
  cockpit = null;
  kills.push(Date.now());
  c.child.kill("SIGKILL");
  await new Promise((r) => (c.child.exitCode !== null || c.child.signalCode !== null ? r() : c.child.once("exit", r)));
  counts.kills++;
  await sleep(between(300, 3000));
  stderrSeen = stderrText().length;
  await startCockpit();
}
async function saveSettings() {
  if (!cockpit || !serverUp()) return;
  log("fault: SaveSettings");
  const current = await db("GET", "ostrel-central/config-cockpit");
  if (current.status !== 200) return;
  const page = await connectPage(cockpit, () => {}).catch(() => null);
  if (!page) return;
  page.call("SaveSettings", JSON.stringify(current.body));
  await sleep(300);
  page.close();
  counts.settings_saved++;
}
async function serverAway() {
  if (!serverUp()) return;
  const seconds = between(5, 30);
  log(`fault: database server stopped for ${seconds.toFixed(1)} s`);
  await stopServer();
  counts.server_stops++;
  counts.server_stopped_seconds += seconds;
  await sleep(seconds * 1000);
  await startServer();
}

await startCockpit();

// Feeding: one scan and one command about every 600 ms; a fault every 10-30 s.
const commandsWritten = []; // { id, at, whileUp }
let scansDropped = 0;
let faultBusy = false;
let nextFault = Date.now() + between(10000, 30000);
let serial = 0;
while (scansDropped < o.scans || commandsWritten.length < o.commands) {
  noteWatchStart();
  if (scansDropped < o.scans) {
    const n = 1001 + scansDropped;
    const text = SAMPLE.replace(/^SheetNumber:\t12$/m, `SheetNumber:\t${n}`);
    const tmp = path.join(dir, `scan-${n}.tmp`);
    fs.writeFileSync(tmp, text);
    fs.renameSync(tmp, path.join(scansDir, `scan-${n}.svf`));
    scansDropped++;
  }
  if (commandsWritten.length < o.commands && serverUp()) {
    const id = `QXCockpit_fi${o.seed}x${++serial}_NoNeedsUserAction`;
    const up = cockpit !== null && cockpit.watchSince <= Date.now();
    const r = await db("PUT", `ostrel-commands/${id}`, { n: serial }).catch(() => ({ status: 0 }));
    if (r.status === 201 || r.status === 200) commandsWritten.push({ id, at: Date.now(), whileUp: up });
  }
  if (!faultBusy && Date.now() >= nextFault) {
    faultBusy = true;
    const f = random();
    const fault = f < 0.4 ? kill : f < 0.7 ? saveSettings : serverAway;
    fault()
      .catch((e) => log(`fault failed: ${e.message}`))
      .finally(() => {
        faultBusy = false;
        nextFault = Date.now() + between(10000, 30000);
      });
  }
  await sleep(between(300, 900));
}
while (faultBusy) await sleep(200);
if (!serverUp()) await startServer();
if (!cockpit) await startCockpit();

// Settling: until the folder and the pending folder are empty and nothing changes for 10 s.
const pendingDir = path.join(env.XDG_DATA_HOME, "Varde/OstrelCockpit/log/pending");
const listing = (d) => (fs.existsSync(d) ? fs.readdirSync(d) : []);
let quietSince = Date.now();
let last = "";
const settleDeadline = Date.now() + 300000;
while (Date.now() < settleDeadline) {
  const now = `${listing(scansDir).length}/${listing(pendingDir).length}/${stderrText().length}`;
  if (now !== last) {
    last = now;
    quietSince = Date.now();
  }
  if (listing(scansDir).length === 0 && listing(pendingDir).length === 0 && Date.now() - quietSince > 10000) break;
  await sleep(500);
}

// Counting.
const rows = (await db("GET", 'ostrel-cockpit-scans/_all_docs?startkey="measurement_"&endkey="measurement_\ufff0"')).body.rows;
const revs = new Map(rows.map((r) => [r.id, Number(r.value.rev.split("-")[0])]));
let stored = 0;
let lost = 0;
let twice = 0;
for (let i = 0; i < scansDropped; i++) {
  const rev = revs.get(`measurement_${1001 + i}`);
  if (rev === undefined) lost++;
  else {
    stored++;
    if (rev > 1) twice++;
  }
}
const handledCount = new Map();
for (const m of stderrText().matchAll(/console: Internal callback doc \{[^\n]*?"id":"(QXCockpit_fi[^"]+)"/g))
  handledCount.set(m[1], (handledCount.get(m[1]) || 0) + 1);
const nearKill = (at) => kills.some((k) => at <= k && k - at < 2000);
let owed = 0;
let handled = 0;
let commandsLost = 0;
let commandsTwice = 0;
let notOwedHandled = 0;
for (const c of commandsWritten) {
  const times = handledCount.get(c.id) || 0;
  if (times > 1) commandsTwice++;
  if (c.whileUp && !nearKill(c.at)) {
    owed++;
    if (times >= 1) handled++;
    else commandsLost++;
  } else if (times >= 1) notOwedHandled++;
}
const result = {
  seed: o.seed,
  faults: { ...counts, server_stopped_seconds: Math.round(counts.server_stopped_seconds) },
  scans: { dropped: scansDropped, stored, lost, stored_twice: twice, left_in_folder: listing(scansDir).length, left_pending: listing(pendingDir).length },
  commands: {
    written: commandsWritten.length,
    owed,
    handled_of_owed: handled,
    lost: commandsLost,
    handled_twice: commandsTwice,
    written_while_down_or_near_a_kill: commandsWritten.length - owed,
    of_those_handled: notOwedHandled,
  },
};
console.log(JSON.stringify(result, null, 2));

stopping = true;
if (sim) sim.kill("SIGTERM");
if (cockpit) cockpit.child.kill("SIGTERM");
await sleep(1000);
if (o.keep) {
  await stopServer();
  log(`kept: ${dir}`);
} else {
  await close();
}
process.exit(lost || twice || commandsLost || commandsTwice ? 1 : 0);
