#!/usr/bin/env node
// Figures of the job archive on the headless cockpit, with a database server of its own
// (pouchdb-server in memory), the sample press (28 keys), the press-side simulator and a page
// client on the bridge's WebSocket. Scans are the sample with spectra, sheet numbers 1001, ...
//
//   reset    a job of --sheets scans (default 500) stored the normal way (dropped into the
//            watched folder, polled every 100 ms through the test hook QXCOCKPIT_TEST_SCAN_POLL_MS)
//            and all of them in its archive; then "SentToPress" (the press document names a new
//            job, then the command is written) -> the live database holds the new job's status
//            with the new name and its "_local/qxcockpit-archive" names a new archive; also ->
//            the page's "cockpit/LoadStatus" with the new name. --resets times (the job refilled
//            before each), then as many resets of an empty job (no scan since the last reset)
//   lag      --scans-for-lag scans (default 50) one at a time: each measurement revision seen in
//            "ostrel-cockpit-scans" -> the same revision seen in the job's archive (both followed
//            by long polls on their _changes); p50, p95
//   trend    LoadArchivedTrend of an archived --sheets job -> "cockpit/LoadArchivedTrend" (the
//            first open and a second one)
//   jobs     LoadJobs -> "cockpit/LoadJobs" with --jobs index documents (default 1000) in
//            "ostrel-jobs": with a small database for each, and again once those databases are
//            gone (the first call marks every job "missing", the later ones only read)
//   memory   VmRSS of the cockpit at the start, after each job filled and each reset (runs with
//            reset); --one-by-one fills the jobs a scan at a time (each once the one before is
//            stored) instead of all at once
//
//   node bench/cockpit/archive-bench.mjs [--sheets 500] [--resets 3] [--scans-for-lag 50]
//                                        [--jobs 1000] [--one-by-one]
//                                        [--only reset,lag,trend,jobs,memory]
// The program is $QX_COCKPIT_PROGRAM, else build/cockpit/qxcockpit. Prints one JSON object.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { startRealCockpit, connectPage, TOP } from "../../tests/ui/support/cockpit.mjs";
import { jobDoc } from "../../tests/ui/support/fixtures.mjs";
import { LIVE, archivePointer, currentRevisions, followChanges, missingRevisions, serverOf, sleep } from "./job-revisions.mjs";

const require = createRequire(import.meta.url);
const { stamp } = require("../../tools/press-sim/press-sim.js");
const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"), "utf8");
const sheetScan = (n) => SAMPLE.replace(/^SheetNumber:\t12$/m, `SheetNumber:\t${n}`);

function args() {
  const o = { sheets: 500, resets: 3, lagScans: 50, jobs: 1000, only: "", oneByOne: false };
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    if (a[i] === "--sheets") o.sheets = Number(a[++i]);
    else if (a[i] === "--resets") o.resets = Number(a[++i]);
    else if (a[i] === "--scans-for-lag") o.lagScans = Number(a[++i]);
    else if (a[i] === "--jobs") o.jobs = Number(a[++i]);
    else if (a[i] === "--only") o.only = a[++i];
    else if (a[i] === "--one-by-one") o.oneByOne = true;
    else throw new Error(`unknown argument ${a[i]}`);
  }
  return o;
}

const name = (m) => m._commit || m._event || m._action;
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};
const round = (x) => Math.round(x);
const spread = (xs) => ({ n: xs.length, median: round(quantile(xs, 0.5)), p95: round(quantile(xs, 0.95)), max: round(Math.max(...xs)) });
const rssKib = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
const log = (line) => process.stderr.write(`${new Date().toISOString().slice(11, 19)} ${line}\n`);

async function until(what, fn, timeoutMs, everyMs = 250) {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (performance.now() > deadline) throw new Error(`${what}: not within ${timeoutMs / 1000} s`);
    await sleep(everyMs);
  }
}

let nextSheet = 1001;
// `count` scans put into the watched folder at once (each written beside it, then renamed in;
// with `oneByOne` each once the one before is stored), then waited for until the live database
// holds every one of them and the archive holds every document of the live database, revision
// for revision. Answers the archive.
async function fillJob(cockpit, count, oneByOne = false) {
  const first = nextSheet;
  nextSheet += count;
  const staging = path.join(cockpit.dir, "staging");
  fs.mkdirSync(staging, { recursive: true });
  for (let n = first; n < first + count; n++) fs.writeFileSync(path.join(staging, `scan-${n}.svf`), sheetScan(n));
  const started = performance.now();
  for (let n = first; n < first + count; n++) {
    fs.renameSync(path.join(staging, `scan-${n}.svf`), path.join(cockpit.scans, `scan-${n}.svf`));
    if (oneByOne) await until(`measurement_${n}`, async () => (await cockpit.db("GET", `${LIVE}/measurement_${n}?revs=false`)).status === 200, 30000, 20);
  }
  await until(`${count} scans stored`, async () => {
    const r = await cockpit.db("GET", `${LIVE}/_all_docs?startkey="measurement_${first}"&endkey="measurement_${first + count - 1}"`);
    return r.status === 200 && r.body.rows.length >= count;
  }, count * 1000 + 60000, 1000);
  const storedS = (performance.now() - started) / 1000;
  // The press-side answers and the last round settle; then the archive catches up.
  const archive = await archivePointer(cockpit.db);
  await until(`the archive ${archive} holding the job`, async () => {
    const revs = await currentRevisions(cockpit.db, LIVE);
    const missing = await missingRevisions(cockpit.db, archive, revs);
    return [...missing.values()].every((m) => m.length === 0) && revs.size >= count;
  }, 120000, 500);
  log(`job filled: ${count} scans stored in ${storedS.toFixed(1)} s, archived in ${((performance.now() - started) / 1000).toFixed(1)} s (${archive})`);
  return archive;
}

// "SentToPress" as the presetting program sends it: the press document names the new job, then
// the command is written. Timed from the command written until the live database holds the new
// job's status and names a new archive (polled every 20 ms), and until the page hears of it.
async function reset(cockpit, pageStatus) {
  const before = await archivePointer(cockpit.db);
  const job = `Bench job ${stamp()}`;
  const press = await cockpit.db("GET", "ostrel-central/press-halden");
  press.body.currentjob_name = job;
  press.body.timestamp = stamp().slice(0, 19);
  const saved = await cockpit.db("PUT", "ostrel-central/press-halden", press.body);
  if (saved.status >= 300) throw new Error(`press-halden: ${saved.status}`);
  pageStatus.waitFor = job;
  pageStatus.at = 0;
  const id = `QXCockpit_${stamp()}_SentToPress`;
  const written = await cockpit.db("PUT", `ostrel-commands/${encodeURIComponent(id)}`, {});
  const at = performance.now();
  if (written.status >= 300) throw new Error(`${id}: ${written.status}`);
  const archive = await until("the new job", async () => {
    const status = await cockpit.db("GET", `${LIVE}/status`).catch(() => ({ status: 0 }));
    if (status.status !== 200 || status.body.name !== job) return "";
    const now = await archivePointer(cockpit.db);
    return now && now !== before ? now : "";
  }, 30000, 20);
  const dbMs = performance.now() - at;
  await until("the page's status", async () => pageStatus.at, 10000, 20);
  return { dbMs, pageMs: pageStatus.at - at, archive, previous: before };
}

async function resets(o, result) {
  const cockpit = await startRealCockpit({ pressSim: true, extraEnv: { QXCOCKPIT_TEST_SCAN_POLL_MS: "100" } });
  try {
    const pageStatus = { waitFor: null, at: 0 };
    const page = await connectPage(cockpit, (m, at) => {
      if (name(m) === "cockpit/LoadStatus" && pageStatus.waitFor && m.name === pageStatus.waitFor && !pageStatus.at) pageStatus.at = at;
    });
    page.call("InitialLoad");
    await sleep(1000);
    const full = { db: [], page: [] };
    const empty = { db: [], page: [] };
    let archived = null;
    const rss = [{ at: "start", kib: rssKib(cockpit.child.pid) }];
    for (let i = 0; i < o.resets; i++) {
      const archive = await fillJob(cockpit, o.sheets, o.oneByOne);
      rss.push({ at: `job ${i + 1} filled`, kib: rssKib(cockpit.child.pid) });
      const r = await reset(cockpit, pageStatus);
      if (r.previous !== archive) throw new Error(`the reset ended ${r.previous}, not ${archive}`);
      full.db.push(r.dbMs);
      full.page.push(r.pageMs);
      archived = archive;
      log(`reset of a ${o.sheets}-sheet job: ${round(r.dbMs)} ms (page ${round(r.pageMs)} ms) -> ${r.archive}`);
      await sleep(2000);
      rss.push({ at: `reset ${i + 1}`, kib: rssKib(cockpit.child.pid) });
    }
    for (let i = 0; i < Math.max(3, o.resets); i++) {
      await sleep(2000);
      const r = await reset(cockpit, pageStatus);
      empty.db.push(r.dbMs);
      empty.page.push(r.pageMs);
      log(`reset of an empty job: ${round(r.dbMs)} ms (page ${round(r.pageMs)} ms)`);
    }
    // The archived job ended with its documents: the index says so.
    const index = archived ? (await cockpit.db("GET", `ostrel-jobs/${archived}`)).body : null;
    result.reset = {
      sheets: o.sheets,
      full_job: { resets: o.resets, command_to_new_job_in_database_ms: spread(full.db), command_to_page_status_ms: spread(full.page) },
      empty_job: { resets: empty.db.length, command_to_new_job_in_database_ms: spread(empty.db), command_to_page_status_ms: spread(empty.page) },
      last_archived: index && { id: archived, state: index.state, documents: index.documents, sheets: index.sheets },
    };
    if (o.parts.includes("memory")) {
      await sleep(3000);
      rss.push({ at: "end", kib: rssKib(cockpit.child.pid) });
      result.memory = { after: `${o.resets} jobs of ${o.sheets} scans, ${o.resets + empty.db.length} resets`, rss_kib: rss.at(-1).kib, trail: rss };
    }
    if (o.parts.includes("trend") && archived) result.trend = await trend(cockpit, archived, o.sheets);
    page.close();
  } finally {
    await cockpit.close();
  }
}

// LoadArchivedTrend of an archived job -> its commit, twice.
async function trend(cockpit, archive, sheets) {
  let answer = null;
  const page = await connectPage(cockpit, (m, at) => {
    if (name(m) === "cockpit/LoadArchivedTrend" && answer && !answer.at) Object.assign(answer, { at, rows: (m.rows || []).length, error: m.error });
  });
  const times = [];
  let rows = 0;
  for (let i = 0; i < 2; i++) {
    answer = { at: 0 };
    const sent = performance.now();
    page.call("LoadArchivedTrend", archive);
    await until("cockpit/LoadArchivedTrend", async () => answer.at, 30000, 2);
    if (answer.error) throw new Error(`LoadArchivedTrend: ${answer.error}`);
    times.push(round(answer.at - sent));
    rows = answer.rows;
    await sleep(500);
  }
  page.close();
  return { archive, sheets, rows, first_open_ms: times[0], second_open_ms: times[1] };
}

// Each scan's measurement seen in the live database -> the same revision seen in the archive.
async function lag(o, result) {
  const cockpit = await startRealCockpit({ pressSim: true });
  try {
    const server = serverOf(cockpit.env);
    // The first scan begins the job (a live database without an OK sheet is started anew, with
    // a new archive): it is stored before the figures begin.
    const archive = await fillJob(cockpit, 1);
    const live = new Map();
    const archived = new Map();
    const liveFeed = followChanges(server, LIVE, (id, rev, at) => {
      if (id.startsWith("measurement_") && !live.has(`${id} ${rev}`)) live.set(`${id} ${rev}`, at);
    });
    const archiveFeed = followChanges(server, archive, (id, rev, at) => {
      if (id.startsWith("measurement_") && !archived.has(`${id} ${rev}`)) archived.set(`${id} ${rev}`, at);
    });
    await sleep(1000);
    for (let i = 0; i < o.lagScans; i++) {
      const n = nextSheet++;
      const tmp = path.join(cockpit.dir, `scan-${n}.tmp`);
      fs.writeFileSync(tmp, sheetScan(n));
      fs.renameSync(tmp, path.join(cockpit.scans, `scan-${n}.svf`));
      await until(`measurement_${n} stored`, async () => [...live.keys()].some((k) => k.startsWith(`measurement_${n} `)), 30000, 20);
      await sleep(Math.random() * 1000);
    }
    await until("every measurement archived", async () => [...live.keys()].every((k) => archived.has(k)), 30000, 100).catch(async (e) => {
      throw new Error(`${e.message}: the live database names ${await archivePointer(cockpit.db)}, followed ${archive}; ${live.size} seen live, ${archived.size} archived`);
    });
    await liveFeed.stop();
    await archiveFeed.stop();
    const lags = [...live].map(([k, at]) => archived.get(k) - at);
    result.archive_lag = { archive, scans: o.lagScans, revisions: lags.length, stored_to_archived_ms: { p50: round(quantile(lags, 0.5)), p95: round(quantile(lags, 0.95)), max: round(Math.max(...lags)) } };
  } finally {
    await cockpit.close();
  }
}

// LoadJobs -> its commit, `runs` times.
async function loadJobs(cockpit, runs) {
  let answer = null;
  const page = await connectPage(cockpit, (m, at) => {
    if (name(m) === "cockpit/LoadJobs" && answer && !answer.at) Object.assign(answer, { at, jobs: (m.jobs || []).length, missing: (m.jobs || []).filter((j) => j.state === "missing").length, error: m.error });
  });
  const times = [];
  let last = null;
  for (let i = 0; i < runs; i++) {
    answer = { at: 0 };
    const sent = performance.now();
    page.call("LoadJobs");
    await until("cockpit/LoadJobs", async () => answer.at, 120000, 2);
    if (answer.error) throw new Error(`LoadJobs: ${answer.error}`);
    times.push(answer.at - sent);
    last = answer;
    await sleep(200);
  }
  page.close();
  return { times, jobs: last.jobs, missing: last.missing };
}

async function jobs(o, result) {
  const cockpit = await startRealCockpit();
  try {
    await until("ostrel-jobs", async () => (await cockpit.db("GET", "ostrel-jobs")).status === 200, 20000);
    const docs = [];
    for (let n = 1; n <= o.jobs; n++) docs.push(jobDoc(n));
    const started = performance.now();
    for (const d of docs) {
      const r = await cockpit.db("PUT", d._id);
      if (r.status !== 201 && r.status !== 412) throw new Error(`${d._id}: ${r.status}`);
    }
    for (let i = 0; i < docs.length; i += 250) {
      const r = await cockpit.db("POST", "ostrel-jobs/_bulk_docs", { docs: docs.slice(i, i + 250) });
      if (r.status !== 201) throw new Error(`ostrel-jobs/_bulk_docs: ${r.status}`);
    }
    log(`${o.jobs} jobs and their databases written in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    const kept = await loadJobs(cockpit, 7);
    for (const d of docs) await cockpit.db("DELETE", d._id);
    const gone = await loadJobs(cockpit, 5);
    result.jobs_list = {
      jobs: kept.jobs,
      with_databases: { load_jobs_to_commit_ms: spread(kept.times) },
      databases_gone: { jobs_marked_missing: gone.missing, first_call_ms: round(gone.times[0]), later_calls_ms: spread(gone.times.slice(1)) },
      note: "the page's drawing of such a list: bench/ui/jobs-view.mjs",
    };
  } finally {
    await cockpit.close();
  }
}

const o = args();
o.parts = o.only ? o.only.split(",") : ["reset", "lag", "trend", "jobs", "memory"];
const result = { program: process.env.QX_COCKPIT_PROGRAM || "build/cockpit/qxcockpit" };
if (o.parts.some((p) => ["reset", "trend", "memory"].includes(p))) {
  if (!o.parts.includes("reset")) o.resets = Math.max(1, Math.min(o.resets, 1));
  await resets(o, result);
  if (!o.parts.includes("reset")) delete result.reset;
}
if (o.parts.includes("lag")) await lag(o, result);
if (o.parts.includes("jobs")) await jobs(o, result);
console.log(JSON.stringify(result, null, 2));
