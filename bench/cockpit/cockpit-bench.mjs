#!/usr/bin/env node
// End-to-end figures of the headless cockpit, with a database server of its own (pouchdb-server
// in memory), the sample press, the press-side simulator and a page client on the bridge's
// WebSocket (a minimal RFC 6455 client, sending the page's Origin):
//
//   start-up   spawn -> first page message after InitialLoad (median of --starts runs)
//   latency    scan file written and closed -> "cockpit/LoadMeasurementFront" (measurement stored
//              and sent) and -> "cockpit/FlashNewData" (processing done), --scans scans (default
//              50), each written at a random moment of the 3000 ms pass; median and p95; with
//              --poll the folder is polled as a network mount is (QXCOCKPIT_POLL_FOLDERS=1)
//   idle       CPU time of the idle cockpit (watching its folder, the commands feed) over 30 s
//   memory     resident memory (VmRSS) of the cockpit every 100 scans over --memory-scans scans
//              (default 1000), with the folder poll shortened through the test hook
//              QXCOCKPIT_TEST_SCAN_POLL_MS so they fit in minutes
//   backlog    --backlog scans (default 2000, the sample with sheet numbers 1001...) put into the
//              watched folder at once -> all of them stored in "ostrel-cockpit-scans": scans per
//              second; then --singles scans (default 20) one at a time on that cockpit, each at a
//              random moment of the pass, written -> measurement message (median, p95). With
//              --count-requests the cockpit talks to its server through tools/node/fault-proxy.js
//              and the requests of the backlog are counted per scan (the proxy costs some time)
//
//   node bench/cockpit/cockpit-bench.mjs [--starts N] [--scans N] [--memory-scans N] [--poll]
//                                        [--backlog N] [--singles N] [--backlog-timeout S]
//                                        [--count-requests]
//                                        [--only start,latency,idle,memory,backlog]
// The program is $QX_COCKPIT_PROGRAM, else build/cockpit/qxcockpit. Prints one JSON object.
import fs from "node:fs";
import path from "node:path";
import { spawn } from "node:child_process";
import { startRealCockpit, connectPage, TOP } from "../../tests/ui/support/cockpit.mjs";

const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"), "utf8");
// The sample as the scan of sheet n (stored as "measurement_<n>").
const sheetScan = (n) => SAMPLE.replace(/^SheetNumber:\t12$/m, `SheetNumber:\t${n}`);

function args() {
  const o = { starts: 5, scans: 50, memoryScans: 1000, only: "", poll: false, backlog: 2000, singles: 20, backlogTimeout: 1800, countRequests: false };
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    if (a[i] === "--starts") o.starts = Number(a[++i]);
    else if (a[i] === "--scans") o.scans = Number(a[++i]);
    else if (a[i] === "--memory-scans") o.memoryScans = Number(a[++i]);
    else if (a[i] === "--only") o.only = a[++i];
    else if (a[i] === "--poll") o.poll = true;
    else if (a[i] === "--backlog") o.backlog = Number(a[++i]);
    else if (a[i] === "--singles") o.singles = Number(a[++i]);
    else if (a[i] === "--backlog-timeout") o.backlogTimeout = Number(a[++i]);
    else if (a[i] === "--count-requests") o.countRequests = true;
    else throw new Error(`unknown argument ${a[i]}`);
  }
  return o;
}

const name = (m) => m._commit || m._event || m._action;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};
const round = (x) => Math.round(x);

async function startUp(runs) {
  const total = [];
  const afterAddress = [];
  for (let i = 0; i < runs; i++) {
    const cockpit = await startRealCockpit();
    try {
      let first = null;
      let sentAt = 0;
      const page = await connectPage(cockpit, (_m, at) => {
        if (sentAt && first === null) first = at;
      });
      sentAt = performance.now();
      page.call("InitialLoad");
      while (first === null) await sleep(1);
      total.push(first - cockpit.spawnedAt);
      afterAddress.push(first - cockpit.addressAt);
      page.close();
    } finally {
      await cockpit.close();
    }
  }
  return {
    runs,
    spawn_to_first_message_ms: { median: round(quantile(total, 0.5)), max: round(Math.max(...total)) },
    address_to_first_message_ms: { median: round(quantile(afterAddress, 0.5)) },
  };
}

// Writes `count` scans one after another (the text of the i-th from `text(i)`, else the sample);
// answers the per-scan times.
async function scans(cockpit, count, { randomPhaseMs = 0, rssEvery = 0, text = () => SAMPLE } = {}) {
  let waiting = null;
  const page = await connectPage(cockpit, (m, at) => {
    if (!waiting) return;
    const n = name(m);
    if (n === "cockpit/LoadMeasurementFront" && !waiting.stored) waiting.stored = at;
    if (n === "cockpit/FlashNewData") waiting.done(at);
  });
  page.call("InitialLoad");
  await sleep(500);
  const stored = [];
  const done = [];
  const rss = [];
  for (let i = 1; i <= count; i++) {
    if (randomPhaseMs) await sleep(Math.random() * randomPhaseMs);
    const finished = new Promise((resolve) => (waiting = { stored: 0, done: resolve }));
    const file = path.join(cockpit.scans, `scan-${i}.svf`);
    fs.writeFileSync(file, text(i));
    const written = performance.now();
    const timeout = sleep(30000).then(() => 0);
    const at = await Promise.race([finished, timeout]);
    if (!at) throw new Error(`scan ${i}: no page message within 30 s; cockpit stderr: ${cockpit.stderr.slice(-2000)}`);
    stored.push(waiting.stored - written);
    done.push(at - written);
    waiting = null;
    if (rssEvery && (i % rssEvery === 0 || i === 1)) {
      const status = fs.readFileSync(`/proc/${cockpit.child.pid}/status`, "utf8");
      rss.push({ scans: i, rss_kib: Number(/VmRSS:\s+(\d+)/.exec(status)[1]) });
    }
  }
  page.close();
  return { stored, done, rss };
}

const spread = (xs) => ({ median: round(quantile(xs, 0.5)), p95: round(quantile(xs, 0.95)), max: round(Math.max(...xs)) });

const pollEnv = (poll) => (poll ? { QXCOCKPIT_POLL_FOLDERS: "1" } : {});

async function latency(count, poll) {
  const cockpit = await startRealCockpit({ pressSim: true, extraEnv: pollEnv(poll) });
  try {
    const r = await scans(cockpit, count, { randomPhaseMs: 3000 });
    return {
      scans: count,
      folders: poll ? "polled every 3000 ms" : "inotify, full pass every 3000 ms",
      written_to_measurement_message_ms: spread(r.stored),
      written_to_flash_message_ms: spread(r.done),
    };
  } finally {
    await cockpit.close();
  }
}

// CPU ticks (user + system) of a process, from /proc.
function cpuTicks(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[11]) + Number(fields[12]);
}

// The process whose command line holds `text` (the database server of a cockpit: its folder).
function pidWith(text) {
  for (const pid of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(text)) return Number(pid);
    } catch {
      // gone meanwhile
    }
  }
  return 0;
}

async function idle(poll) {
  const cockpit = await startRealCockpit({ extraEnv: pollEnv(poll) });
  try {
    await sleep(3000);
    const seconds = 30;
    const before = cpuTicks(cockpit.child.pid);
    await sleep(seconds * 1000);
    const ticks = cpuTicks(cockpit.child.pid) - before;
    return { seconds, cpu_percent_of_a_core: Math.round((ticks / 100 / seconds) * 10000) / 100 };
  } finally {
    await cockpit.close();
  }
}

async function memory(count) {
  const cockpit = await startRealCockpit({ pressSim: true, extraEnv: { QXCOCKPIT_TEST_SCAN_POLL_MS: "100" } });
  try {
    const r = await scans(cockpit, count, { rssEvery: 100 });
    return { scans: count, poll_ms: 100, rss: r.rss, median_scan_ms: round(quantile(r.done, 0.5)) };
  } finally {
    await cockpit.close();
  }
}

// How many of "measurement_<first>"..."measurement_<first+count-1>" are stored.
async function measurementsStored(cockpit, first, count) {
  const r = await cockpit.db("GET", `ostrel-cockpit-scans/_all_docs?startkey="measurement_"&endkey="measurement_\ufff0"`);
  if (r.status !== 200) return 0;
  let n = 0;
  for (const row of r.body.rows) {
    const sheet = Number(row.id.slice("measurement_".length));
    if (sheet >= first && sheet < first + count) n++;
  }
  return n;
}

// A backlog: `count` scans put into the watched folder at once (written beside it first, then
// renamed in, so each appears whole), timed until every one is stored; then `singles` scans one
// at a time on the same cockpit.
async function backlog(count, singles, timeoutSeconds, countRequests) {
  let proxy = null;
  // The program's environment is given to beforeStart: the proxy goes between it and the server.
  const beforeStart = async (env) => {
    if (!countRequests) return;
    proxy = await startProxy(env.QXCOCKPIT_COUCHDB_URL);
    env.QXCOCKPIT_COUCHDB_URL = proxy.url;
  };
  const cockpit = await startRealCockpit({ pressSim: true, beforeStart });
  try {
    const staging = path.join(cockpit.dir, "staging");
    fs.mkdirSync(staging);
    for (let i = 0; i < count; i++) fs.writeFileSync(path.join(staging, `scan-${1001 + i}.svf`), sheetScan(1001 + i));
    await sleep(1000);
    const serverPid = pidWith(path.join(cockpit.dir, "couchdb", "config.json"));
    const cpuBefore = cpuTicks(cockpit.child.pid);
    const serverBefore = serverPid ? cpuTicks(serverPid) : 0;
    const start = performance.now();
    for (let i = 0; i < count; i++) fs.renameSync(path.join(staging, `scan-${1001 + i}.svf`), path.join(cockpit.scans, `scan-${1001 + i}.svf`));
    const droppedMs = performance.now() - start;
    // Every 500 ms the database's document count (a small answer, so the asking costs the server
    // little beside the work measured: the job's few other documents count too); the
    // measurements themselves are looked up once that count is reached.
    const marks = {};
    let stored = 0;
    const deadline = start + timeoutSeconds * 1000;
    while (stored < count && performance.now() < deadline) {
      await sleep(500);
      const info = await cockpit.db("GET", "ostrel-cockpit-scans");
      const docs = info.status === 200 ? info.body.doc_count : 0;
      const at = performance.now() - start;
      if (docs > 0 && !marks.first) marks.first = at;
      if (docs >= count / 2 && !marks.half) marks.half = at;
      if (docs >= count) stored = await measurementsStored(cockpit, 1001, count);
    }
    if (stored < count) stored = await measurementsStored(cockpit, 1001, count);
    const seconds = (performance.now() - start) / 1000;
    const cpu = (cpuTicks(cockpit.child.pid) - cpuBefore) / 100;
    const serverCpu = serverPid ? (cpuTicks(serverPid) - serverBefore) / 100 : null;
    const result = {
      scans: count,
      stored,
      dropped_in_ms: round(droppedMs),
      seconds_to_all_stored: stored === count ? Math.round(seconds * 10) / 10 : null,
      scans_per_second: Math.round((stored / seconds) * 10) / 10,
      first_stored_ms: marks.first === undefined ? null : round(marks.first),
      half_stored_ms: marks.half === undefined ? null : round(marks.half),
      cockpit_cpu_seconds: Math.round(cpu * 10) / 10,
      server_cpu_seconds: serverCpu === null ? null : Math.round(serverCpu * 10) / 10,
    };
    if (stored < count) result.timed_out_after_s = timeoutSeconds;
    if (proxy) result.requests_per_scan = await requestsPerScan(proxy.url, stored);
    if (stored < count) return result; // still busy: single scans would wait behind the rest
    // The press-side answers to the backlog settle before single scans are timed.
    await sleep(5000);
    const first = 1001 + count;
    const r = await scans(cockpit, singles, { randomPhaseMs: 3000, text: (i) => sheetScan(first + i - 1) });
    result.single_scans_after = { scans: singles, written_to_measurement_message_ms: spread(r.stored), written_to_flash_message_ms: spread(r.done) };
    return result;
  } finally {
    await cockpit.close();
    if (proxy) proxy.child.kill("SIGTERM");
  }
}

// tools/node/fault-proxy.js before `target`, with no rules: it forwards and logs. Its input is a
// pipe, so it ends with this process.
function startProxy(target) {
  const child = spawn(process.execPath, [path.join(TOP, "tools/node/fault-proxy.js"), "--target", target], { stdio: ["pipe", "pipe", "ignore"] });
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /^fault-proxy: (\S+)\n/.exec(out);
      if (m) resolve({ child, url: m[1] });
    });
    child.once("exit", (code) => reject(new Error(`the fault proxy ended (${code})`)));
  });
}

// The proxy's log as requests per stored scan, by method, database and kind ("{doc}" for a
// document, the query left out), the most frequent first.
async function requestsPerScan(proxyUrl, scans) {
  const log = await (await fetch(`${proxyUrl}_fault-proxy/log`)).json();
  const kinds = new Map();
  for (const { method, path: p } of log) {
    const parts = p.split("?")[0].split("/").filter(Boolean);
    const kind = parts.length < 2 || parts[1].startsWith("_") ? parts.join("/") : `${parts[0]}/{doc}${parts.length > 2 ? "/" + parts.slice(2).join("/") : ""}`;
    const key = `${method} /${kind}`;
    kinds.set(key, (kinds.get(key) || 0) + 1);
  }
  const per = (n) => Math.round((n / Math.max(1, scans)) * 100) / 100;
  const sorted = [...kinds].sort((a, b) => b[1] - a[1]);
  return { all: per(log.length), ...Object.fromEntries(sorted.slice(0, 15).map(([k, n]) => [k, per(n)])) };
}

const o = args();
const parts = o.only ? o.only.split(",") : ["start", "latency", "idle", "memory", "backlog"];
const part = (p) => parts.includes(p);
const result = { program: process.env.QX_COCKPIT_PROGRAM || "build/cockpit/qxcockpit" };
if (part("start")) result.start_up = await startUp(o.starts);
if (part("latency")) result.scan_latency = await latency(o.scans, o.poll);
if (part("idle")) result.idle = await idle(o.poll);
if (part("memory")) result.memory = await memory(o.memoryScans);
if (part("backlog")) result.backlog = await backlog(o.backlog, o.singles, o.backlogTimeout, o.countRequests);
console.log(JSON.stringify(result, null, 2));
