#!/usr/bin/env node
// The shop overview, end to end (tools/node/shop.js: a central pouchdb-server and one per press,
// each press's server behind the scripted replicator that runs Apache CouchDB 3's replication
// documents; the central server prepared by `qxcockpit setup-database --central`):
//
//   latency  two presses with their headless cockpits publishing, `qxcockpit overview` reading the
//            central server: --scans scans on one press, one every 3 s; per scan the time from
//            its measurement stored on the press's server to the overview's page message
//            (overview/SetTiles) showing its sheet: median, p95 (goal p95 < 5 s)
//   load     the central server's requests per press and minute while the press scans once a
//            minute, for --minutes minutes: counted by a proxy in front of the central server,
//            by the press id in the path (the rest, "_session" of the heartbeats and the shop's
//            list, counted apart)
//   memory   the overview program's VmRSS with --presses presses (default 20) of 500 sheets,
//            their documents written straight into the central server: 5 s after its start and
//            after each press's status changed twice (goal < 40 MB)
//
//   node bench/cockpit/overview-bench.mjs [--scans 20] [--minutes 3] [--presses 20]
//                                         [--only latency,load,memory]
// The program is $QX_COCKPIT_PROGRAM, else build/cockpit/qxcockpit. Prints one JSON object.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { startRealCockpit, eventually, COCKPIT_PROGRAM, TOP } from "../../tests/ui/support/cockpit.mjs";
import { scanText, readEnvFile, runProgram, startOverview } from "../../tests/ui/support/shop-overview.mjs";

const require = createRequire(path.join(TOP, "tools/node/package.json"));
const { startShop } = require("./shop.js");
const couch = require("./couchdb-server.js");

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : fallback;
};
const scans = Number(option("scans", 20));
const minutes = Number(option("minutes", 3));
const presses = Number(option("presses", 20));
const only = option("only", "latency,load,memory").split(",");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
};
const round = (v) => Math.round(v * 10) / 10;

function startProxy(target) {
  const child = spawn(process.execPath, [path.join(TOP, "tools/node/fault-proxy.js"), "--target", target], { stdio: ["pipe", "pipe", "inherit"] });
  return new Promise((resolve) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /fault-proxy: (http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
      if (m) resolve({ child, url: m[1] });
    });
  });
}

// A shop of `ids` presses with cockpits publishing through a counting proxy in front of the
// central server, and the overview.
async function publishingShop(ids, heartbeat) {
  const shop = await startShop({ presses: ids });
  const proxy = await startProxy(shop.central.url);
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "qx-overview-bench-"));
  const env = { ...process.env, HOME: out, XDG_CONFIG_HOME: path.join(out, "config"), XDG_RUNTIME_DIR: path.join(out, "run"), QXCOCKPIT_CENTRAL_URL: proxy.url };
  const setup = await runProgram(["setup-database", "--central", "--admin", shop.central.account.user, ...ids.flatMap((id) => ["--press", id]), "--out", out],
    { ...env, QXCOCKPIT_COUCHDB_ADMIN_PASSWORD: shop.central.account.password });
  if (setup.code !== 0) throw new Error(`setup-database --central: ${setup.stdout}${setup.stderr}`);
  const cockpits = {};
  for (const id of ids) {
    const account = readEnvFile(path.join(out, `qxcockpit-central-press-${id}.env`));
    cockpits[id] = await startRealCockpit({
      pressSim: true,
      server: { url: shop.press(id).url, ...shop.press(id).account },
      config: { press_id: id, central_url: proxy.url },
      extraEnv: { QXCOCKPIT_CENTRAL_USER: account.QXCOCKPIT_CENTRAL_USER, QXCOCKPIT_CENTRAL_PASSWORD: account.QXCOCKPIT_CENTRAL_PASSWORD, QXCOCKPIT_CENTRAL_HEARTBEAT: String(heartbeat) },
    });
  }
  const reader = readEnvFile(path.join(out, "qxcockpit-central-overview.env"));
  const overview = await startOverview({ ...env, QXCOCKPIT_CENTRAL_USER: reader.QXCOCKPIT_CENTRAL_USER, QXCOCKPIT_CENTRAL_PASSWORD: reader.QXCOCKPIT_CENTRAL_PASSWORD });
  const log = async () => JSON.parse((await couch.request(proxy.url + "_fault-proxy/log")).body);
  const clearLog = () => couch.request(proxy.url + "_fault-proxy/log", { method: "DELETE" });
  return {
    shop, cockpits, overview, log, clearLog,
    async close() {
      await overview.close();
      for (const c of Object.values(cockpits)) await c.close();
      proxy.child.kill("SIGTERM");
      await shop.close();
      fs.rmSync(out, { recursive: true, force: true });
    },
  };
}

// When the press's server holds the sheet's measurement in its live database.
async function storedAt(press, sheet) {
  for (;;) {
    const r = await couch.request(`${press.url}ostrel-cockpit-scans/_all_docs?keys=${encodeURIComponent(JSON.stringify([`measurement_${sheet}`]))}`, press.account);
    if (r.status === 200 && JSON.parse(r.body).rows.some((row) => row.value && !row.value.deleted)) return performance.now();
    await sleep(20);
  }
}

async function latency() {
  const s = await publishingShop(["p1", "p2"], 60);
  try {
    const press = s.shop.press("p1");
    const results = [];
    for (let i = 0; i < scans; i++) {
      const sheet = 100 + i;
      const shown = new Promise((resolve) => {
        const l = (m, at) => {
          if (m.presses?.find((p) => p.press === "p1")?.sides?.front?.sheet === sheet) {
            s.overview.listeners.splice(s.overview.listeners.indexOf(l), 1);
            resolve(at);
          }
        };
        s.overview.listeners.push(l);
      });
      const written = performance.now();
      fs.writeFileSync(path.join(s.cockpits.p1.scans, `sheet_${sheet}.svf`), scanText(sheet));
      const stored = await storedAt(press, sheet);
      const at = await Promise.race([shown, sleep(30000).then(() => NaN)]);
      results.push({ stored: at - stored, written: at - written });
      await sleep(3000);
    }
    const stored = results.map((r) => r.stored).filter(Number.isFinite);
    const written = results.map((r) => r.written).filter(Number.isFinite);
    return {
      scans, missed: results.length - stored.length,
      stored_to_tile_ms: { median: round(quantile(stored, 0.5)), p95: round(quantile(stored, 0.95)) },
      file_to_tile_ms: { median: round(quantile(written, 0.5)), p95: round(quantile(written, 0.95)) },
    };
  } finally {
    await s.close();
  }
}

async function load() {
  const s = await publishingShop(["p1", "p2"], 60);
  try {
    await sleep(5000); // the start's rounds done
    await s.clearLog();
    for (let m = 0; m < minutes; m++) {
      fs.writeFileSync(path.join(s.cockpits.p1.scans, `sheet_${200 + m}.svf`), scanText(200 + m));
      fs.writeFileSync(path.join(s.cockpits.p2.scans, `sheet_${200 + m}.svf`), scanText(200 + m));
      await sleep(60000);
    }
    const entries = await s.log();
    const byPress = { p1: {}, p2: {}, other: {} };
    for (const e of entries) {
      const pathOnly = e.path.split("?")[0];
      const owner = /(?:ostrel-(?:jobs|press)-|ostrel-job-)(p1|p2)\b/.exec(pathOnly)?.[1] ?? "other";
      const key = `${e.method} ${pathOnly.replace(/ostrel-job-[a-z0-9-]+/, "<archive>").replace(/\/(measurement|_local)[^/]*$/, "/…")}`;
      byPress[owner][key] = (byPress[owner][key] || 0) + 1;
    }
    const perMinute = (counts) => round(Object.values(counts).reduce((a, b) => a + b, 0) / minutes);
    return {
      minutes,
      per_press_per_minute: { p1: perMinute(byPress.p1), p2: perMinute(byPress.p2), unattributed: perMinute(byPress.other) },
      p1_requests: byPress.p1,
      unattributed_requests: byPress.other,
    };
  } finally {
    await s.close();
  }
}

// `count` presses of 500 sheets written straight into a central server.
async function memory() {
  const shop = await startShop({ presses: [] });
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "qx-overview-bench-"));
  const env = { ...process.env, HOME: out, XDG_CONFIG_HOME: path.join(out, "config"), XDG_RUNTIME_DIR: path.join(out, "run"), QXCOCKPIT_CENTRAL_URL: shop.central.url };
  const ids = Array.from({ length: presses }, (_, i) => `press-${String(i + 1).padStart(2, "0")}`);
  const setup = await runProgram(["setup-database", "--central", "--admin", shop.central.account.user, ...ids.flatMap((id) => ["--press", id]), "--out", out],
    { ...env, QXCOCKPIT_COUCHDB_ADMIN_PASSWORD: shop.central.account.password });
  if (setup.code !== 0) throw new Error(`setup-database --central: ${setup.stdout}${setup.stderr}`);
  const admin = shop.central.account;
  const put = async (db, doc) => {
    const r = await couch.request(`${shop.central.url}${db}/${encodeURIComponent(doc._id)}`, { method: "PUT", body: JSON.stringify(doc), ...admin });
    if (r.status >= 300) throw new Error(`${db}/${doc._id}: ${r.status} ${r.body}`);
    return JSON.parse(r.body).rev;
  };
  const now = () => new Date().toISOString().replace(/\.\d+Z$/, "Z");
  const inks = ["Black", "Cyan", "Magenta", "Yellow", "PANTONE 485 C"].map((ink, i) => ({ ink, de_max: 1 + i * 0.6, de_mean: 0.5 + i * 0.3, within_share: 0.9, sheets: 500 }));
  const statusRevs = {};
  const status = (id, text) => ({ _id: "qxcockpit-status", type: "qxcockpit-status", press_id: id, installation: "0".repeat(31) + "1", time: now(), job: `ostrel-job-${id}-20261214-060000-catalogue-1a2b`, loop_status: { front: text, back: "", time: now() }, replications: [], publishing: "" });
  for (const id of ids) {
    const archive = `ostrel-job-${id}-20261214-060000-catalogue-1a2b`;
    await put(`ostrel-jobs-${id}`, { _id: archive, type: "job", database: archive, press_id: id, name: `Catalogue ${id}`, state: "running", started: now(), sheets: { front: 500, back: 500 }, latest: { front: { number: 500, time: now() }, back: { number: 500, time: now() } }, summary: { front: inks, back: inks }, verdict: { front: "close", back: "within" } });
    statusRevs[id] = await put(`ostrel-press-${id}`, status(id, "KeysUpdated_Upper"));
  }
  const reader = readEnvFile(path.join(out, "qxcockpit-central-overview.env"));
  const overview = await startOverview({ ...env, QXCOCKPIT_CENTRAL_USER: reader.QXCOCKPIT_CENTRAL_USER, QXCOCKPIT_CENTRAL_PASSWORD: reader.QXCOCKPIT_CENTRAL_PASSWORD });
  try {
    await eventually(() => overview.tiles?.presses?.length === presses, { timeout: 60000, what: "every press's tile" });
    await sleep(5000);
    const atRest = overview.rss();
    for (const round2 of [1, 2]) {
      for (const id of ids) statusRevs[id] = await put(`ostrel-press-${id}`, { ...status(id, round2 === 1 ? "ValidScanData" : "KeysUpdated_Upper"), _rev: statusRevs[id] });
    }
    await sleep(3000);
    return { presses, feeds_per_press: 2, rss_mb_at_rest: round(atRest), rss_mb_after_updates: round(overview.rss()), threads: fs.readdirSync(`/proc/${overview.child.pid}/task`).length };
  } finally {
    await overview.close();
    await shop.close();
    fs.rmSync(out, { recursive: true, force: true });
  }
}

const result = { program: COCKPIT_PROGRAM };
if (only.includes("latency")) result.latency = await latency();
if (only.includes("memory")) result.memory = await memory();
if (only.includes("load")) result.load = await load();
console.log(JSON.stringify(result, null, 2));
