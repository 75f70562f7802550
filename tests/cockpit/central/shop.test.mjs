// A shop of two presses and a central server, end to end: three pouchdb-servers on loopback
// (tools/node/shop.js; each press's server behind the scripted replicator that runs Apache
// CouchDB 3's replication documents), the central server prepared by `setup-database --central`,
// two headless cockpits with the press-side simulator publishing through their servers'
// `_replicator`, and `qxcockpit overview` reading the central server with the reading account.
// Scans on both presses reach the overview; the replication documents are written once and
// survive a restart of the cockpit and a new job; a press whose server stops turns stale and
// recovers; scans stored while the central server is away arrive there once; the overview's page
// draws the tiles in Chromium at a wall screen's size and a laptop's; no document the reading
// account can read holds a password.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { startRealCockpit, connectPage, eventually, TOP } from "../../ui/support/cockpit.mjs";
import { scanText, readEnvFile, runProgram as run, startOverview } from "../../ui/support/shop-overview.mjs";
import { launch } from "../../ui/support/browser.mjs";

const require = createRequire(path.join(TOP, "tools/node/package.json"));
const { startShop } = require("./shop.js");
const couch = require("./couchdb-server.js");

async function get(url, account) {
  const r = await couch.request(url, account ? { user: account.user, password: account.password } : {});
  return { status: r.status, body: r.body ? JSON.parse(r.body) : null };
}

test("two presses publish to the central server and the overview shows them", { timeout: 280000 }, async (t) => {
  const shop = await startShop({ presses: ["p1", "p2"] });
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "qx-shop-setup-"));
  const cockpits = {};
  let overview;
  let browser;
  t.after(async () => {
    if (browser) await browser.close();
    if (overview) await overview.close();
    for (const c of Object.values(cockpits)) await c.close();
    await shop.close();
    fs.rmSync(out, { recursive: true, force: true });
  });

  // The central server readied: a publishing account per press, one for reading.
  const setup = await run(["setup-database", "--central", "--admin", shop.central.account.user, "--press", "p1", "--press", "p2", "--out", out], {
    ...process.env,
    HOME: out,
    XDG_CONFIG_HOME: path.join(out, "config"),
    QXCOCKPIT_CENTRAL_URL: shop.central.url,
    QXCOCKPIT_COUCHDB_ADMIN_PASSWORD: shop.central.account.password,
  });
  assert.equal(setup.code, 0, setup.stdout + setup.stderr);
  const accounts = {
    p1: readEnvFile(path.join(out, "qxcockpit-central-press-p1.env")),
    p2: readEnvFile(path.join(out, "qxcockpit-central-press-p2.env")),
    reader: readEnvFile(path.join(out, "qxcockpit-central-overview.env")),
  };
  const passwords = [accounts.p1, accounts.p2, accounts.reader].map((a) => a.QXCOCKPIT_CENTRAL_PASSWORD)
    .concat(shop.presses.map((p) => p.account.password));
  for (const password of passwords) assert.ok(password && password.length >= 16);

  const startCockpit = (press) => startRealCockpit({
    pressSim: true,
    server: { url: shop.press(press).url, ...shop.press(press).account },
    config: { press_id: press, central_url: shop.central.url },
    extraEnv: {
      QXCOCKPIT_CENTRAL_USER: accounts[press].QXCOCKPIT_CENTRAL_USER,
      QXCOCKPIT_CENTRAL_PASSWORD: accounts[press].QXCOCKPIT_CENTRAL_PASSWORD,
      QXCOCKPIT_CENTRAL_HEARTBEAT: "1",
    },
  });
  cockpits.p1 = await startCockpit("p1");
  cockpits.p2 = await startCockpit("p2");
  fs.mkdirSync(path.join(out, "run"), { mode: 0o700 });
  overview = await startOverview({
    ...process.env,
    HOME: out,
    XDG_CONFIG_HOME: path.join(out, "config"),
    XDG_RUNTIME_DIR: path.join(out, "run"),
    QXCOCKPIT_CENTRAL_URL: shop.central.url,
    QXCOCKPIT_CENTRAL_USER: accounts.reader.QXCOCKPIT_CENTRAL_USER,
    QXCOCKPIT_CENTRAL_PASSWORD: accounts.reader.QXCOCKPIT_CENTRAL_PASSWORD,
    QXCOCKPIT_OVERVIEW_STALE_AFTER: "5",
  });

  // Scans on both presses reach the overview through the central server.
  fs.writeFileSync(path.join(cockpits.p1.scans, "sheet_12.svf"), scanText(12));
  fs.writeFileSync(path.join(cockpits.p2.scans, "sheet_30.svf"), scanText(30));
  await eventually(() => overview.tile("p1")?.sides?.front?.sheet === 12 && overview.tile("p2")?.sides?.front?.sheet === 30 &&
    overview.tile("p1").job?.name === "J16-0815 Catalogue",
    { timeout: 60000, what: () => `both presses' sheets in the overview: ${JSON.stringify(overview.tiles)}\n${overview.stderr}\np1: ${cockpits.p1.stderr}\n${shop.press("p1").peerLog()}` });
  const p1 = overview.tile("p1");
  assert.equal(p1.press_id, "p1");
  assert.ok(p1.sides.front.inks.length > 0);
  for (const ink of p1.sides.front.inks) assert.match(ink.verdict, /^(within|close|out)$/);

  // The press's colour report, read on the central server (the archive brought the report's
  // views with it).
  const reports = [];
  const reportPage = await connectPage(overview, (m) => m._commit === "cockpit/LoadJobReport" && reports.push(m));
  reportPage.call("LoadJobReport", "current", "p1");
  const report = await eventually(() => reports[0], { timeout: 30000, what: "the report of p1's job" });
  reportPage.close();
  assert.equal(report.error, undefined, JSON.stringify(report).slice(0, 400));
  assert.equal(report.report.name, "J16-0815 Catalogue");

  // The replication documents: written once, unchanged by a restart of the cockpit.
  const replications = async (press) => {
    const r = await get(shop.press(press).url + "_replicator/_all_docs", shop.press(press).account);
    return Object.fromEntries(r.body.rows.filter((row) => row.id.startsWith("qxcockpit-")).map((row) => [row.id, row.value.rev]));
  };
  const before = await replications("p1");
  assert.deepEqual(Object.keys(before).filter((id) => !id.includes("-archive-")).sort(), ["qxcockpit-p1-jobs", "qxcockpit-p1-press"]);
  assert.equal(Object.keys(before).filter((id) => id.includes("-archive-")).length, 1);
  await cockpits.p1.close();
  cockpits.p1 = await startCockpit("p1");
  await new Promise((r) => setTimeout(r, 2500)); // rounds at its start and heartbeats
  assert.deepEqual(await replications("p1"), before);

  // A new job: the ended archive's document turns one-shot, the new archive is published.
  const firstArchive = Object.keys(before).find((id) => id.includes("-archive-")).replace("qxcockpit-p1-archive-", "");
  await cockpits.p1.send("SentToPress", "--job", "Job 2");
  const afterReset = await eventually(async () => {
    const docs = await replications("p1");
    return Object.keys(docs).filter((id) => id.includes("-archive-")).length === 2 && docs;
  }, { timeout: 30000, what: "the new job's archive document" });
  await eventually(async () => (await get(shop.press("p1").url + "_replicator/qxcockpit-p1-archive-" + firstArchive, shop.press("p1").account)).body?.continuous === false,
    { timeout: 30000, what: "the ended archive's document one-shot" });
  assert.ok(afterReset["qxcockpit-p1-jobs"] === before["qxcockpit-p1-jobs"]);
  await eventually(() => overview.tile("p1")?.job?.name === "Job 2", { timeout: 30000, what: () => JSON.stringify(overview.tile("p1")) });

  // One press's server stops: its tile turns stale after the limit, and recovers.
  await shop.stop("p2");
  await eventually(() => overview.tile("p2")?.stale, { timeout: 30000, what: () => `p2 stale: ${JSON.stringify(overview.tile("p2"))}` });
  assert.equal(overview.tile("p2").attention, "stale");
  assert.equal(overview.tile("p1").stale, null);
  await shop.start("p2");
  await eventually(() => overview.tile("p2") && overview.tile("p2").stale === null, { timeout: 45000, what: () => `p2 recovered: ${JSON.stringify(overview.tile("p2"))}` });

  // The central server away during scans: everything arrives once when it is back.
  await shop.stop("central");
  for (const sheet of [13, 14, 15]) fs.writeFileSync(path.join(cockpits.p1.scans, `sheet_${sheet}.svf`), scanText(sheet));
  const local = async (db) => (await get(`${shop.press("p1").url}${db}/_all_docs`, shop.press("p1").account)).body.rows.filter((r) => !r.id.startsWith("_design/"));
  const index = (await get(shop.press("p1").url + "ostrel-jobs/_all_docs?include_docs=true", shop.press("p1").account)).body.rows;
  const running = index.map((r) => r.doc).find((d) => d.state === "running").database;
  await eventually(async () => (await local(running)).some((r) => r.id === "measurement_15"), { timeout: 30000, what: "the scans stored on the press" });
  await shop.start("central");
  const admin = shop.central.account;
  await eventually(async () => {
    const mine = await local(running);
    const theirs = await get(`${shop.central.url}${running}/_all_docs?conflicts=true&include_docs=true`, admin);
    if (theirs.status !== 200) return false;
    const rows = theirs.body.rows.filter((r) => !r.id.startsWith("_design/"));
    return rows.length === mine.length && mine.every((m) => rows.some((r) => r.id === m.id && r.value.rev === m.value.rev && !r.doc._conflicts));
  }, { timeout: 60000, what: "the press's archive on the central server, each document once" });
  await eventually(() => overview.tile("p1")?.sides?.front?.sheet === 15, { timeout: 30000, what: () => JSON.stringify(overview.tile("p1")) });

  // The overview's page in Chromium: every press's tile at a wall screen's size and a laptop's.
  for (const [width, height] of [[1920, 1080], [1366, 768]]) {
    browser = await launch({ width, height });
    await browser.page.goto(overview.address);
    await browser.page.waitForFunction(() => document.querySelectorAll("a[href*='#/qxcockpit/presses/']").length >= 2, null, { timeout: 20000 });
    const overflow = await browser.page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
    assert.equal(overflow, false, `${width}×${height}: wider than the window`);
    await browser.close();
    browser = null;
  }

  // No document the reading account can read holds a password.
  const reader = { user: accounts.reader.QXCOCKPIT_CENTRAL_USER, password: accounts.reader.QXCOCKPIT_CENTRAL_PASSWORD };
  const readable = ["ostrel-shop", "ostrel-jobs-p1", "ostrel-press-p1", "ostrel-jobs-p2", "ostrel-press-p2", running, firstArchive];
  for (const db of readable) {
    const r = await get(`${shop.central.url}${db}/_all_docs?include_docs=true`, reader);
    assert.equal(r.status, 200, `${db} readable by the overview's account`);
    const text = JSON.stringify(r.body);
    for (const password of passwords) assert.ok(!text.includes(password), `a password in ${db}`);
  }
  // On a press, "_replicator" (which holds the central account) is for admins only.
  assert.equal((await get(shop.press("p1").serverUrl + "_replicator/_all_docs?include_docs=true")).status, 401);
});
