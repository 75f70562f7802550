// The shop of tools/node/shop.js: each press's replication reaches the central server through its
// peer, and every server, stopped and started again, comes back with its data and catches up.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const TOP = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const require = createRequire(import.meta.url);
const couch = require(path.join(TOP, "tools/node/couchdb-server.js"));
const { startShop } = require(path.join(TOP, "tools/node/shop.js"));

let shop;

async function db(base, account, method, p, body) {
  const r = await couch.request(base + p, { method, body: body === undefined ? undefined : JSON.stringify(body), ...account });
  return { status: r.status, body: r.body ? JSON.parse(r.body) : null };
}
const atPress = (id, method, p, body) => db(shop.press(id).url, shop.press(id).account, method, p, body);
const atCentral = (method, p, body) => db(shop.central.url, shop.central.account, method, p, body);

async function until(fn, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`${what} not reached; the peers said:\n${shop.presses.map((p) => p.peerLog()).join("")}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const arrived = (id, docId) => until(async () => (await atCentral("GET", `ostrel-jobs-${id}/${docId}`)).status === 200, `${docId} of ${id} on the central server`);
const state = async (id) => (await atPress(id, "GET", "_scheduler/docs/_replicator/jobs")).body.state;

test.before(async () => {
  shop = await startShop({ presses: ["p1", "p2"] });
});
test.after(async () => {
  const logs = shop.presses.map((p) => p.peerLog()).join("");
  await shop.close();
  for (const secret of [shop.central.account.password, ...shop.presses.map((p) => p.account.password)]) {
    assert.ok(!logs.includes(secret), "a password in a peer's log");
  }
});

test("each press publishes through its peer; servers stopped and started catch up", async () => {
  assert.throws(() => shop.press("p3"), /no press p3/);
  for (const { id, url, account } of shop.presses) {
    await atPress(id, "PUT", "ostrel-jobs");
    await atPress(id, "PUT", "ostrel-jobs/first", { press: id });
    const auth = (a) => ({ basic: { username: a.user, password: a.password } });
    const doc = {
      source: { url: url + "ostrel-jobs", auth: auth(account) },
      target: { url: `${shop.central.url}ostrel-jobs-${id}`, auth: auth(shop.central.account) },
      continuous: true,
      create_target: true,
    };
    assert.equal((await atPress(id, "PUT", "_replicator/jobs", doc)).status, 201);
  }
  for (const id of ["p1", "p2"]) await arrived(id, "first");

  await shop.stop("central");
  await atPress("p1", "PUT", "ostrel-jobs/while-central-away", {});
  await until(async () => (await state("p1")) === "crashing", "p1 crashing while the central server is away");
  await shop.start("central");
  await arrived("p1", "while-central-away");

  // A press's server with replication documents comes back (pouchdb-server's own replicator
  // would end it at its start) and its peer goes on.
  await shop.stop("p2");
  await shop.start("p2");
  await atPress("p2", "PUT", "ostrel-jobs/after-restart", {});
  await arrived("p2", "after-restart");
  assert.equal(await state("p2"), "running");
  assert.equal((await atCentral("GET", "ostrel-jobs-p2/_all_docs")).body.rows.length, 2);
});
