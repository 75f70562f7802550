// The scripted CouchDB 3 replicator in front of a press's pouchdb-server, replicating to a second
// pouchdb-server (the central one, on disk so that it can be stopped and started again): what it
// runs, what its scheduler says, and that nothing it meets ends it or the servers.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const TOP = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const PEER = path.join(TOP, "tools/node/replicator-peer.js");
const require = createRequire(import.meta.url);
const couch = require(path.join(TOP, "tools/node/couchdb-server.js"));

const PRESS = { user: "ostrel", password: "press-secret-1" };
const CENTRAL = { user: "qxcockpit-press-p1", password: "central-secret-2" };
const WRONG = "wrong-secret-3";
const SECRETS = [PRESS.password, CENTRAL.password, WRONG];

const dirs = [];
let press; // {url, child}
let central; // {url, child, port, dir}
let peer; // {url, child, stderr()}

async function startServer({ inMemory, port, dir, replicatorDb }) {
  dir = dir || fs.mkdtempSync(path.join(os.tmpdir(), "qx-replpeer-"));
  if (!dirs.includes(dir)) dirs.push(dir);
  port = port || (await couch.freePort());
  const server = await couch.start({ port, dir, inMemory, replicatorDb });
  return { ...server, port, dir };
}

async function stopServer(server) {
  const gone = new Promise((r) => server.child.once("exit", r));
  server.child.kill("SIGTERM");
  await gone;
}

function startPeer(server, admin) {
  const child = spawn(process.execPath, [PEER, "--listen", "0", "--server", server, "--admin", admin.user], {
    stdio: ["pipe", "pipe", "pipe"],
    env: { ...process.env, QXCOCKPIT_PEER_ADMIN_PASSWORD: admin.password },
  });
  let out = "";
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  return new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => {
      out += d;
      const m = /^replicator-peer: (http:\/\/127\.0\.0\.1:\d+\/)\n/.exec(out);
      if (m) resolve({ child, url: m[1], stderr: () => err });
    });
    child.on("exit", (code) => reject(new Error(`the peer ended (${code}) before listening: ${err}`)));
  });
}

async function db(base, account, method, p, body) {
  const r = await couch.request(base + p, { method, body: body === undefined ? undefined : JSON.stringify(body), ...(account || {}) });
  return { status: r.status, body: r.body ? JSON.parse(r.body) : null };
}
const viaPeer = (method, p, body, account = PRESS) => db(peer.url, account, method, p, body);
const atPress = (method, p, body) => db(press.url, PRESS, method, p, body);
const atCentral = (method, p, body) => db(central.url, CENTRAL, method, p, body);

// Waits for a condition the peer reaches by itself; fails the test when it does not come.
async function until(fn, what, which = peer) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`${what} not reached; the peer said:\n${which.stderr()}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const endpoint = (base, database, account) => ({ url: base + database, auth: { basic: { username: account.user, password: account.password } } });

async function putReplication(id, fields) {
  const old = await viaPeer("GET", `_replicator/${id}`);
  const doc = { _id: id, ...fields };
  if (old.status === 200) doc._rev = old.body._rev;
  const r = await viaPeer("PUT", `_replicator/${id}`, doc);
  assert.equal(r.status, 201, JSON.stringify(r.body));
}

async function deleteReplication(id) {
  const old = await viaPeer("GET", `_replicator/${id}`);
  assert.equal((await viaPeer("DELETE", `_replicator/${id}?rev=${old.body._rev}`)).status, 200);
}

async function schedulerEntry(id) {
  const r = await viaPeer("GET", `_scheduler/docs/_replicator/${encodeURIComponent(id)}`);
  return r.status === 200 ? r.body : null;
}

const untilState = (id, state) => until(async () => {
  const e = await schedulerEntry(id);
  return e && e.state === state && e;
}, `${id} ${state}`);

async function centralIds(database) {
  const r = await atCentral("GET", `${database}/_all_docs`);
  return r.status === 200 ? r.body.rows.map((row) => row.id) : [];
}

async function fillPress(database, ids) {
  await atPress("PUT", database);
  for (const id of ids) assert.equal((await atPress("PUT", `${database}/${id}`, { n: id })).status, 201);
}

test.before(async () => {
  press = await startServer({ inMemory: true });
  await couch.prepare(press.url, PRESS.user, PRESS.password);
  central = await startServer({ inMemory: false });
  await couch.prepare(central.url, CENTRAL.user, CENTRAL.password);
  peer = await startPeer(press.url, PRESS);
});

test.after(async () => {
  if (peer) peer.child.kill("SIGTERM");
  for (const s of [press, central]) if (s && s.child.exitCode === null) await stopServer(s);
  for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
  // No password of any document or account reached the peer's log.
  for (const secret of SECRETS) assert.ok(!peer.stderr().includes(secret), "a password in the peer's log");
});

test("requests pass through; the scheduler answers only the server's admins", async () => {
  assert.equal((await viaPeer("PUT", "pass-through")).status, 201);
  assert.equal((await viaPeer("PUT", "pass-through/a", { n: 1 })).status, 201);
  assert.equal((await atPress("GET", "pass-through/a")).body.n, 1);
  const since = (await atPress("GET", "pass-through")).body.update_seq;
  const poll = viaPeer("GET", `pass-through/_changes?feed=longpoll&timeout=10000&since=${since}`);
  await atPress("PUT", "pass-through/b", {});
  assert.deepEqual((await poll).body.results.map((r) => r.id), ["b"]);

  const reader = { user: "reader", password: "reader-pw" };
  const user = { _id: "org.couchdb.user:reader", name: "reader", password: reader.password, roles: [], type: "user" };
  assert.equal((await atPress("PUT", "_users/org.couchdb.user:reader", user)).status, 201);
  for (const [who, account] of [["nobody", null], ["a wrong password", { user: PRESS.user, password: WRONG }], ["a user", reader]]) {
    const r = await viaPeer("GET", "_scheduler/docs/_replicator", undefined, account);
    assert.equal(r.status, 401, who);
    assert.equal(r.body.error, "unauthorized", who);
  }
  const all = await viaPeer("GET", "_scheduler/docs/_replicator");
  assert.equal(all.status, 200);
  assert.equal(all.body.offset, 0);
  assert.equal(all.body.total_rows, all.body.docs.length);
  assert.equal((await viaPeer("GET", "_scheduler/docs/_replicator/none")).status, 404);
});

test("a continuous document copies what is written later, only its doc_ids", async () => {
  await fillPress("cont-src", ["a", "b"]);
  await putReplication("cont", {
    source: endpoint(press.url, "cont-src", PRESS),
    target: endpoint(central.url, "cont-dst", CENTRAL),
    continuous: true,
    create_target: true,
    doc_ids: ["a", "c"],
  });
  await until(async () => (await centralIds("cont-dst")).includes("a"), "a copied");
  await atPress("PUT", "cont-src/d", {}); // not in doc_ids, written before c
  await atPress("PUT", "cont-src/c", {});
  await until(async () => (await centralIds("cont-dst")).includes("c"), "c copied after the start");
  assert.deepEqual(await centralIds("cont-dst"), ["a", "c"]);

  const entry = await untilState("cont", "running");
  assert.equal(entry.database, "_replicator");
  assert.equal(entry.source, `${press.url}cont-src/`);
  assert.equal(entry.target, `${central.url}cont-dst/`);
  assert.match(entry.id, /^[0-9a-f]{32}\+continuous\+create_target$/);
  assert.equal(entry.error_count, 0);
  assert.match(entry.last_updated, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.ok(entry.info.docs_written >= 2);
  const listed = (await viaPeer("GET", "_scheduler/docs/_replicator")).body.docs.map((d) => d.doc_id);
  assert.ok(listed.includes("cont"));
  // As CouchDB 3, a running document is not written to.
  assert.equal((await atPress("GET", "_replicator/cont")).body._replication_state, undefined);
});

test("a one-shot document completes and is marked completed", async () => {
  await fillPress("once-src", ["x", "y"]);
  await putReplication("once", {
    source: endpoint(press.url, "once-src", PRESS),
    target: endpoint(central.url, "once-dst", CENTRAL),
    create_target: true,
  });
  const entry = await untilState("once", "completed");
  assert.equal(entry.id, null);
  assert.equal(entry.info.docs_written, 2);
  assert.deepEqual(await centralIds("once-dst"), ["x", "y"]);
  const doc = (await until(async () => {
    const r = await atPress("GET", "_replicator/once");
    return r.body._replication_state === "completed" && r;
  }, "the document marked")).body;
  assert.equal(doc._replication_stats.docs_written, 2);
  assert.match(doc._replication_state_time, /Z$/);
  assert.equal(doc.target.auth.basic.password, CENTRAL.password, "the document is otherwise kept");
  // Its own mark does not start it again; the document written again without it does.
  assert.equal((await schedulerEntry("once")).state, "completed");
  await atPress("PUT", "once-src/z", {});
  const { _replication_state, _replication_state_time, _replication_stats, ...again } = doc;
  assert.equal((await viaPeer("PUT", "_replicator/once", again)).status, 201);
  await until(async () => (await centralIds("once-dst")).includes("z"), "z copied by the second run");
  await untilState("once", "completed");
});

test("a wrong target password crashes with the reason until the document is corrected", async () => {
  await fillPress("auth-src", ["k"]);
  const fields = { source: endpoint(press.url, "auth-src", PRESS), continuous: true, create_target: true };
  await putReplication("auth", { ...fields, target: endpoint(central.url, "auth-dst", { ...CENTRAL, password: WRONG }) });
  const entry = await untilState("auth", "crashing");
  assert.equal(entry.info.error, `unauthorized: unauthorized to access or create database ${central.url}auth-dst/`);
  assert.ok(entry.error_count >= 1);
  const text = JSON.stringify((await viaPeer("GET", "_scheduler/docs/_replicator")).body);
  for (const secret of SECRETS) assert.ok(!text.includes(secret), "a password in the scheduler's answer");

  await putReplication("auth", { ...fields, target: endpoint(central.url, "auth-dst", CENTRAL) });
  await until(async () => (await centralIds("auth-dst")).includes("k"), "k copied after the correction");
  assert.equal((await untilState("auth", "running")).error_count, 0);
});

test("documents it cannot run fail with the reason; other forms are left to pouchdb-server", async () => {
  const good = endpoint(press.url, "x", PRESS);
  const cases = [
    { id: "bad-scheme", fields: { source: { url: "ftp://127.0.0.1/x" }, target: good }, reason: /source\.url must be an http/ },
    { id: "bad-auth", fields: { source: good, target: { url: central.url + "y", auth: { basic: { username: "u" } } } }, reason: /target\.auth must be/ },
    { id: "bad-ids", fields: { source: good, target: good, doc_ids: [1] }, reason: /doc_ids/ },
    { id: "bad-filter", fields: { source: good, target: good, filter: "d/f" }, reason: /does not run "filter"/ },
  ];
  for (const c of cases) await putReplication(c.id, c.fields);
  for (const c of cases) {
    const entry = await untilState(c.id, "failed");
    assert.match(entry.info.error, c.reason, c.id);
    const doc = (await until(async () => {
      const r = await atPress("GET", `_replicator/${c.id}`);
      return r.body._replication_state === "failed" && r;
    }, `${c.id} marked failed`)).body;
    assert.match(doc._replication_state_reason, c.reason, c.id);
  }
  // A document of the string form (pouchdb-server's own replicator copies these local databases).
  await fillPress("string-src", ["s"]);
  await putReplication("string-form", { source: "string-src", target: "string-dst", create_target: true });
  await until(() => peer.stderr().includes("string-form: not run here (an endpoint of the string form"), "the string form logged");
  assert.equal(await schedulerEntry("string-form"), null);
});

test("the target server stopped and started: everything arrives once, without conflicts", async () => {
  const ids = Array.from({ length: 30 }, (_, i) => `doc-${String(i).padStart(2, "0")}`);
  await fillPress("away-src", ids.slice(0, 10));
  await putReplication("away", {
    source: endpoint(press.url, "away-src", PRESS),
    target: endpoint(central.url, "away-dst", CENTRAL),
    continuous: true,
    create_target: true,
  });
  await until(async () => (await centralIds("away-dst")).length === 10, "the first ten copied");
  await stopServer(central);
  for (const id of ids.slice(10)) await atPress("PUT", `away-src/${id}`, { n: id });
  for (const id of ids.slice(0, 5)) {
    const doc = (await atPress("GET", `away-src/${id}`)).body;
    await atPress("PUT", `away-src/${id}`, { ...doc, changed: true });
  }
  const crashing = await untilState("away", "crashing");
  assert.match(crashing.info.error, /away-dst/);
  central = await startServer({ inMemory: false, port: central.port, dir: central.dir });
  await until(async () => (await centralIds("away-dst")).length === 30, "all thirty copied");

  const rows = (await atCentral("GET", "away-dst/_all_docs?include_docs=true&conflicts=true")).body.rows;
  assert.deepEqual(rows.map((r) => r.id), ids);
  const source = (await atPress("GET", "away-src/_all_docs")).body.rows;
  await until(async () => {
    const now = (await atCentral("GET", "away-dst/_all_docs")).body.rows;
    return now.every((r, i) => r.value.rev === source[i].value.rev);
  }, "the changed revisions copied");
  const again = (await atCentral("GET", "away-dst/_all_docs?include_docs=true&conflicts=true")).body.rows;
  assert.deepEqual(again.filter((r) => r.doc._conflicts), []);
  // Running again, and the errors forgotten once a pass succeeds.
  await until(async () => {
    const e = await schedulerEntry("away");
    return e.state === "running" && e.error_count === 0;
  }, "away running without errors");
});

test("deleting, rewriting and changing running documents ends nothing", async () => {
  await fillPress("churn-src", ["one"]);
  const fields = { source: endpoint(press.url, "churn-src", PRESS), target: endpoint(central.url, "churn-dst", CENTRAL), continuous: true, create_target: true };
  await putReplication("churn", fields);
  await until(async () => (await centralIds("churn-dst")).includes("one"), "one copied");
  await deleteReplication("churn");
  await until(async () => (await schedulerEntry("churn")) === null, "the deleted document gone from the scheduler");
  await putReplication("churn", fields);
  await atPress("PUT", "churn-src/two", {});
  await until(async () => (await centralIds("churn-dst")).includes("two"), "two copied after the rewrite");
  // Deleted again right after its start, and a one-shot deleted while it runs.
  await deleteReplication("churn");
  await putReplication("churn-once", { ...fields, continuous: false });
  await deleteReplication("churn-once");
  // A changed target: the replication restarts towards it.
  await putReplication("churn", { ...fields, target: endpoint(central.url, "churn-other", CENTRAL) });
  await until(async () => (await centralIds("churn-other")).length === 2, "copied to the changed target");
  assert.equal(peer.child.exitCode, null);
  assert.equal((await atPress("GET", "")).status, 200);
  assert.equal((await viaPeer("GET", "")).status, 200);
});

test("a press server whose own replicator follows another database is stopped and started", async () => {
  // pouchdb-server's replicator would end that server at its start, on the "auth" documents.
  let own = await startServer({ inMemory: false, replicatorDb: "pouchdb-replicator" });
  await couch.prepare(own.url, PRESS.user, PRESS.password);
  const ownPeer = await startPeer(own.url, PRESS);
  try {
    const at = (method, p, body, account = PRESS) => db(ownPeer.url, account, method, p, body);
    await until(async () => (await at("GET", "_replicator")).status === 200, "_replicator created by the peer", ownPeer);
    assert.equal((await at("GET", "_replicator/_all_docs", undefined, null)).status, 401, "readable by admins only");
    await at("PUT", "restart-src");
    await at("PUT", "restart-src/before", {});
    const doc = { source: endpoint(own.url, "restart-src", PRESS), target: endpoint(central.url, "restart-dst", CENTRAL), continuous: true, create_target: true };
    assert.equal((await at("PUT", "_replicator/restart", doc)).status, 201);
    await until(async () => (await centralIds("restart-dst")).includes("before"), "before copied", ownPeer);

    await stopServer(own);
    own = await startServer({ inMemory: false, port: own.port, dir: own.dir, replicatorDb: "pouchdb-replicator" });
    await at("PUT", "restart-src/after", {});
    await until(async () => (await centralIds("restart-dst")).includes("after"), "after copied once the server is back", ownPeer);
    assert.equal((await at("GET", "_scheduler/docs/_replicator/restart")).body.state, "running");
  } finally {
    ownPeer.child.kill("SIGTERM");
    await stopServer(own);
  }
});
