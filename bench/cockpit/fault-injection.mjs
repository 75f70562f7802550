#!/usr/bin/env node
// Fault injection: the headless cockpit with the press-side simulator and a database server of
// its own (pouchdb-server, data on disk so it survives being stopped), fed scans and commands
// while, at random moments, one fault after another strikes (--faults, all by default):
//   kill     the cockpit is killed with SIGKILL and started again
//   restart  folder watching is restarted through the page's SaveSettings
//   stop     the database server is stopped for 5-30 s
//   error    the server answers 500 or 409 to every write into "ostrel-cockpit-scans" for 2-8 s
//   hold     a measurement save (its document posted to "ostrel-cockpit-scans") gets no answer
//            for 5-40 s, then goes on to the server
//   disk     the pending folder (log/pending, on a small tmpfs of its own) is full for 3-10 s
//   reset    the press-side simulator sends "SentToPress" with a new job name: the cockpit
//            archives the job, drops its database and begins the next job. Resets come on a
//            clock of their own, every 10-30 s, so they may strike while another fault does
// The cockpit reaches the server through tools/node/fault-proxy.js, which injects the errors and
// the held save; the simulator and the counting below talk to the server directly. At the end
// every scan dropped must be stored exactly once and announced to the press ("ScanReceived")
// exactly once, and every command written while the cockpit ran must be handled exactly once.
// Every revision of a job document (measurement, status, OK sheet) ever stored in
// "ostrel-cockpit-scans" (its changes followed all along, directly on the server, again from the
// start whenever a reset made the database anew) must be in exactly one job archive
// ("ostrel-job-*"; a revision superseded there counts), or in a file the cockpit wrote into its
// folder's "unarchived/" when an archive would not take a job's documents.
//
//   node bench/cockpit/fault-injection.mjs [--scans 300] [--commands 300] [--seed N] [--keep]
//                                          [--faults kill,restart,stop,error,hold,disk,reset]
//
// Scans: the sample scan with sheet numbers 1001, 1002, ... written into the watched folder;
// stored = "measurement_<n>" in "ostrel-cockpit-scans" or in a job archive (a job reset moves
// them there); stored twice = a revision above 1, or different revisions in two places;
// announced = the "QXLoop_*_ScanReceived" documents in "ostrel-commands" naming it ("Document").
// Commands: "NoNeedsUserAction" documents for the cockpit with ids of their own; handled = the
// cockpit's console line "Internal callback doc" naming the id (stderr, kept over restarts).
// A command is owed only when written while the cockpit ran, its watcher had started, and more
// than 2 s before a kill: a command written while the program is not running is, by design, not
// replayed at its next start (it might be a "Close" from long ago). Prints one JSON object.
import fs from "node:fs";
import path from "node:path";
import { spawn, execFileSync } from "node:child_process";
import { TOP, COCKPIT_PROGRAM, connectPage, prepareCockpit } from "../../tests/ui/support/cockpit.mjs";
import { LIVE, archiveDatabases, archivePointer, currentRevisions, followChanges, missingRevisions, serverOf, unarchivedRevisions } from "./job-revisions.mjs";

const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"), "utf8");

const KINDS = ["kill", "restart", "stop", "error", "hold", "disk", "reset"];
const o = { scans: 300, commands: 300, seed: Date.now() % 100000, keep: false, faults: KINDS };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--scans") o.scans = Number(process.argv[++i]);
  else if (a === "--commands") o.commands = Number(process.argv[++i]);
  else if (a === "--seed") o.seed = Number(process.argv[++i]);
  else if (a === "--keep") o.keep = true;
  else if (a === "--faults") o.faults = process.argv[++i].split(",").filter(Boolean);
  else throw new Error(`unknown argument ${a}`);
}
for (const f of o.faults) if (!KINDS.includes(f)) throw new Error(`unknown fault ${f} (known: ${KINDS.join(", ")})`);
let state = o.seed;
const random = () => ((state = (state * 1103515245 + 12345) % 2147483648) / 2147483648);
const between = (lo, hi) => lo + random() * (hi - lo);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const log = (line) => process.stderr.write(`${new Date().toISOString().slice(11, 23)} ${line}\n`);

const { dir, scans: scansDir, env, url, db, sim: simProcess, startServer, stopServer, serverUp, close } =
  await prepareCockpit({ serverOnDisk: true });
const stderrFile = path.join(dir, "cockpit-stderr.log");
const pendingDir = path.join(env.XDG_DATA_HOME, "Varde/OstrelCockpit/log/pending");
const unarchivedDir = path.join(env.XDG_DATA_HOME, "Varde/OstrelCockpit/unarchived");
const skipped = {};

// The fault proxy before the server (for the cockpit only). Its input is a pipe: it ends with
// this process, however that ends.
const proxyLog = fs.openSync(path.join(dir, "fault-proxy.log"), "a");
const proxyChild = spawn(process.execPath, [path.join(TOP, "tools/node/fault-proxy.js"), "--target", url], { stdio: ["pipe", "pipe", proxyLog] });
const proxyUrl = await new Promise((resolve, reject) => {
  let out = "";
  proxyChild.stdout.on("data", (d) => {
    out += d;
    const m = /^fault-proxy: (\S+)\n/.exec(out);
    if (m) resolve(m[1]);
  });
  proxyChild.once("exit", (code) => reject(new Error(`the fault proxy ended (${code})`)));
});
const cockpitEnv = { ...env, QXCOCKPIT_COUCHDB_URL: proxyUrl };
async function proxyControl(method, what, body) {
  const r = await fetch(`${proxyUrl}_fault-proxy/${what}`, { method, body: body && JSON.stringify(body), headers: { "Content-Type": "application/json" } });
  return r.json();
}

// The full disk: the pending folder on a tmpfs of its own, before the cockpit first starts.
const DISK_MB = 16; // room for some 290 waiting scans of 56 kB, a few times what the faults leave
let diskMounted = false;
if (o.faults.includes("disk")) {
  fs.mkdirSync(pendingDir, { recursive: true });
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", `size=${DISK_MB}m,mode=0700`, "tmpfs", pendingDir], { stdio: ["ignore", "ignore", "pipe"] });
    diskMounted = true;
  } catch (e) {
    skipped.disk = `mounting a tmpfs on the pending folder failed: ${String(e.stderr || e.message).trim()}`;
    log(`the full-disk fault is skipped: ${skipped.disk}`);
  }
}
const unmount = () => {
  if (!diskMounted) return;
  diskMounted = false;
  try {
    execFileSync("umount", ["-l", pendingDir], { stdio: "ignore" });
  } catch {
    log(`could not unmount ${pendingDir}`);
  }
};
// Whatever way this process ends, nothing it started stays behind.
const started = new Set();
const track = (child) => {
  started.add(child);
  child.once("exit", () => started.delete(child));
  return child;
};
process.on("exit", () => {
  for (const c of started) c.kill("SIGKILL");
  stopServer();
  unmount();
});

// The press-side simulator, started again whenever it ends (it gives up while the server is away).
let sim = null;
let stopping = false;
function startSim() {
  sim = track(simProcess(["run", "--delay", "50"], { stdio: "ignore" }));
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
    const child = track(spawn(COCKPIT_PROGRAM, ["--headless"], { env: cockpitEnv, stdio: ["ignore", "pipe", stderrOut] }));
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
const counts = {
  kills: 0,
  settings_saved: 0,
  server_stops: 0,
  server_stopped_seconds: 0,
  server_errors: 0,
  server_error_seconds: 0,
  held_saves: 0,
  held_seconds: 0,
  full_disks: 0,
  full_disk_seconds: 0,
  resets: 0,
  resets_skipped: 0, // the server away: no command written
};
// When each fault struck and ended (ms since the start), to name what went on when a revision
// was lost.
const t0 = Date.now();
const timeline = [];
async function struck(kind, work) {
  const entry = { kind, from: Date.now() - t0, to: null };
  timeline.push(entry);
  try {
    await work();
  } finally {
    entry.to = Date.now() - t0;
  }
}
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

// Writes into the scans database, per method (reads by POST, such as _all_docs, pass).
const SCANS_WRITES = [
  ["PUT", "^/+ostrel-cockpit-scans(/|\\?|$)"],
  ["DELETE", "^/+ostrel-cockpit-scans(/|\\?|$)"],
  ["COPY", "^/+ostrel-cockpit-scans/"],
  ["POST", "^/+ostrel-cockpit-scans/*(\\?|$|_bulk_docs|_design/[^/]+/_update/)"],
];
async function serverErrors() {
  const status = random() < 0.5 ? 500 : 409;
  const seconds = between(2, 8);
  log(`fault: writes into ostrel-cockpit-scans answered ${status} for ${seconds.toFixed(1)} s`);
  const ids = [];
  for (const [method, p] of SCANS_WRITES) ids.push((await proxyControl("POST", "rules", { method, path: p, action: "status", status })).id);
  await sleep(seconds * 1000);
  for (const id of ids) await proxyControl("DELETE", `rules/${id}`);
  counts.server_errors++;
  counts.server_error_seconds += seconds;
}
async function heldSave() {
  const seconds = between(5, 40);
  log(`fault: the next measurement save held for ${seconds.toFixed(1)} s`);
  // A measurement is saved as a document posted to the database.
  const save = { method: "POST", path: "^/+ostrel-cockpit-scans/*(\\?|$)", body: '"_id"\\s*:\\s*"measurement_' };
  const { id } = await proxyControl("POST", "rules", { ...save, action: "hold", times: 1 });
  await sleep(seconds * 1000);
  await proxyControl("DELETE", `rules/${id}`);
  counts.held_saves++;
  counts.held_seconds += seconds;
}
// A filler file takes every byte left on the pending folder's tmpfs, then goes.
async function fullDisk() {
  if (!diskMounted) return;
  const seconds = between(3, 10);
  log(`fault: the pending folder's disk full for ${seconds.toFixed(1)} s`);
  const filler = path.join(pendingDir, "filler");
  const fd = fs.openSync(filler, "w");
  const chunk = Buffer.alloc(64 * 1024);
  try {
    for (let i = 0; i < DISK_MB * 16 + 16; i++) fs.writeSync(fd, chunk);
  } catch (e) {
    if (e.code !== "ENOSPC") throw e;
  } finally {
    fs.closeSync(fd);
  }
  await sleep(seconds * 1000);
  fs.unlinkSync(filler);
  counts.full_disks++;
  counts.full_disk_seconds += seconds;
}

// A new job sent to the press, as the presetting program does: the press document names it, then
// "SentToPress" is written (both by the simulator).
async function jobReset() {
  if (!serverUp()) {
    counts.resets_skipped++; // the simulator could not write it
    return;
  }
  const job = `FI job ${o.seed}-${counts.resets + 1}`;
  log(`fault: SentToPress, job "${job}"`);
  const send = simProcess(["send", "SentToPress", "--job", job], { stdio: "ignore" });
  const code = await new Promise((r) => send.once("exit", r));
  if (code === 0) counts.resets++;
  else {
    counts.resets_skipped++;
    log(`SentToPress for "${job}" failed (${code})`);
  }
}

// The fault kinds come as shuffled rounds, so each chosen kind strikes once before any twice.
const FAULTS = { kill, restart: saveSettings, stop: serverAway, error: serverErrors, hold: heldSave, disk: fullDisk };
const kinds = o.faults.filter((f) => !skipped[f] && f !== "reset");
const resetting = o.faults.includes("reset");
let deck = [];
function nextFault() {
  if (deck.length === 0) {
    deck = [...kinds];
    for (let i = deck.length - 1; i > 0; i--) {
      const j = Math.floor(random() * (i + 1));
      [deck[i], deck[j]] = [deck[j], deck[i]];
    }
  }
  const kind = deck.pop();
  return () => struck(kind, FAULTS[kind]);
}

// Every revision of a job document stored in the live database, followed on the server directly;
// the archive the live database names is its life: a new one means a reset made it anew.
const seen = new Map(); // "id rev" -> { id, rev, at (ms since the start), archive named then }
let pointerNow = "";
const liveFeed = followChanges(serverOf(env), LIVE, (id, rev) => {
  const key = `${id} ${rev}`;
  if (!seen.has(key)) seen.set(key, { id, rev, at: Date.now() - t0, archive: pointerNow });
}, {
  incarnation: async () => (pointerNow = await archivePointer(db)),
});

await startCockpit();

// Feeding: one scan and one command about every 600 ms; a fault every 10-30 s.
const commandsWritten = []; // { id, at, whileUp }
let scansDropped = 0;
let faultBusy = false;
let nextFaultAt = Date.now() + between(10000, 30000);
let resetBusy = false;
let nextResetAt = Date.now() + between(10000, 30000);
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
  if (!faultBusy && kinds.length > 0 && Date.now() >= nextFaultAt) {
    faultBusy = true;
    nextFault()()
      .catch((e) => log(`fault failed: ${e.message}`))
      .finally(() => {
        faultBusy = false;
        nextFaultAt = Date.now() + between(10000, 30000);
      });
  }
  if (resetting && !resetBusy && Date.now() >= nextResetAt) {
    resetBusy = true;
    struck("reset", jobReset)
      .catch((e) => log(`reset failed: ${e.message}`))
      .finally(() => {
        resetBusy = false;
        nextResetAt = Date.now() + between(10000, 30000);
      });
  }
  await sleep(between(300, 900));
}
while (faultBusy || resetBusy) await sleep(200);
if (!serverUp()) await startServer();
if (!cockpit) await startCockpit();

// Settling: until the folder and the pending folder are empty and nothing changes for 10 s.
const listing = (d) => (fs.existsSync(d) ? fs.readdirSync(d).filter((n) => n !== "filler" && n !== "lost+found") : []);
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

// The live job's archive catches up with the live database (its follower copies within moments).
const archiveSettled = Date.now() + 60000;
while (Date.now() < archiveSettled) {
  const archive = await archivePointer(db);
  const missing = archive ? await missingRevisions(db, archive, await currentRevisions(db, LIVE)).catch(() => null) : null;
  if (missing && [...missing.values()].every((m) => m.length === 0)) break;
  await sleep(1000);
}
await sleep(3000); // the last changes reach the feed
await liveFeed.stop();

// Counting.
// Where each measurement is: the live database, the job archives, the files of "unarchived/".
const places = new Map(); // measurement id -> Set of revs, over every place
const note = (id, rev) => {
  if (!id.startsWith("measurement_")) return;
  if (!places.has(id)) places.set(id, new Set());
  places.get(id).add(rev);
};
const measurementRows = async (database) => {
  const r = await db("GET", `${database}/_all_docs?startkey="measurement_"&endkey="measurement_\ufff0"`);
  return r.status === 200 ? r.body.rows : [];
};
for (const row of await measurementRows(LIVE)) note(row.id, row.value.rev);
const archives = await archiveDatabases(db);
for (const archive of archives) for (const row of await measurementRows(archive)) note(row.id, row.value.rev);
const unarchived = unarchivedRevisions(unarchivedDir);
for (const [id, set] of unarchived.revs) for (const rev of set) note(id, rev);
let stored = 0;
let lost = 0;
let twice = 0;
for (let i = 0; i < scansDropped; i++) {
  const revs = places.get(`measurement_${1001 + i}`);
  if (!revs) lost++;
  else {
    stored++;
    if (revs.size > 1 || [...revs].some((rev) => Number(rev.split("-")[0]) > 1)) twice++;
  }
}

// Every revision seen in the live database: in how many archives, or in a file.
const asked = new Map(); // id -> Set of revs
for (const { id, rev } of seen.values()) {
  if (!asked.has(id)) asked.set(id, new Set());
  asked.get(id).add(rev);
}
const holders = new Map(); // "id rev" -> [archives]
for (const archive of archives) {
  const missing = await missingRevisions(db, archive, asked);
  for (const [id, set] of asked) {
    const lacks = new Set(missing.get(id) || []);
    for (const rev of set) if (!lacks.has(rev)) holders.set(`${id} ${rev}`, [...(holders.get(`${id} ${rev}`) || []), archive]);
  }
}
const duringFaults = (at) => timeline.filter((f) => f.from - 5000 <= at && (f.to === null || at <= f.to + 5000)).map((f) => `${f.kind} ${(f.from / 1000).toFixed(1)}-${f.to === null ? "" : (f.to / 1000).toFixed(1)} s`);
const lostRevisions = [];
const manyArchives = [];
let inFiles = 0;
for (const [key, r] of seen) {
  const held = holders.get(key) || [];
  if (held.length > 1) manyArchives.push({ id: r.id, rev: r.rev, archives: held });
  if (held.length > 0) continue;
  if (unarchived.revs.get(r.id)?.has(r.rev)) {
    inFiles++;
    continue;
  }
  lostRevisions.push({ id: r.id, rev: r.rev, seen_at_s: +(r.at / 1000).toFixed(1), live_named: r.archive, faults_near: duringFaults(r.at) });
}
// Announcements to the press, per measurement.
const announcements = (await db("GET", 'ostrel-commands/_all_docs?startkey="QXLoop_"&endkey="QXLoop_\ufff0"&include_docs=true')).body.rows;
const announced = new Map();
for (const r of announcements) {
  if (!r.id.endsWith("_ScanReceived") || !r.doc) continue;
  for (const m of [r.doc.Document, r.doc.DocumentBack]) if (m) announced.set(m, (announced.get(m) || 0) + 1);
}
let notAnnounced = 0;
let announcedTwice = 0;
const twiceIds = [];
for (let i = 0; i < scansDropped; i++) {
  const id = `measurement_${1001 + i}`;
  const times = announced.get(id) || 0;
  if (places.has(id) && times === 0) notAnnounced++;
  if (times > 1) {
    announcedTwice++;
    twiceIds.push(`${id}×${times}`);
  }
}

// What the proxy did, from its log.
const proxyActions = {};
for (const e of await proxyControl("GET", "log")) proxyActions[e.action] = (proxyActions[e.action] || 0) + 1;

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
  faults: {
    chosen: o.faults,
    ...Object.fromEntries(Object.entries(counts).map(([k, v]) => [k, Math.round(v)])),
    proxy_requests: proxyActions,
    ...(Object.keys(skipped).length ? { skipped } : {}),
  },
  scans: {
    dropped: scansDropped,
    stored,
    lost,
    stored_twice: twice,
    left_in_folder: listing(scansDir).length,
    left_pending: listing(pendingDir).length,
    announced_to_press_none: notAnnounced,
    announced_to_press_twice: announcedTwice,
    ...(twiceIds.length ? { announced_twice_ids: twiceIds.slice(0, 20) } : {}),
  },
  archives: {
    databases: archives.length,
    revisions_seen_live: seen.size,
    feed_polls: liveFeed.polls(),
    in_unarchived_files: inFiles,
    unarchived_files: unarchived.files,
    lostFromArchives: lostRevisions.length,
    inMoreThanOneArchive: manyArchives.length,
    ...(lostRevisions.length ? { lost: lostRevisions.slice(0, 30) } : {}),
    ...(manyArchives.length ? { in_more_than_one: manyArchives.slice(0, 30) } : {}),
    faults: timeline.map((f) => `${f.kind} ${(f.from / 1000).toFixed(1)}-${f.to === null ? "" : (f.to / 1000).toFixed(1)} s`),
  },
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
proxyChild.kill("SIGTERM");
await sleep(1000);
unmount();
if (o.keep) {
  await stopServer();
  log(`kept: ${dir}`);
} else {
  await close();
}
process.exit(lost || twice || notAnnounced || announcedTwice || commandsLost || commandsTwice || lostRevisions.length || manyArchives.length ? 1 : 0);
