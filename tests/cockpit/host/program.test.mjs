// The cockpit program as a process: the page address, the single-instance lock, its folders and
// their modes, the console log, a database server that cannot be reached or is refused (plain
// http to another machine, a certificate that does not verify), and shutdown on SIGINT and
// SIGTERM.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import https from "node:https";
import { execFileSync, spawn } from "node:child_process";
import { startRealCockpit, connectPage, COCKPIT_PROGRAM, eventually, TOP } from "../../ui/support/cockpit.mjs";

// Runs the program to its end; answers {code, stdout, stderr}.
function run(args, env, timeout = 30000) {
  return new Promise((resolve, reject) => {
    const child = spawn(COCKPIT_PROGRAM, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${args.join(" ")} did not end within ${timeout} ms`));
    }, timeout);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr });
    });
  });
}

// The cockpit's end, or a failure after `ms` (the timer is cleared, so it keeps nothing alive).
async function ended(cockpit, ms = 20000) {
  let timer;
  const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error("the cockpit did not end")), ms)));
  return Promise.race([cockpit.exited, late]).finally(() => clearTimeout(timer));
}

test("a headless start: address, folders, page, language file, console log, one instance", async (t) => {
  const keptLanguage = '{"Front":"Vorne"}';
  const cockpit = await startRealCockpit({
    beforeStart(env) {
      // Logging on: the file exists in the cockpit folder before the start.
      const folder = path.join(env.XDG_DATA_HOME, "Varde/OstrelCockpit");
      fs.mkdirSync(folder, { recursive: true });
      fs.writeFileSync(path.join(folder, "console.log"), "");
    },
  });
  t.after(() => cockpit.close());
  const folder = path.join(cockpit.env.XDG_DATA_HOME, "Varde/OstrelCockpit");

  assert.match(cockpit.stdout, /^Cockpit page: http:\/\/127\.0\.0\.1:\d+\/ui\/index\.html\?token=[A-Za-z0-9_-]{43}#\/qxcockpit\/home$/m);
  assert.ok(fs.statSync(path.join(folder, "log")).isDirectory());
  for (const file of ["index.html", "js/main.js", "js/bridge.js", "css/cockpit.css", "lang/en.json"]) {
    assert.equal(fs.readFileSync(path.join(folder, "ui", file), "utf8"), fs.readFileSync(path.join(TOP, "ui", file), "utf8"), file);
  }
  const language = path.join(cockpit.env.HOME, "Documents/Varde/lang/en.json");
  assert.equal(fs.readFileSync(language, "utf8"), fs.readFileSync(path.join(TOP, "ui/lang/en.json"), "utf8"));

  // The console lines of the start land in console.log, one entry per tick, CR-terminated.
  const log = await eventually(() => {
    const text = fs.readFileSync(path.join(folder, "console.log"), "utf8");
    return text.split("\r").length > 3 && text;
  }, { what: "console.log entries" });
  const entries = log.split("\r").filter(Boolean);
  for (const entry of entries) assert.match(entry, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z: /);
  assert.ok(entries.some((e) => e.includes("Watching ITX2 folder: ")), entries.join("\n"));
  assert.doesNotMatch(log, /\n/);

  // A second start ends at once.
  const second = await run(["--headless"], cockpit.env);
  assert.equal(second.code, 2);
  assert.match(second.stderr, /another cockpit is running already/);
  assert.equal(second.stdout, "");

  // SIGTERM: an orderly end; the lock is free again and an operator's language file is kept,
  // completed with the texts the page has and it lacks.
  cockpit.child.kill("SIGTERM");
  assert.deepEqual(await ended(cockpit), { code: 0, signal: null });
  fs.writeFileSync(language, keptLanguage);
  fs.rmSync(path.join(folder, "ui/js/main.js"));
  // No display: plain qxcockpit runs headless.
  const again = spawn(COCKPIT_PROGRAM, [], { env: { ...cockpit.env, DISPLAY: "" }, stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  let err = "";
  again.stdout.on("data", (d) => (out += d));
  again.stderr.on("data", (d) => (err += d));
  const exited = new Promise((resolve) => again.on("exit", (code, signal) => resolve({ code, signal })));
  t.after(() => again.kill("SIGKILL"));
  await eventually(() => out.includes("Cockpit page: "), { what: "the second start's address" });
  assert.match(err, /no display; running headless/, "plain qxcockpit without a display says so and runs headless");
  const completed = JSON.parse(fs.readFileSync(language, "utf8"));
  const shipped = JSON.parse(fs.readFileSync(path.join(TOP, "ui/lang/en.json"), "utf8"));
  assert.equal(completed.Front, "Vorne", "the operator's text stays");
  assert.deepEqual(Object.keys(completed), ["Front", ...Object.keys(shipped).filter((k) => k !== "Front")]);
  assert.equal(completed.Back, shipped.Back);
  assert.equal(fs.existsSync(path.join(folder, "ui/js/main.js")), false, "an installed page is not overwritten");
  again.kill("SIGINT");
  assert.deepEqual(await exited, { code: 0, signal: null });
  assert.doesNotMatch(cockpit.stdout + cockpit.stderr + out + err, new RegExp(cockpit.env.QXCOCKPIT_COUCHDB_PASSWORD));
});

test("no database server: one line on stderr, exit code 3", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qx-program-"));
  try {
    fs.mkdirSync(path.join(dir, "run"), { mode: 0o700 });
    const env = {
      ...process.env,
      QXCOCKPIT_COUCHDB_URL: "http://127.0.0.1:9/",
      XDG_DATA_HOME: path.join(dir, "data"),
      XDG_RUNTIME_DIR: path.join(dir, "run"),
      HOME: path.join(dir, "home"),
    };
    const r = await run(["--headless"], env, 120000);
    assert.equal(r.code, 3, r.stderr);
    assert.equal(r.stdout, "");
    const lines = r.stderr.split("\n").filter((l) => l.startsWith("qxcockpit: "));
    assert.equal(lines.length, 1, r.stderr);
    assert.match(lines[0], /^qxcockpit: .+/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("--port: the page address uses it; a port in use stops the start with exit code 3", async (t) => {
  const net = await import("node:net");
  const free = await new Promise((resolve) => {
    const s = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
  const cockpit = await startRealCockpit({ args: ["--headless", "--port", String(free)] });
  t.after(() => cockpit.close());
  assert.equal(cockpit.base, `http://127.0.0.1:${free}`);

  const busy = net.createServer().listen(0, "127.0.0.1");
  await new Promise((resolve) => busy.once("listening", resolve));
  t.after(() => busy.close());
  const env = { ...cockpit.env, XDG_RUNTIME_DIR: path.join(cockpit.dir, "run2"), XDG_DATA_HOME: path.join(cockpit.dir, "data2") };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const r = await run(["--headless", "--port", String(busy.address().port)], env);
  assert.equal(r.code, 3, r.stderr);
  assert.match(r.stderr, /qxcockpit: cannot listen on 127\.0\.0\.1:\d+/);
});

test("a page's CloseApplication ends the cockpit in order", async (t) => {
  const cockpit = await startRealCockpit();
  t.after(() => cockpit.close());
  const messages = [];
  const page = await connectPage(cockpit, (m) => messages.push(m));
  t.after(() => page.close());
  page.call("InitialLoad");
  await eventually(() => messages.some((m) => m._commit === "cockpit/LoadSettings"), { what: "cockpit/LoadSettings" });
  assert.ok(messages.some((m) => m._commit === "setTexts"));
  page.call("CloseApplication");
  assert.deepEqual(await ended(cockpit), { code: 0, signal: null });
  assert.match(cockpit.stderr, /qxcockpit: closing/);
});

test("scans over the bridge: handled with no page open, then messages in order to the page", async (t) => {
  const cockpit = await startRealCockpit({ pressSim: true });
  t.after(() => cockpit.close());
  const sample = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"));

  // No page connected: the scan is stored all the same.
  fs.writeFileSync(path.join(cockpit.scans, "first.svf"), sample);
  await eventually(async () => (await cockpit.db("GET", "ostrel-cockpit-scans/measurement_12")).status === 200, { what: "measurement_12" });

  const messages = [];
  const page = await connectPage(cockpit, (m) => messages.push(m));
  t.after(() => page.close());
  page.call("InitialLoad");
  const front = await eventually(() => messages.find((m) => m._commit === "cockpit/LoadMeasurementFront"), { what: "the front measurement" });
  assert.equal(front._id, "measurement_12");

  messages.length = 0;
  fs.writeFileSync(path.join(cockpit.scans, "second.svf"), sample);
  // The press side's answers to the first scan ("ValidScanData", "KeysUpdated") may still arrive
  // after this point, before or between the second scan's messages: the second scan's are looked
  // for in their order, each after the one before, from its "Pending" on.
  const order = [
    (m) => m._commit === "cockpit/SetStatusFront" && m._value === "Pending",
    (m) => m._commit === "cockpit/LoadStatus",
    (m) => m._commit === "cockpit/LoadMeasurementFront",
    (m) => m._action === "cockpit/FlashNewData",
    (m) => m._commit === "cockpit/SetStatusFront" && m._value === "ValidScanData",
    (m) => m._commit === "cockpit/SetStatusFront" && m._value === "KeysUpdated",
  ];
  const inOrder = () => {
    const found = [];
    for (const fn of order) {
      const i = messages.findIndex((m, j) => j > (found.at(-1) ?? -1) && fn(m));
      if (i < 0) return null;
      found.push(i);
    }
    return found;
  };
  const found = await eventually(inOrder, {
    what: () => `the second scan's messages in order:\n${messages.map((m) => `${m._commit || m._action || m._event}=${typeof m._value === "string" ? m._value : ""}`).join("\n")}`,
  });
  assert.equal(messages[found[3]].side, "Front");
});

test("folders 0700 and files 0600 whatever the umask it was started with", async (t) => {
  const before = process.umask(0o022);
  t.after(() => process.umask(before));
  const cockpit = await startRealCockpit();
  t.after(() => cockpit.close());
  const folder = path.join(cockpit.env.XDG_DATA_HOME, "Varde/OstrelCockpit");
  fs.writeFileSync(path.join(cockpit.scans, "first.svf"), fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf")));
  const log = path.join(folder, "log");
  await eventually(() => fs.existsSync(path.join(log, "last_scan.json")), { what: "log/last_scan.json" });
  // Every folder and file under log/ (a pending scan may go while it is looked at).
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      let mode;
      try {
        mode = fs.lstatSync(full).mode & 0o777;
      } catch {
        continue;
      }
      assert.equal(mode, entry.isDirectory() ? 0o700 : 0o600, `${path.relative(folder, full)}: ${mode.toString(8)}`);
      if (entry.isDirectory()) walk(full);
    }
  };
  assert.equal(fs.statSync(folder).mode & 0o777, 0o700);
  assert.equal(fs.statSync(log).mode & 0o777, 0o700);
  walk(log);
});

test("without XDG_RUNTIME_DIR the lock lies in a folder of the user's alone", async (t) => {
  const oldPlace = `/tmp/qxcockpit-C4139932-3EF8-4ABF-957E-490FBAFC6E31-${process.getuid()}.lock`;
  // What another account could put at the predictable place of old (a folder: it cannot be
  // opened as the lock file). A file there already is left alone.
  let blocked = false;
  try {
    fs.mkdirSync(oldPlace);
    blocked = true;
  } catch {}
  t.after(() => blocked && fs.rmdirSync(oldPlace));
  const cockpit = await startRealCockpit({
    beforeStart(env) {
      delete env.XDG_RUNTIME_DIR;
      env.XDG_CACHE_HOME = path.join(env.HOME, "cache");
      fs.mkdirSync(env.XDG_CACHE_HOME, { recursive: true, mode: 0o755 });
    },
  });
  t.after(() => cockpit.close());
  const lockFolder = path.join(cockpit.env.XDG_CACHE_HOME, "qxcockpit");
  assert.equal(fs.statSync(lockFolder).mode & 0o777, 0o700);
  assert.ok(fs.existsSync(path.join(lockFolder, "qxcockpit-C4139932-3EF8-4ABF-957E-490FBAFC6E31.lock")));
  const second = await run(["--headless"], cockpit.env);
  assert.equal(second.code, 2, second.stderr);
  assert.match(second.stderr, new RegExp(`another cockpit is running already \\(${lockFolder}/`));
});

test("plain http to another machine: refused, or with the setting a warning on the console and the page", async (t) => {
  const cockpit = await startRealCockpit({
    beforeStart(env) {
      // 0.0.0.0 is no loopback address, yet Linux delivers it on this machine.
      env.QXCOCKPIT_COUCHDB_URL = env.QXCOCKPIT_COUCHDB_URL.replace("127.0.0.1", "0.0.0.0");
      env.QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP = "1";
    },
  });
  t.after(() => cockpit.close());
  const warning = /warning: the database server http:\/\/0\.0\.0\.0:\d+ is reached over plain http/;
  await eventually(() => warning.test(cockpit.stderr), { what: "the warning on the console" });
  const messages = [];
  const page = await connectPage(cockpit, (m) => messages.push(m));
  t.after(() => page.close());
  page.call("InitialLoad");
  await eventually(() => messages.some((m) => m._commit === "cockpit/SetNotices" && Array.isArray(m._value) &&
    m._value.some((n) => n.key === "database-plain-http" && warning.test(n.text))), { what: "the notice on the page" });

  const refusedEnv = { ...cockpit.env, XDG_RUNTIME_DIR: path.join(cockpit.dir, "run2"), XDG_DATA_HOME: path.join(cockpit.dir, "data2") };
  delete refusedEnv.QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP;
  fs.mkdirSync(refusedEnv.XDG_RUNTIME_DIR, { mode: 0o700 });
  const refused = await run(["--headless"], refusedEnv);
  assert.equal(refused.code, 3, refused.stderr);
  assert.match(refused.stderr, /^qxcockpit: .*plain http to http:\/\/0\.0\.0\.0:\d+ would send the database password unencrypted: use https:\/\/, or set QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP=1 to allow it$/m);
});

test("a database server whose certificate does not verify: one clear line, exit code 3", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qx-program-tls-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1",
    "-keyout", path.join(dir, "key.pem"), "-out", path.join(dir, "cert.pem")], { stdio: "ignore" });
  const server = https.createServer({ key: fs.readFileSync(path.join(dir, "key.pem")), cert: fs.readFileSync(path.join(dir, "cert.pem")) },
    (req, res) => res.end("{}"));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  t.after(() => server.close());
  fs.mkdirSync(path.join(dir, "run"), { mode: 0o700 });
  const env = {
    ...process.env,
    QXCOCKPIT_COUCHDB_URL: `https://127.0.0.1:${server.address().port}/`,
    XDG_DATA_HOME: path.join(dir, "data"),
    XDG_RUNTIME_DIR: path.join(dir, "run"),
    HOME: path.join(dir, "home"),
  };
  const r = await run(["--headless"], env, 60000);
  assert.equal(r.code, 3, r.stderr);
  const lines = r.stderr.split("\n").filter((l) => l.startsWith("qxcockpit: "));
  assert.equal(lines.length, 1, r.stderr);
  assert.match(lines[0], /the certificate of https:\/\/127\.0\.0\.1:\d+ does not verify \(.+\): install the certificate/);
});
