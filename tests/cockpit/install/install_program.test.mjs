// The installation's side of the program: `qxcockpit setup-database` against a pouchdb-server
// that has no account yet (run twice: the second run changes nothing), its refusals, and the
// headless cockpit as the user service runs it: settings from the settings file only, READY on
// the notification socket once the page is served, the page address in a file of the user's.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn, spawnSync } from "node:child_process";

// The account's password differs from the installation's built-in one, so that a cockpit that
// logs in has read it from its settings file.
process.env.QXCOCKPIT_COUCHDB_PASSWORD = "from-the-settings-file";
const { prepareCockpit, startRealCockpit, COCKPIT_PROGRAM, eventually, TOP } = await import("../../ui/support/cockpit.mjs");
const { run, freshServer, couch } = await import("./program_run.mjs");

// A server without any account and a home of its own.
async function freshSetup(t) {
  const { url, dir } = await freshServer(t);
  const env = { ...process.env, HOME: path.join(dir, "home"), XDG_CONFIG_HOME: path.join(dir, "config"), QXCOCKPIT_COUCHDB_URL: url };
  for (const name of ["QXCOCKPIT_COUCHDB_USER", "QXCOCKPIT_COUCHDB_PASSWORD", "QXCOCKPIT_COUCHDB_ADMIN_PASSWORD"]) delete env[name];
  const settingsFile = path.join(dir, "config/qxcockpit/qxcockpit.env");
  return { url, env, settingsFile };
}

function settingsOf(file) {
  return Object.fromEntries(fs.readFileSync(file, "utf8").split("\n").filter((l) => /^[A-Z_]+=/.test(l)).map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]));
}

const get = async (url, user, password, docPath) => {
  const r = await couch.request(url + docPath, { user, password });
  return { status: r.status, body: r.body ? JSON.parse(r.body) : null };
};

test("setup-database readies a server without an account, and a second run changes nothing", async (t) => {
  const { url, env, settingsFile } = await freshSetup(t);
  const first = await run(["setup-database"], env);
  assert.equal(first.code, 0, first.stderr);

  // The settings file: the server, the account and a new random password, for the owner only.
  assert.equal(fs.statSync(settingsFile).mode & 0o777, 0o600);
  assert.equal(fs.statSync(path.dirname(settingsFile)).mode & 0o777, 0o700);
  const settings = settingsOf(settingsFile);
  assert.equal(settings.QXCOCKPIT_COUCHDB_URL, url);
  assert.equal(settings.QXCOCKPIT_COUCHDB_USER, "ostrel");
  const password = settings.QXCOCKPIT_COUCHDB_PASSWORD;
  assert.match(password, /^[A-Za-z0-9]{24}$/);
  assert.ok(!first.stdout.includes(password) && !first.stderr.includes(password), "the password is never printed");

  // The account is a server admin; the databases and the commands filter are there and work.
  const session = await couch.request(url + "_session", { method: "POST", body: JSON.stringify({ name: "ostrel", password }) });
  assert.equal(session.status, 200);
  assert.ok(JSON.parse(session.body).roles.includes("_admin"));
  for (const db of ["ostrel-central", "ostrel-commands", "ostrel-cockpit-scans"]) {
    assert.equal((await get(url, "ostrel", password, db)).status, 200, db);
  }
  const design = await get(url, "ostrel", password, "ostrel-commands/_design/commands");
  assert.equal(design.status, 200);
  assert.match(design.body.filters.by_app, /req\.query\.app/);
  const filtered = await get(url, "ostrel", password, "ostrel-commands/_changes?filter=commands/by_app&app=QXLoop");
  assert.equal(filtered.status, 200);
  assert.deepEqual(first.stdout.split("\n").filter(Boolean), [
    "created the account ostrel (server admin)",
    `created the settings file ${settingsFile} (readable only by you)`,
    "created the database ostrel-central",
    "created the database ostrel-commands",
    "created the database ostrel-cockpit-scans",
    "installed the design document commands (filter by_app) in ostrel-commands",
    "the database server is ready for the cockpit",
  ]);

  // Again: everything is there, nothing changes (the settings file, the design document's revision).
  const fileBefore = fs.readFileSync(settingsFile, "utf8");
  const second = await run(["setup-database"], env);
  assert.equal(second.code, 0, second.stderr);
  assert.deepEqual(second.stdout.split("\n").filter(Boolean), [
    "the account ostrel logs in as a server admin already",
    `the settings file ${settingsFile} is there already`,
    "the database ostrel-central is there already",
    "the database ostrel-commands is there already",
    "the database ostrel-cockpit-scans is there already",
    "the design document commands is there already (kept as it is)",
    "the database server is ready for the cockpit",
  ]);
  assert.equal(fs.readFileSync(settingsFile, "utf8"), fileBefore);
  assert.equal((await get(url, "ostrel", password, "ostrel-commands/_design/commands")).body._rev, design.body._rev);
});

test("setup-database: a new account needs an admin, an existing one keeps its password", async (t) => {
  const { url, env } = await freshSetup(t);
  // The server gets its administrator first, as an installation of CouchDB does.
  assert.equal((await couch.request(url + "_config/admins/admin", { method: "PUT", body: JSON.stringify("admin-secret") })).status, 200);

  const given = { ...env, QXCOCKPIT_COUCHDB_PASSWORD: "cockpit-secret" };
  const refused = await run(["setup-database"], given);
  assert.equal(refused.code, 3);
  assert.match(refused.stderr, /^qxcockpit: setup-database: the account ostrel does not log in; creating it needs a server admin \(--admin USER\)$/m);

  const wrongAdmin = await run(["setup-database", "--admin", "admin"], given, "not-the-password\n");
  assert.equal(wrongAdmin.code, 3);
  assert.match(wrongAdmin.stderr, /the admin admin is refused/);

  // The admin's password from standard input.
  const created = await run(["setup-database", "--admin", "admin"], given, "admin-secret\n");
  assert.equal(created.code, 0, created.stderr);
  assert.match(created.stdout, /created the account ostrel \(server admin\)/);
  assert.ok(!created.stdout.includes("admin-secret") && !created.stderr.includes("admin-secret"));
  const session = await couch.request(url + "_session", { method: "POST", body: JSON.stringify({ name: "ostrel", password: "cockpit-secret" }) });
  assert.equal(session.status, 200);

  // Another password for the existing account: refused, the account's password is kept.
  const other = fs.mkdtempSync(path.join(os.tmpdir(), "qx-setup-db-config-"));
  t.after(() => fs.rmSync(other, { recursive: true, force: true }));
  const clash = await run(["setup-database", "--admin", "admin"], { ...env, XDG_CONFIG_HOME: other, QXCOCKPIT_COUCHDB_PASSWORD: "another", QXCOCKPIT_COUCHDB_ADMIN_PASSWORD: "admin-secret" });
  assert.equal(clash.code, 3);
  assert.match(clash.stderr, /the account ostrel exists with another password: run setup-database again with QXCOCKPIT_COUCHDB_PASSWORD set to the account's password/);
  assert.ok(!fs.existsSync(path.join(other, "qxcockpit/qxcockpit.env")), "no password the server refuses is written");
  const still = await couch.request(url + "_session", { method: "POST", body: JSON.stringify({ name: "ostrel", password: "cockpit-secret" }) });
  assert.equal(still.status, 200);
});

test("setup-database names an unreachable server and writes no settings file", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qx-setup-db-"));
  try {
    const url = `http://127.0.0.1:${await couch.freePort()}/`;
    const env = { ...process.env, XDG_CONFIG_HOME: dir, QXCOCKPIT_COUCHDB_URL: url };
    delete env.QXCOCKPIT_COUCHDB_PASSWORD;
    const r = await run(["setup-database"], env);
    assert.equal(r.code, 3);
    assert.match(r.stderr, new RegExp(`^qxcockpit: setup-database: no database server answers at ${url}`, "m"));
    assert.ok(!fs.existsSync(path.join(dir, "qxcockpit/qxcockpit.env")));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// Receives the notification datagrams on a socket of its own (node has no datagram Unix sockets).
function notifyListener(socketPath) {
  const script = `
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
print("bound", flush=True)
while True:
    print(repr(s.recv(4096).decode()), flush=True)
`;
  const child = spawn("python3", ["-c", script, socketPath], { stdio: ["ignore", "pipe", "inherit"] });
  const listener = { child, output: "" };
  child.stdout.on("data", (d) => (listener.output += d));
  return listener;
}

test("headless as the user service: settings file, READY once served, the page address file", async (t) => {
  const cockpit = await prepareCockpit();
  t.after(() => cockpit.close());
  // The password only in the settings file, as the service gets it.
  const env = { ...cockpit.env };
  const password = env.QXCOCKPIT_COUCHDB_PASSWORD;
  delete env.QXCOCKPIT_COUCHDB_PASSWORD;
  fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, "qxcockpit"), { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, "qxcockpit/qxcockpit.env"), `QXCOCKPIT_COUCHDB_PASSWORD=${password}\n`, { mode: 0o600 });

  const socketPath = path.join(cockpit.dir, "notify");
  const listener = notifyListener(socketPath);
  t.after(() => listener.child.kill());
  await eventually(() => listener.output.includes("bound"), { what: "the notification socket" });

  const child = spawn(COCKPIT_PROGRAM, ["--headless"], { env: { ...env, NOTIFY_SOCKET: socketPath }, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((r) => child.on("exit", (code) => r(code)));
  t.after(() => child.kill("SIGKILL"));

  const address = (await eventually(() => /Cockpit page: (\S+)/.exec(stdout), { what: `the page address (stderr: ${stderr})` }))[1];
  await eventually(() => listener.output.includes("READY=1"), { what: "READY=1" });
  assert.match(listener.output, /'READY=1\\nSTATUS=Serving the page; its address is in .*qxcockpit\/page-address'/);
  assert.doesNotMatch(stderr, /Error loading/);

  const file = path.join(env.XDG_RUNTIME_DIR, "qxcockpit/page-address");
  assert.equal(fs.readFileSync(file, "utf8"), address + "\n");
  assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  const page = await fetch(address);
  assert.equal(page.status, 200, "the address in the file opens the page");

  child.kill("SIGTERM");
  assert.equal(await exited, 0);
  await eventually(() => listener.output.includes("STOPPING=1"), { what: "STOPPING=1" });
  assert.ok(!fs.existsSync(file), "the address file goes with its cockpit");
});

test("an upgraded program brings its page into the cockpit folder; the same version keeps it", async () => {
  const version = (await run(["--version"], process.env)).stdout.trim().split(" ")[1];
  for (const [stamp, replaced] of [["0.0.1", true], [null, true], [version, false]]) {
    const cockpit = await startRealCockpit({
      beforeStart(env) {
        const ui = path.join(env.XDG_DATA_HOME, "Varde/OstrelCockpit/ui");
        fs.mkdirSync(ui, { recursive: true });
        fs.writeFileSync(path.join(ui, "index.html"), "the page of an older package");
        if (stamp) fs.writeFileSync(path.join(ui, ".installed-version"), stamp + "\n");
      },
    });
    const ui = path.join(cockpit.env.XDG_DATA_HOME, "Varde/OstrelCockpit/ui");
    const page = fs.readFileSync(path.join(ui, "index.html"), "utf8");
    const stamped = fs.readFileSync(path.join(ui, ".installed-version"), "utf8");
    await cockpit.close();
    if (replaced) {
      assert.equal(page, fs.readFileSync(path.join(TOP, "ui/index.html"), "utf8"), `stamp ${stamp}`);
      assert.equal(stamped, version + "\n");
    } else {
      assert.equal(page, "the page of an older package", "the same version's page is kept");
    }
  }
});

// The packaged unit started by a user systemd instance, where one runs: a copy of the unit under
// a name of its own in the runtime unit folder, starting this build's program in this test's
// surroundings (its own runtime folder: no clash with a cockpit the user runs).
test("the user service starts under systemd and is READY with its page served", async (t) => {
  const manager = spawnSync("systemctl", ["--user", "show-environment"], { encoding: "utf8" });
  if (manager.status !== 0) {
    t.skip(`no user systemd instance here (systemctl --user: ${(manager.stderr || "").trim() || "not available"})`);
    return;
  }
  const unitSource = path.join(path.dirname(COCKPIT_PROGRAM), "../packaging/qxcockpit.service");
  const cockpit = await prepareCockpit();
  t.after(() => cockpit.close());
  const name = `qxcockpit-test-${process.pid}.service`;
  const unitDir = path.join(process.env.XDG_RUNTIME_DIR || `/run/user/${process.getuid()}`, "systemd/user");
  fs.mkdirSync(unitDir, { recursive: true });
  const settings = path.join(cockpit.dir, "qxcockpit.env");
  fs.writeFileSync(settings, ["QXCOCKPIT_COUCHDB_URL", "QXCOCKPIT_COUCHDB_USER", "QXCOCKPIT_COUCHDB_PASSWORD", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME", "PROGRAMFILES", "PROGRAMDATA"]
    .map((k) => `${k}=${cockpit.env[k]}\n`).join(""), { mode: 0o600 });
  const unit = fs.readFileSync(unitSource, "utf8")
    .replace(/^ExecStart=\S+/m, `ExecStart=${COCKPIT_PROGRAM}`)
    .replace(/^EnvironmentFile=.*$/m, `EnvironmentFile=${settings}`);
  fs.writeFileSync(path.join(unitDir, name), unit);
  const systemctl = (...args) => spawnSync("systemctl", ["--user", ...args], { encoding: "utf8" });
  t.after(() => {
    systemctl("stop", name);
    fs.rmSync(path.join(unitDir, name), { force: true });
    systemctl("daemon-reload");
  });
  systemctl("daemon-reload");
  const started = systemctl("start", name); // returns once READY=1 arrived
  assert.equal(started.status, 0, started.stderr);
  assert.equal(systemctl("show", "-p", "ActiveState", "--value", name).stdout.trim(), "active");
  const address = fs.readFileSync(path.join(cockpit.env.XDG_RUNTIME_DIR, "qxcockpit/page-address"), "utf8").trim();
  assert.equal((await fetch(address)).status, 200);
});
