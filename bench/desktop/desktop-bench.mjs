#!/usr/bin/env node
// Desktop figures of plain `qxcockpit` (GTK 3 + WebKitGTK 4.1) on an X server, against the
// database server that tools/node/with-couchdb.js started (QXCOCKPIT_COUCHDB_URL/_USER/_PASSWORD).
// The cockpit runs with QXCOCKPIT_DEBUG=1; its bridge traces ("bridge <monotonic ms> ...", see
// cockpit/host/chrome.cpp) carry the times, on the same clock as this script's hrtime:
//
//   start      spawn -> the page's InitialLoad call (--starts runs; the first one also installs
//              the page into a fresh cockpit folder and is reported apart)
//   roundtrip  native -> page -> native: a console line of the cockpit goes into the page's
//              console (evaluate_javascript) and the page's console hook posts it back (script
//              message handler); the console lines of --pings commands sent to the cockpit
//   memory     PSS (/proc/PID/smaps_rollup) of the cockpit and its WebKit processes, with the page
//              showing a job (SentToPress), after the page has settled
//   idle       CPU time of the same processes over --idle-s seconds, the page showing the job
//
// Each variant (WebKit's default, and WEBKIT_DISABLE_COMPOSITING_MODE=1) runs all four.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node tools/node/with-couchdb.js \
//     node bench/desktop/desktop-bench.mjs [--starts 5] [--pings 100] [--idle-s 30]
// The program is $QX_COCKPIT_PROGRAM, else build/cockpit/qxcockpit. Prints one JSON object.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const TOP = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(path.join(TOP, "tools/node/package.json"));
const couch = require("./couchdb-server.js");
const PROGRAM = process.env.QX_COCKPIT_PROGRAM || path.join(TOP, "build/cockpit/qxcockpit");
const SERVER = process.env.QXCOCKPIT_COUCHDB_URL;
const USER = process.env.QXCOCKPIT_COUCHDB_USER || "ostrel";
const PASSWORD = process.env.QXCOCKPIT_COUCHDB_PASSWORD || "vorlach";
const CLOCK_TICKS = 100; // USER_HZ

function args() {
  const o = { starts: 5, pings: 100, idleS: 30 };
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    if (a[i] === "--starts") o.starts = Number(a[++i]);
    else if (a[i] === "--pings") o.pings = Number(a[++i]);
    else if (a[i] === "--idle-s") o.idleS = Number(a[++i]);
    else throw new Error(`unknown argument ${a[i]}`);
  }
  return o;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowMs = () => Number(process.hrtime.bigint()) / 1e6; // CLOCK_MONOTONIC, as the traces
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};
const r1 = (x) => Math.round(x * 10) / 10;
const r2 = (x) => Math.round(x * 100) / 100;

async function until(probe, what, ms = 60000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`not within ${ms} ms: ${what}`);
    await sleep(20);
  }
}

const db = (method, docPath, body) =>
  couch.request(SERVER + docPath, { method, body: body === undefined ? undefined : JSON.stringify(body), user: USER, password: PASSWORD });

function stamp(d = new Date()) {
  const p = (n, w = 2) => String(n).padStart(w, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}.${p(d.getMilliseconds(), 3)}`;
}

// One command for the cockpit, as the press-side programs write it.
let serial = 0;
async function sendCommand(name) {
  const id = `QXCockpit_${stamp()}${String(serial++).padStart(5, "0")}_${name}`;
  const r = await db("PUT", "ostrel-commands/" + encodeURIComponent(id), {});
  if (r.status >= 300) throw new Error(`command ${id}: ${r.status}`);
}

async function pressSim(...simArgs) {
  await new Promise((resolve, reject) => {
    const s = spawn(process.execPath, [path.join(TOP, "tools/press-sim/press-sim.js"), ...simArgs], { stdio: "ignore" });
    s.on("exit", (c) => (c === 0 ? resolve() : reject(new Error(`press-sim ${simArgs.join(" ")} failed (${c})`))));
  });
}

// The cockpit process and every process below it (WebKit's web and network processes).
function processTree(root) {
  const parents = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), Number(rest[1]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  return tree;
}

function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

function pssKb(pid) {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]);
  } catch {
    return 0;
  }
}

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(rest[11]) + Number(rest[12]); // utime + stime
  } catch {
    return 0;
  }
}

// A cockpit on the display; its bridge traces as they arrive.
function startCockpit(env) {
  const cockpit = { traces: [], stderr: "" };
  cockpit.spawnedAt = nowMs();
  const child = spawn(PROGRAM, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  cockpit.child = child;
  cockpit.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  let rest = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (d) => {
    cockpit.stderr += d;
    rest += d;
    let cut;
    while ((cut = rest.indexOf("\n")) >= 0) {
      const line = rest.slice(0, cut);
      rest = rest.slice(cut + 1);
      const m = /^bridge (\d+\.\d+) (call|console out|console in) (.*)$/.exec(line);
      if (m) cockpit.traces.push({ at: Number(m[1]), what: m[2], text: m[3] });
    }
  });
  cockpit.find = (what, text) => cockpit.traces.find((t) => t.what === what && (text === undefined || t.text === text));
  cockpit.stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    const end = await Promise.race([cockpit.exited, sleep(30000).then(() => null)]);
    if (!end) child.kill("SIGKILL");
  };
  return cockpit;
}

// Pairs each console line sent to the page with its return from the page's console hook.
function roundTrips(traces) {
  const waiting = new Map();
  const times = [];
  for (const t of traces) {
    if (t.what === "console out") {
      if (!waiting.has(t.text)) waiting.set(t.text, []);
      waiting.get(t.text).push(t.at);
    } else if (t.what === "console in" && waiting.get(t.text)?.length) {
      times.push(t.at - waiting.get(t.text).shift());
    }
  }
  return times;
}

async function variant(label, extraEnv, o) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qx-desktop-bench-"));
  fs.mkdirSync(path.join(dir, "run"), { mode: 0o700 });
  fs.mkdirSync(path.join(dir, "scans"));
  fs.mkdirSync(path.join(dir, "programs/Varde/OstrelHalden8"), { recursive: true });
  fs.writeFileSync(path.join(dir, "programs/Varde/OstrelHalden8/Ostrels.exe"), "");
  const env = {
    ...process.env,
    QXCOCKPIT_DEBUG: "1",
    XDG_DATA_HOME: path.join(dir, "data"),
    XDG_RUNTIME_DIR: path.join(dir, "run"),
    XDG_CONFIG_HOME: path.join(dir, "config"),
    XDG_CACHE_HOME: path.join(dir, "cache"),
    HOME: path.join(dir, "home"),
    PROGRAMFILES: path.join(dir, "programs"),
    PROGRAMDATA: path.join(dir, "programdata"),
    ...extraEnv,
  };
  const config = await db("GET", "ostrel-central/config-cockpit");
  const doc = { _id: "config-cockpit", language: "en", style: "appbar", orientation: "vertical", folders: [{ FolderPath: path.join(dir, "scans"), ScanType: "SVF", ScanSubfolders: false }] };
  if (config.status === 200) doc._rev = JSON.parse(config.body)._rev;
  const saved = await db("PUT", "ostrel-central/config-cockpit", doc);
  if (saved.status >= 300) throw new Error(`config-cockpit: ${saved.status}`);

  const starts = [];
  let cockpit;
  try {
    for (let i = 0; i < o.starts; i++) {
      cockpit = startCockpit(env);
      const call = await until(() => cockpit.find("call", "InitialLoad"), `InitialLoad; stderr: ${cockpit.stderr.slice(-2000)}`);
      starts.push(call.at - cockpit.spawnedAt);
      if (i + 1 < o.starts) {
        await cockpit.stop();
        cockpit = null;
      }
    }
    const later = starts.slice(1);

    // Round trips: the console lines of commands that only get logged. Each command waits for its
    // line back, so no two are on their way at once.
    await sleep(2000);
    const before = cockpit.traces.length;
    for (let i = 0; i < o.pings; i++) {
      const seen = cockpit.traces.filter((t) => t.what === "console in" && t.text === "Processing command: BenchPing").length;
      await sendCommand("BenchPing");
      await until(() => cockpit.traces.filter((t) => t.what === "console in" && t.text === "Processing command: BenchPing").length > seen, "a ping's console line back");
    }
    const trips = roundTrips(cockpit.traces.slice(before));

    // A job on the page, then memory and idle CPU once it has settled.
    await pressSim("send", "SentToPress", "--job", "Bench job 4711");
    await until(() => cockpit.find("console in", "Processing command: SentToPress"), "SentToPress reaching the page");
    await sleep(5000);
    const tree = processTree(cockpit.child.pid);
    const memory = tree.map((pid) => ({ pid, name: processName(pid), pss_mb: r1(pssKb(pid) / 1024) }));
    const ticks0 = new Map(tree.map((pid) => [pid, cpuTicks(pid)]));
    const t0 = nowMs();
    await sleep(o.idleS * 1000);
    const seconds = (nowMs() - t0) / 1000;
    let ticks = 0;
    for (const pid of tree) ticks += Math.max(0, cpuTicks(pid) - ticks0.get(pid));
    return {
      variant: label,
      start_to_initial_load_ms: {
        first_start: Math.round(starts[0]),
        later_starts: later.length ? { runs: later.length, median: Math.round(quantile(later, 0.5)), max: Math.round(Math.max(...later)) } : null,
      },
      round_trip_ms: { samples: trips.length, median: r2(quantile(trips, 0.5)), p95: r2(quantile(trips, 0.95)), max: r2(Math.max(...trips)) },
      pss_mb: { total: r1(memory.reduce((s, m) => s + m.pss_mb, 0)), processes: memory },
      idle_cpu_percent_of_a_core: { seconds: Math.round(seconds), percent: r2((ticks / CLOCK_TICKS / seconds) * 100) },
    };
  } finally {
    if (cockpit) await cockpit.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function main() {
  if (!SERVER) throw new Error("no database server: run under tools/node/with-couchdb.js");
  if (!process.env.DISPLAY) throw new Error("no display: run under xvfb-run");
  if (!fs.existsSync(PROGRAM)) throw new Error(`the cockpit program is missing: ${PROGRAM} (build it)`);
  const o = args();
  await pressSim("setup");
  const results = [];
  results.push(await variant("as shipped (compositing off)", {}, o));
  results.push(await variant("WEBKIT_DISABLE_COMPOSITING_MODE=0 (WebKit's own choice)", { WEBKIT_DISABLE_COMPOSITING_MODE: "0" }, o));
  console.log(JSON.stringify({ program: PROGRAM, cores: os.cpus().length, load_average: os.loadavg().map(r2), options: o, results }, null, 2));
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
