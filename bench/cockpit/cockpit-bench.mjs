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
//
//   node bench/cockpit/cockpit-bench.mjs [--starts N] [--scans N] [--memory-scans N] [--poll]
//                                        [--only start|latency|idle|memory]
// The program is $QX_COCKPIT_PROGRAM, else build/cockpit/qxcockpit. Prints one JSON object.
import fs from "node:fs";
import path from "node:path";
import { startRealCockpit, connectPage, TOP } from "../../tests/ui/support/cockpit.mjs";

const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"));

function args() {
  const o = { starts: 5, scans: 50, memoryScans: 1000, only: "", poll: false };
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    if (a[i] === "--starts") o.starts = Number(a[++i]);
    else if (a[i] === "--scans") o.scans = Number(a[++i]);
    else if (a[i] === "--memory-scans") o.memoryScans = Number(a[++i]);
    else if (a[i] === "--only") o.only = a[++i];
    else if (a[i] === "--poll") o.poll = true;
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

// Writes `count` scans one after another; answers the per-scan times.
async function scans(cockpit, count, { randomPhaseMs = 0, rssEvery = 0 } = {}) {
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
    fs.writeFileSync(file, SAMPLE);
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

const pollEnv = (poll) => (poll ? { QXCOCKPIT_POLL_FOLDERS: "1" } : {});

async function latency(count, poll) {
  const cockpit = await startRealCockpit({ pressSim: true, extraEnv: pollEnv(poll) });
  try {
    const r = await scans(cockpit, count, { randomPhaseMs: 3000 });
    return {
      scans: count,
      folders: poll ? "polled every 3000 ms" : "inotify, full pass every 3000 ms",
      written_to_measurement_message_ms: { median: round(quantile(r.stored, 0.5)), p95: round(quantile(r.stored, 0.95)), max: round(Math.max(...r.stored)) },
      written_to_flash_message_ms: { median: round(quantile(r.done, 0.5)), p95: round(quantile(r.done, 0.95)), max: round(Math.max(...r.done)) },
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

const o = args();
const result = { program: process.env.QX_COCKPIT_PROGRAM || "build/cockpit/qxcockpit" };
if (!o.only || o.only === "start") result.start_up = await startUp(o.starts);
if (!o.only || o.only === "latency") result.scan_latency = await latency(o.scans, o.poll);
if (!o.only || o.only === "idle") result.idle = await idle(o.poll);
if (!o.only || o.only === "memory") result.memory = await memory(o.memoryScans);
console.log(JSON.stringify(result, null, 2));
