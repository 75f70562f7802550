// What the benches of the job archive ask the database server directly (not through the cockpit):
// a database's changes followed as they come, the revisions an archive lacks, the archives there
// are and what a fallback file of the cockpit holds.
import fs from "node:fs";
import path from "node:path";
import http from "node:http";

export const LIVE = "ostrel-cockpit-scans";
export const POINTER = "_local/qxcockpit-archive";
export const ARCHIVE_PREFIX = "ostrel-job-";

// The documents of a job that the archive must keep: measurements, the status, the OK sheet.
export const isJobDocument = (id) => id === "status" || id === "oksheet" || id.startsWith("measurement_");

// A GET answering JSON, given up after `timeoutMs` in all (a server's heartbeat keeps a long poll's
// connection busy, so an idle time-out would not end it) or when `signal` aborts. A connection
// that closes before the answer is whole (aborted or timed out after the headers came) fails.
function getJson(server, docPath, timeoutMs, signal) {
  return new Promise((resolve, reject) => {
    let settled = false;
    const settle = (fn, v) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      fn(v);
    };
    const headers = { Authorization: "Basic " + Buffer.from(`${server.user}:${server.password}`).toString("base64") };
    const req = http.get(server.url.replace(/\/?$/, "/") + docPath, { headers, signal }, (res) => {
      let data = "";
      res.setEncoding("utf8");
      res.on("data", (c) => (data += c));
      res.on("error", (e) => settle(reject, e));
      res.on("end", () => {
        let body = null;
        try {
          body = JSON.parse(data);
        } catch {
          // not JSON: an error page
        }
        settle(resolve, { status: res.statusCode, body });
      });
    });
    const timer = setTimeout(() => req.destroy(new Error("timed out")), timeoutMs);
    req.on("error", (e) => settle(reject, e));
    req.on("close", () => setImmediate(() => settle(reject, new Error("connection closed"))));
  });
}

// The server and account of a cockpit's surroundings (prepareCockpit's env).
export function serverOf(env) {
  return { url: env.QXCOCKPIT_COUCHDB_URL, user: env.QXCOCKPIT_COUCHDB_USER, password: env.QXCOCKPIT_COUCHDB_PASSWORD };
}

// Follows `database`'s changes with long polls until stop(): onRevision(id, rev, at) for every
// revision of a job document seen (not deleted ones), `at` from performance.now() when its poll
// answered. A long poll answers the moment something changes, so `at` is within some
// milliseconds of the save. With `incarnation` (async, a text naming the database's current
// life, e.g. its archive pointer), a change of that text means the database was dropped and made
// anew: it is read again from the start (revisions seen twice are harmless to the callers).
// Errors (the server away, the database missing for a moment) are waited out.
export function followChanges(server, database, onRevision, { incarnation = null, timeoutMs = 2000 } = {}) {
  let stopped = false;
  const abort = new AbortController();
  let since = "0";
  let life = null;
  let polls = 0;
  const done = (async () => {
    const info = await getJson(server, database, 5000).catch(() => null);
    if (info && info.status === 200) since = String(info.body.update_seq);
    if (incarnation) life = await incarnation().catch(() => null);
    while (!stopped) {
      try {
        if (incarnation) {
          const now = await incarnation();
          if (now !== life) {
            life = now;
            since = "0";
          }
        }
        const r = await getJson(server, `${database}/_changes?feed=longpoll&timeout=${timeoutMs}&since=${encodeURIComponent(since)}`, timeoutMs + 3000, abort.signal);
        const at = performance.now();
        polls++;
        if (r.status !== 200 || !r.body) {
          await sleep(100);
          continue;
        }
        for (const row of r.body.results || []) {
          if (row.deleted || !isJobDocument(row.id)) continue;
          for (const c of row.changes || []) onRevision(row.id, c.rev, at);
        }
        if (r.body.last_seq !== undefined) since = String(r.body.last_seq);
      } catch {
        await sleep(200);
      }
    }
  })();
  return {
    since: () => since,
    polls: () => polls,
    async stop() {
      stopped = true;
      abort.abort();
      await done;
    },
  };
}

// The archive the live database names, "" when it names none (or is missing).
export async function archivePointer(db) {
  const r = await db("GET", `${LIVE}/${POINTER}`).catch(() => ({ status: 0 }));
  return r.status === 200 && r.body ? r.body.archive || "" : "";
}

// The job archives on the server.
export async function archiveDatabases(db) {
  const r = await db("GET", "_all_dbs");
  return (r.body || []).filter((n) => n.startsWith(ARCHIVE_PREFIX));
}

// Of `idRevs` (Map id -> Set of revs), what `database` lacks (in its revision trees: a revision
// superseded there counts as held), as a Map id -> [revs]; asked in batches.
export async function missingRevisions(db, database, idRevs) {
  const missing = new Map();
  const ids = [...idRevs.keys()];
  for (let i = 0; i < ids.length; i += 200) {
    const ask = {};
    for (const id of ids.slice(i, i + 200)) ask[id] = [...idRevs.get(id)];
    const r = await db("POST", `${database}/_revs_diff`, ask);
    if (r.status !== 200) throw new Error(`_revs_diff on ${database}: ${r.status} ${JSON.stringify(r.body)}`);
    for (const [id, v] of Object.entries(r.body)) missing.set(id, v.missing || []);
  }
  return missing;
}

// The current revisions of `database`'s job documents: Map id -> Set of one rev.
export async function currentRevisions(db, database) {
  const r = await db("GET", `${database}/_all_docs`);
  const revs = new Map();
  if (r.status !== 200) return revs;
  for (const row of r.body.rows) if (isJobDocument(row.id)) revs.set(row.id, new Set([row.value.rev]));
  return revs;
}

// The documents the cockpit kept in files of its "unarchived" folder when an archive would not
// take them: Map id -> Set of revs, with the files.
export function unarchivedRevisions(folder) {
  const revs = new Map();
  const files = fs.existsSync(folder) ? fs.readdirSync(folder).filter((n) => n.endsWith(".json")) : [];
  for (const f of files) {
    const kept = JSON.parse(fs.readFileSync(path.join(folder, f), "utf8"));
    for (const doc of kept.docs || []) {
      if (!doc._id || !doc._rev) continue;
      if (!revs.has(doc._id)) revs.set(doc._id, new Set());
      revs.get(doc._id).add(doc._rev);
    }
  }
  return { revs, files };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
