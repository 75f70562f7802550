// The fault proxy in front of a real database server: what it forwards, the faults it answers
// with, held requests released, rules used up, its log, and its end when its input closes. Runs
// under tools/node/with-couchdb.js (QXCOCKPIT_COUCHDB_URL and the account come from there).
import test from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import http from "node:http";
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";

const TOP = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const PROXY = path.join(TOP, "tools/node/fault-proxy.js");
const server = process.env.QXCOCKPIT_COUCHDB_URL;
const auth = "Basic " + Buffer.from(`${process.env.QXCOCKPIT_COUCHDB_USER}:${process.env.QXCOCKPIT_COUCHDB_PASSWORD}`).toString("base64");
const DB = "fault-proxy-test";

function request(base, method, p, body, { auth: withAuth = true } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { "Content-Type": "application/json" };
    if (withAuth) headers.Authorization = auth;
    const req = http.request(new URL(p, base), { method, headers, agent: false }, (res) => {
      let data = "";
      res.setEncoding("utf8");
      res.on("data", (c) => (data += c));
      res.on("end", () => resolve({ status: res.statusCode, body: data ? JSON.parse(data) : null }));
    });
    req.on("error", reject);
    if (body !== undefined) req.write(typeof body === "string" ? body : JSON.stringify(body));
    req.end();
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const settled = (promise, ms) => Promise.race([promise.then(() => true, () => true), sleep(ms).then(() => false)]);

function startProxy(target = server) {
  const child = spawn(process.execPath, [PROXY, "--target", target], { stdio: ["pipe", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /^fault-proxy: (http:\/\/127\.0\.0\.1:\d+\/)\n/.exec(out);
      if (m) resolve({ child, url: m[1], output: () => out });
    });
    child.on("exit", (code) => reject(new Error(`the proxy ended (${code}) before listening`)));
  });
}

let proxy;
const via = (method, p, body, opts) => request(proxy.url, method, p, body, opts);
const direct = (method, p, body) => request(server, method, p, body);
const rule = (asked) => via("POST", "_fault-proxy/rules", asked);

test.before(async () => {
  proxy = await startProxy();
  await direct("PUT", DB);
});
test.after(async () => {
  await direct("DELETE", DB);
  proxy.child.kill("SIGTERM");
});
test.afterEach(async () => {
  await via("DELETE", "_fault-proxy/rules");
  await via("DELETE", "_fault-proxy/log");
});

test("forwards method, path, query, authorization and body, and a long poll's answer", async () => {
  const saved = await via("PUT", `${DB}/a`, { n: 1 });
  assert.equal(saved.status, 201);
  assert.equal((await direct("GET", `${DB}/a`)).body.n, 1);
  assert.equal((await via("GET", `${DB}/a?revs=true`)).body._revisions.start, 1);
  assert.equal((await via("GET", "_session", undefined, { auth: false })).body.userCtx.name, null);
  const since = (await direct("GET", DB)).body.update_seq;
  const poll = via("GET", `${DB}/_changes?feed=longpoll&timeout=10000&since=${encodeURIComponent(since)}`);
  await sleep(300);
  await direct("PUT", `${DB}/b`, {});
  const changes = await poll;
  assert.deepEqual(changes.body.results.map((r) => r.id), ["b"]);
  assert.match(proxy.output(), /^fault-proxy: http:\/\/127\.0\.0\.1:\d+\/\n$/);
});

test("a status rule answers at once without forwarding, for the matching method only", async () => {
  assert.equal((await rule({ method: "PUT", path: `^/${DB}/s_`, action: "status", status: 500 })).body.ok, true);
  await rule({ method: "PUT", path: `^/${DB}/c_`, action: "status", status: 409 });
  const failed = await via("PUT", `${DB}/s_1`, {});
  assert.equal(failed.status, 500);
  assert.deepEqual(failed.body, { error: "internal_server_error", reason: "injected fault" });
  assert.deepEqual((await via("PUT", `${DB}/c_1`, {})).body, { error: "conflict", reason: "Document update conflict." });
  assert.equal((await direct("GET", `${DB}/s_1`)).status, 404);
  assert.equal((await via("GET", `${DB}/s_1`)).status, 404); // a GET is forwarded
});

test("times: the rule applies that often, then requests are forwarded", async () => {
  await rule({ path: `^/${DB}/t$`, action: "status", status: 503, times: 2 });
  assert.equal((await via("GET", `${DB}/t`)).status, 503);
  assert.deepEqual((await via("GET", `${DB}/t`)).body, { error: "injected", reason: "injected fault" });
  assert.equal((await via("GET", `${DB}/t`)).status, 404);
});

test("a held request gets no answer until the rules are removed, then it is forwarded", async () => {
  await rule({ method: "PUT", path: `^/${DB}/h`, action: "hold" });
  const held = via("PUT", `${DB}/h`, { held: true });
  assert.equal(await settled(held, 500), false);
  assert.equal((await direct("GET", `${DB}/h`)).status, 404);
  assert.equal((await via("GET", "_fault-proxy/rules")).body[0].held, 1);
  await via("DELETE", "_fault-proxy/rules");
  assert.equal((await held).status, 201);
  assert.equal((await direct("GET", `${DB}/h`)).body.held, true);
});

test("a rule on the body applies only to requests whose body matches; the body is forwarded", async () => {
  await rule({ method: "POST", path: `^/${DB}$`, body: '"_id":"m_', action: "hold", times: 1 });
  assert.equal((await via("POST", DB, { _id: "other" })).status, 201);
  const held = via("POST", DB, { _id: "m_1", big: "x".repeat(200000) });
  assert.equal(await settled(held, 500), false);
  await via("DELETE", "_fault-proxy/rules");
  assert.equal((await held).status, 201);
  assert.equal((await direct("GET", `${DB}/m_1`)).body.big.length, 200000);
});

test("a delayed request is forwarded after the delay; a dropped one gets no answer", async () => {
  await rule({ path: `^/${DB}/d$`, action: "delay", ms: 400 });
  const started = Date.now();
  assert.equal((await via("GET", `${DB}/d`)).status, 404);
  assert.ok(Date.now() - started >= 380);
  await rule({ path: `^/${DB}/x$`, action: "drop" });
  await assert.rejects(via("GET", `${DB}/x`));
});

test("the log lists every request with its action, newest last, and is emptied", async () => {
  await rule({ method: "PUT", path: "^/nowhere/", action: "status", status: 500, times: 1 });
  await via("PUT", "nowhere/1", {});
  await via("GET", `${DB}/a`);
  const log = (await via("GET", "_fault-proxy/log")).body;
  assert.deepEqual(log, [
    { method: "PUT", path: "/nowhere/1", action: "status" },
    { method: "GET", path: `/${DB}/a`, action: "forward" },
  ]);
  await via("DELETE", "_fault-proxy/log");
  assert.deepEqual((await via("GET", "_fault-proxy/log")).body, []);
  assert.equal((await rule({ action: "explode" })).status, 400);
});

test("a server that cannot be reached ends the client's connection without an answer", async () => {
  const nowhere = await startProxy("http://127.0.0.1:1/");
  try {
    await assert.rejects(request(nowhere.url, "GET", "anything"));
  } finally {
    nowhere.child.kill("SIGTERM");
  }
});

test("the proxy ends when its standard input closes", async () => {
  const other = await startProxy();
  const ended = new Promise((r) => other.child.once("exit", (code) => r(code)));
  other.child.stdin.end();
  assert.equal(await Promise.race([ended, sleep(5000).then(() => "still running")]), 0);
});
