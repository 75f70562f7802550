// `qxcockpit setup-database --central` against a pouchdb-server with an administrator, as the
// shop's central server: what it creates, a second run with one more press that keeps every
// account and password, the accounts' rights as "_security" and the validation functions give
// them (pouchdb-server runs validate_doc_update over HTTP, also for replicated writes), the
// settings files, and the refusals that change nothing.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { run, freshServer, couch } from "./program_run.mjs";

const ADMIN = "admin";
const ADMIN_PASSWORD = "admin-secret";

// The central server with its administrator, and an environment without any account.
async function centralServer(t) {
  const { url, dir } = await freshServer(t, "qx-setup-central-");
  const admin = await couch.request(url + "_config/admins/" + ADMIN, { method: "PUT", body: JSON.stringify(ADMIN_PASSWORD) });
  assert.equal(admin.status, 200);
  const env = { ...process.env, HOME: path.join(dir, "home"), XDG_CONFIG_HOME: path.join(dir, "config"), QXCOCKPIT_CENTRAL_URL: url };
  for (const name of ["QXCOCKPIT_COUCHDB_ADMIN_PASSWORD", "QXCOCKPIT_CENTRAL_USER", "QXCOCKPIT_CENTRAL_PASSWORD", "QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP"]) delete env[name];
  const out = path.join(dir, "out");
  fs.mkdirSync(out);
  return { url, dir, env, out };
}

function settingsOf(file) {
  return Object.fromEntries(fs.readFileSync(file, "utf8").split("\n").filter((l) => /^[A-Z_]+=/.test(l)).map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]));
}

async function request(url, docPath, { method = "GET", body, as } = {}) {
  const r = await couch.request(url + docPath, { method, body: body === undefined ? undefined : JSON.stringify(body), ...(as || {}) });
  return { status: r.status, body: r.body ? JSON.parse(r.body) : null };
}

async function login(url, name, password) {
  const r = await request(url, "_session", { method: "POST", body: { name, password } });
  return r.status === 200 ? r.body.roles : null;
}

const lines = (text) => text.split("\n").filter(Boolean);
const noSecrets = (result, secrets) => {
  for (const secret of secrets) assert.ok(!result.stdout.includes(secret) && !result.stderr.includes(secret), "a password is printed");
};

test("setup-database --central readies the central server; again with one more press, everything and every password is kept", async (t) => {
  const { url, env, out } = await centralServer(t);
  const admin = { user: ADMIN, password: ADMIN_PASSWORD };
  const first = await run(["setup-database", "--central", "--admin", ADMIN, "--press", "Halden 1", "--press", "Speedmaster"], env, ADMIN_PASSWORD + "\n", { cwd: out });
  assert.equal(first.code, 0, first.stderr);
  const overviewFile = path.join(out, "qxcockpit-central-overview.env");
  const haldenFile = path.join(out, "qxcockpit-central-press-halden-1.env");
  const speedmasterFile = path.join(out, "qxcockpit-central-press-speedmaster.env");
  assert.deepEqual(lines(first.stdout), [
    // pouchdb-server has "_users" from its start
    "the database _users is there already",
    "created the database ostrel-shop; set its _security, installed _design/qxcockpit-publish",
    `created the account qxcockpit-overview (role qxcockpit-reader); its settings: ${overviewFile} (readable only by you)`,
    `created the account qxcockpit-press-halden-1 (server admin); its settings: ${haldenFile} (readable only by you)`,
    "created the database ostrel-jobs-halden-1; set its _security, installed _design/qxcockpit-publish",
    "created the database ostrel-press-halden-1; set its _security, installed _design/qxcockpit-publish",
    'registered the press "Halden 1" as halden-1 in ostrel-shop',
    `created the account qxcockpit-press-speedmaster (server admin); its settings: ${speedmasterFile} (readable only by you)`,
    "created the database ostrel-jobs-speedmaster; set its _security, installed _design/qxcockpit-publish",
    "created the database ostrel-press-speedmaster; set its _security, installed _design/qxcockpit-publish",
    'registered the press "Speedmaster" as speedmaster in ostrel-shop',
    `the central server ${url.replace(/\/$/, "")} is ready for the shop overview`,
  ]);

  // The settings files: for the owner only, the accounts and new random passwords.
  for (const file of [overviewFile, haldenFile, speedmasterFile]) assert.equal(fs.statSync(file).mode & 0o777, 0o600, file);
  const overview = settingsOf(overviewFile);
  const halden = settingsOf(haldenFile);
  const speedmaster = settingsOf(speedmasterFile);
  assert.deepEqual(Object.keys(overview), ["QXCOCKPIT_CENTRAL_URL", "QXCOCKPIT_CENTRAL_USER", "QXCOCKPIT_CENTRAL_PASSWORD"]);
  assert.deepEqual(Object.keys(halden), ["QXCOCKPIT_CENTRAL_USER", "QXCOCKPIT_CENTRAL_PASSWORD"]);
  assert.equal(overview.QXCOCKPIT_CENTRAL_URL, url);
  assert.equal(overview.QXCOCKPIT_CENTRAL_USER, "qxcockpit-overview");
  assert.equal(halden.QXCOCKPIT_CENTRAL_USER, "qxcockpit-press-halden-1");
  assert.equal(speedmaster.QXCOCKPIT_CENTRAL_USER, "qxcockpit-press-speedmaster");
  const passwords = [overview, halden, speedmaster].map((s) => s.QXCOCKPIT_CENTRAL_PASSWORD);
  for (const password of passwords) assert.match(password, /^[A-Za-z0-9]{24}$/);
  assert.equal(new Set(passwords).size, 3);
  noSecrets(first, [...passwords, ADMIN_PASSWORD]);

  // The accounts log in with them: the presses as server admins, the overview as a reader.
  assert.ok((await login(url, "qxcockpit-press-halden-1", halden.QXCOCKPIT_CENTRAL_PASSWORD)).includes("_admin"));
  assert.ok((await login(url, "qxcockpit-press-speedmaster", speedmaster.QXCOCKPIT_CENTRAL_PASSWORD)).includes("_admin"));
  assert.deepEqual(await login(url, "qxcockpit-overview", overview.QXCOCKPIT_CENTRAL_PASSWORD), ["qxcockpit-reader"]);

  // The registry and each database's security.
  const registered = await request(url, "ostrel-shop/press-halden-1", { as: admin });
  assert.equal(registered.status, 200);
  assert.match(registered.body.registered, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  const { _rev, registered: _when, ...entry } = registered.body;
  assert.deepEqual(entry, { _id: "press-halden-1", type: "press", press_id: "Halden 1", account: "qxcockpit-press-halden-1" });
  const security = (names) => ({ admins: { names: [], roles: [] }, members: { names, roles: ["qxcockpit-reader"] } });
  assert.deepEqual((await request(url, "ostrel-shop/_security", { as: admin })).body, security([]));
  for (const db of ["ostrel-jobs-halden-1", "ostrel-press-halden-1"]) assert.deepEqual((await request(url, db + "/_security", { as: admin })).body, security(["qxcockpit-press-halden-1"]), db);
  const design = await request(url, "ostrel-jobs-halden-1/_design/qxcockpit-publish", { as: admin });
  assert.deepEqual(design.body.qxcockpit_writers, ["qxcockpit-press-halden-1", ADMIN]);

  // Who may read and write what.
  const press = { user: "qxcockpit-press-halden-1", password: halden.QXCOCKPIT_CENTRAL_PASSWORD };
  const reader = { user: "qxcockpit-overview", password: overview.QXCOCKPIT_CENTRAL_PASSWORD };
  const ownEntry = await request(url, "ostrel-shop/press-halden-1", { as: admin });
  const rights = [
    // [what, account, method, path, body, status, reason]
    ["a press writes its jobs index", press, "PUT", "ostrel-jobs-halden-1/job-a", { a: 1 }, 201],
    ["a press writes its press documents", press, "PUT", "ostrel-press-halden-1/qxcockpit-status", { a: 1 }, 201],
    ["a press updates its own registry entry", press, "PUT", "ostrel-shop/press-halden-1", { ...ownEntry.body, note: "x" }, 201],
    ["the setup's admin writes a press's database", admin, "PUT", "ostrel-press-halden-1/by-admin", { a: 1 }, 201],
    ["not another press's jobs index", press, "PUT", "ostrel-jobs-speedmaster/job-a", { a: 1 }, 403, "only the press speedmaster publishes here"],
    ["not another press's documents", press, "PUT", "ostrel-press-speedmaster/qxcockpit-status", { a: 1 }, 403, "only the press speedmaster publishes here"],
    ["not another press's registry entry", press, "PUT", "ostrel-shop/press-speedmaster", { a: 1 }, 403, "only the press speedmaster publishes here"],
    ["no other document of the registry", press, "PUT", "ostrel-shop/settings", { a: 1 }, 403, "only the shop's setup admin writes here"],
    ["the reader reads a press's jobs", reader, "GET", "ostrel-jobs-halden-1/job-a", undefined, 200],
    ["the reader reads the registry", reader, "GET", "ostrel-shop/_all_docs", undefined, 200],
    ["the reader writes no press's database", reader, "PUT", "ostrel-jobs-halden-1/job-b", { a: 1 }, 403, "only the press halden-1 publishes here"],
    ["the reader writes no registry entry", reader, "PUT", "ostrel-shop/press-x", { a: 1 }, 403, "only the press x publishes here"],
    ["no one reads without an account", undefined, "GET", "ostrel-jobs-halden-1/job-a", undefined, 401],
  ];
  for (const [what, as, method, docPath, body, status, reason] of rights) {
    const r = await request(url, docPath, { method, body, as });
    assert.equal(r.status, status, what);
    if (reason) assert.equal(r.body.reason, reason, what);
  }
  // A replication writes as _bulk_docs with new_edits false: refused into another press's database.
  const replicated = await request(url, "ostrel-jobs-speedmaster/_bulk_docs", { method: "POST", body: { new_edits: false, docs: [{ _id: "job-r", _rev: "1-abc" }] }, as: press });
  assert.equal(replicated.body[0].error, "forbidden");
  assert.equal((await request(url, "ostrel-jobs-speedmaster/job-r", { as: admin })).status, 404);

  // Again, with one more press, its file into --out and the admin's password from the environment.
  const more = path.join(out, "more");
  const designRev = design.body._rev;
  const second = await run(["setup-database", "--central", "--admin", ADMIN, "--press", "Halden 1", "--press", "Speedmaster", "--press", "Press 3", "--out", more], { ...env, QXCOCKPIT_COUCHDB_ADMIN_PASSWORD: ADMIN_PASSWORD }, "", { cwd: out });
  assert.equal(second.code, 0, second.stderr);
  const press3File = path.join(more, "qxcockpit-central-press-press-3.env");
  const kept = (db) => `the database ${db} is there already, with its _security and _design/qxcockpit-publish`;
  assert.deepEqual(lines(second.stdout), [
    "the database _users is there already",
    kept("ostrel-shop"),
    "the account qxcockpit-overview is there already (its password is kept)",
    "the account qxcockpit-press-halden-1 is there already (its password is kept)",
    kept("ostrel-jobs-halden-1"),
    kept("ostrel-press-halden-1"),
    'the press "Halden 1" is registered in ostrel-shop already',
    "the account qxcockpit-press-speedmaster is there already (its password is kept)",
    kept("ostrel-jobs-speedmaster"),
    kept("ostrel-press-speedmaster"),
    'the press "Speedmaster" is registered in ostrel-shop already',
    `created the account qxcockpit-press-press-3 (server admin); its settings: ${press3File} (readable only by you)`,
    "created the database ostrel-jobs-press-3; set its _security, installed _design/qxcockpit-publish",
    "created the database ostrel-press-press-3; set its _security, installed _design/qxcockpit-publish",
    'registered the press "Press 3" as press-3 in ostrel-shop',
    `the central server ${url.replace(/\/$/, "")} is ready for the shop overview`,
  ]);
  assert.deepEqual(fs.readdirSync(more), ["qxcockpit-central-press-press-3.env"]);
  assert.equal(fs.statSync(press3File).mode & 0o777, 0o600);
  noSecrets(second, [...passwords, settingsOf(press3File).QXCOCKPIT_CENTRAL_PASSWORD, ADMIN_PASSWORD]);
  assert.ok((await login(url, "qxcockpit-press-halden-1", halden.QXCOCKPIT_CENTRAL_PASSWORD)).includes("_admin"));
  assert.deepEqual(await login(url, "qxcockpit-overview", overview.QXCOCKPIT_CENTRAL_PASSWORD), ["qxcockpit-reader"]);
  assert.equal((await request(url, "ostrel-jobs-halden-1/_design/qxcockpit-publish", { as: admin })).body._rev, designRev);

  // A press id that gives the names of a registered one is refused, nothing written.
  const clash = await run(["setup-database", "--central", "--admin", ADMIN, "--press", "HALDEN-1"], env, ADMIN_PASSWORD + "\n", { cwd: more });
  assert.equal(clash.code, 3);
  assert.match(clash.stderr, /^qxcockpit: setup-database --central: the press id "HALDEN-1" gives the names \(halden-1\) of the press "Halden 1" registered in ostrel-shop already/m);
});

test("setup-database --central refuses before it changes anything", async (t) => {
  const { url, env, out } = await centralServer(t);
  fs.writeFileSync(path.join(out, "keep.env"), "mine\n");
  const unused = `http://127.0.0.1:${await couch.freePort()}/`;
  const cases = [
    // [what, args, environment changes, standard input, exit code, stderr]
    ["no central server", [], { QXCOCKPIT_CENTRAL_URL: undefined }, ADMIN_PASSWORD, 3, /QXCOCKPIT_CENTRAL_URL is not set/],
    ["plain http to another machine", [], { QXCOCKPIT_CENTRAL_URL: "http://192.0.2.7:5984/" }, ADMIN_PASSWORD, 3, /QXCOCKPIT_CENTRAL_URL http:\/\/192\.0\.2\.7:5984 is plain http:\/\/ to another machine/],
    ["an account in the address", [], { QXCOCKPIT_CENTRAL_URL: url.replace("://", "://admin:admin-secret@") }, ADMIN_PASSWORD, 3, /QXCOCKPIT_CENTRAL_URL holds an account/],
    ["a wrong admin password", [], {}, "not-the-password", 3, /the admin admin is refused by the central server http:\/\/127\.0\.0\.1:\d+ \(HTTP\/1\.1 401[^)]*\): check the name and its password/],
    ["no server answers", [], { QXCOCKPIT_CENTRAL_URL: unused }, ADMIN_PASSWORD, 3, /no database server answers at http:\/\/127\.0\.0\.1:\d+/],
    ["two ids, one name", ["--press", "Halden 1", "--press", "halden-1"], {}, ADMIN_PASSWORD, 3, /the press ids "Halden 1" and "halden-1" give the same names \(halden-1\)/],
    ["an id without a name", ["--press", "#!"], {}, ADMIN_PASSWORD, 3, /the press id "#!" has no letters or digits/],
  ];
  for (const [what, args, changes, input, code, stderr] of cases) {
    const caseEnv = { ...env };
    for (const [name, value] of Object.entries(changes)) {
      if (value === undefined) delete caseEnv[name];
      else caseEnv[name] = value;
    }
    const r = await run(["setup-database", "--central", "--admin", ADMIN, ...args], caseEnv, input + "\n", { cwd: out });
    assert.equal(r.code, code, `${what}: ${r.stderr}`);
    assert.match(r.stderr, stderr, what);
    noSecrets(r, [ADMIN_PASSWORD]);
  }
  const needsAdmin = await run(["setup-database", "--central"], env, "", { cwd: out });
  assert.equal(needsAdmin.code, 1);
  assert.match(needsAdmin.stderr, /setup-database --central needs --admin USER/);

  // A settings file it would write is there already: refused, the file as it was.
  fs.writeFileSync(path.join(out, "qxcockpit-central-press-halden-1.env"), "QXCOCKPIT_CENTRAL_USER=earlier\n");
  const existing = await run(["setup-database", "--central", "--admin", ADMIN, "--press", "Halden 1"], env, ADMIN_PASSWORD + "\n", { cwd: out });
  assert.equal(existing.code, 3);
  assert.match(existing.stderr, new RegExp(`the settings file ${path.join(out, "qxcockpit-central-press-halden-1.env").replace(/\./g, "\\.")} is there already: it is never overwritten`));
  assert.equal(fs.readFileSync(path.join(out, "qxcockpit-central-press-halden-1.env"), "utf8"), "QXCOCKPIT_CENTRAL_USER=earlier\n");

  // Nothing was created on the server, no other file written.
  const admin = { user: ADMIN, password: ADMIN_PASSWORD };
  assert.equal((await request(url, "ostrel-shop", { as: admin })).status, 404);
  assert.equal((await request(url, "_users/org.couchdb.user:qxcockpit-overview", { as: admin })).status, 404);
  assert.equal((await request(url, "_config/admins/qxcockpit-press-halden-1", { as: admin })).status, 404);
  assert.deepEqual(fs.readdirSync(out).sort(), ["keep.env", "qxcockpit-central-press-halden-1.env"]);
});
