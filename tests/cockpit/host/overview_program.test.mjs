// `qxcockpit overview` as a process against a database server standing in for the shop's central
// server (the registry and one press's documents written directly): the page address printed
// and in its file, nothing served without the token, a tile over the page's WebSocket; and the
// clear errors of a start that cannot be: no central URL, a refused account, no server.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import http from "node:http";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { connectPage, COCKPIT_PROGRAM, eventually, TOP } from "../../ui/support/cockpit.mjs";

const require = createRequire(path.join(TOP, "tools/node/package.json"));
const couch = require("./couchdb-server.js");
const USER = "overview-reader";
const PASSWORD = "reader-secret-5c1";

// A server with the central databases of one press "halden", and the program's surroundings.
async function central(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qx-overview-"));
  fs.mkdirSync(path.join(dir, "run"), { mode: 0o700 });
  const server = await couch.start({ port: await couch.freePort(), dir, inMemory: true });
  t.after(() => {
    server.child.kill("SIGTERM");
    fs.rmSync(dir, { recursive: true, force: true });
  });
  await couch.prepare(server.url, USER, PASSWORD);
  const put = async (docPath, body) => {
    const r = await couch.request(server.url + docPath, { method: "PUT", body: body && JSON.stringify(body), user: USER, password: PASSWORD });
    assert.ok(r.status < 300, `${docPath}: ${r.status} ${r.body}`);
  };
  for (const db of ["ostrel-shop", "ostrel-jobs-halden", "ostrel-press-halden"]) await put(db);
  const now = new Date().toISOString().replace(/\.\d+Z$/, "Z");
  await put("ostrel-shop/press-halden", { type: "press", press_id: "Halden", account: "qxcockpit-press-halden", registered: now });
  const job = "ostrel-job-halden-20261214-061500-catalogue-1a2b";
  await put(`ostrel-jobs-halden/${job}`, {
    type: "job", state: "running", name: "J16-0815 Catalogue", press_id: "Halden", started: now,
    latest: { front: { number: 12, time: now }, back: { number: 0, time: "" } },
    summary: { front: [{ ink: "Black", de_max: 1.23, de_mean: 0.8, within_share: 1, sheets: 1 }], back: [] },
  });
  await put("ostrel-press-halden/qxcockpit-status", { type: "qxcockpit-status", press_id: "Halden", time: now, job, loop_status: { front: "Keys updated", back: "", time: now }, replications: [], publishing: "" });
  const env = {
    ...process.env,
    QXCOCKPIT_CENTRAL_URL: server.url,
    QXCOCKPIT_CENTRAL_USER: USER,
    QXCOCKPIT_CENTRAL_PASSWORD: PASSWORD,
    XDG_RUNTIME_DIR: path.join(dir, "run"),
    XDG_CONFIG_HOME: path.join(dir, "config"),
    XDG_DATA_HOME: path.join(dir, "data"),
    HOME: path.join(dir, "home"),
    DISPLAY: "",
  };
  return { url: server.url, env, dir };
}

function start(args, env) {
  const child = spawn(COCKPIT_PROGRAM, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const run = { child, stdout: "", stderr: "" };
  child.stdout.on("data", (d) => (run.stdout += d));
  child.stderr.on("data", (d) => (run.stderr += d));
  run.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return run;
}

function status(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      res.resume();
      resolve(res.statusCode);
    }).on("error", reject);
  });
}

test("the overview serves its page and sends a press's tile", async (t) => {
  const { env } = await central(t);
  const overview = start(["overview"], env);
  t.after(() => overview.child.kill("SIGKILL"));
  const line = await eventually(() => /^Overview page: (http:\/\/127\.0\.0\.1:\d+\/ui\/index\.html\?token=([A-Za-z0-9_-]{43}))#\/qxcockpit\/overview$/m.exec(overview.stdout), { what: () => `the address (stderr: ${overview.stderr})` });
  const address = new URL(line[1]);
  assert.equal(fs.readFileSync(path.join(env.XDG_RUNTIME_DIR, "qxcockpit/overview-address"), "utf8"), `${line[0].slice("Overview page: ".length)}\n`);
  assert.equal(fs.statSync(path.join(env.XDG_RUNTIME_DIR, "qxcockpit/overview-address")).mode & 0o777, 0o600);
  assert.equal(await status(`${address.origin}/ui/index.html`), 403, "nothing without the token");
  assert.equal(await status(line[1]), 200);

  const messages = [];
  const page = await connectPage({ base: address.origin, token: line[2] }, (m) => messages.push(m));
  t.after(() => page.close());
  page.call("InitialLoad");
  const tiles = await eventually(() => messages.find((m) => m._commit === "overview/SetTiles" && m.presses?.[0]?.job), { what: "a tile with its job" });
  const [halden] = tiles.presses;
  assert.equal(halden.press, "halden");
  assert.equal(halden.press_id, "Halden");
  assert.equal(halden.job.name, "J16-0815 Catalogue");
  assert.equal(halden.sides.front.sheet, 12);
  assert.equal(halden.sides.front.inks[0].verdict, "within");
  assert.equal(halden.attention, "ok");
  assert.equal(tiles.error, "");
  assert.equal(tiles.central, new URL(env.QXCOCKPIT_CENTRAL_URL).origin);

  overview.child.kill("SIGTERM");
  assert.deepEqual(await overview.exited, { code: 0, signal: null });
  assert.equal(fs.existsSync(path.join(env.XDG_RUNTIME_DIR, "qxcockpit/overview-address")), false);
  assert.doesNotMatch(overview.stdout + overview.stderr, new RegExp(PASSWORD));
});

test("a start that cannot be: one clear line on stderr, exit code 3, never the password", async (t) => {
  const { env, url } = await central(t);
  const cases = [
    { what: "no central URL", env: { ...env, QXCOCKPIT_CENTRAL_URL: "" }, line: /^qxcockpit: overview: no central server: set QXCOCKPIT_CENTRAL_URL/ },
    { what: "a wrong password", env: { ...env, QXCOCKPIT_CENTRAL_PASSWORD: "not-the-password-93a" }, line: new RegExp(`^qxcockpit: overview: the central server ${new URL(url).origin} refuses the account "${USER}": check QXCOCKPIT_CENTRAL_USER and QXCOCKPIT_CENTRAL_PASSWORD$`) },
    { what: "no server", env: { ...env, QXCOCKPIT_CENTRAL_URL: "http://127.0.0.1:9/" }, line: /^qxcockpit: overview: the central server http:\/\/127\.0\.0\.1:9 does not answer: / },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const run = start(["overview"], c.env);
      const ended = await run.exited;
      assert.equal(ended.code, 3, run.stderr);
      assert.equal(run.stdout, "");
      const lines = run.stderr.split("\n").filter(Boolean);
      assert.equal(lines.length, 1, run.stderr);
      assert.match(lines[0], c.line);
      assert.doesNotMatch(run.stderr, /reader-secret|not-the-password/);
    });
  }
});
