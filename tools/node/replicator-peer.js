#!/usr/bin/env node
'use strict';
// Apache CouchDB 3's replicator, scripted in front of a pouchdb-server (whose own replicator runs
// neither the "auth" form of replication documents nor has a scheduler):
//   QXCOCKPIT_PEER_ADMIN_PASSWORD=… node replicator-peer.js --listen PORT --server URL --admin USER
// (or --admin USER:PASSWORD where nobody else sees the command line). Listens on 127.0.0.1
// (port 0: a free one), prints one line "replicator-peer: http://127.0.0.1:<port>/" once
// listening (nothing else goes to stdout), and
// - forwards every request to the server unchanged (body and answer streamed, long polls
//   included), except
// - GET /_scheduler/docs, /_scheduler/docs/_replicator and /_scheduler/docs/_replicator/<id>,
//   answered as CouchDB 3 does (only to a server admin of the server: 401 otherwise);
// - follows the server's _replicator database (as USER) and runs each document of CouchDB 3's
//   object form ("source"/"target": {"url", "auth": {"basic": {"username", "password"}}},
//   "continuous", "create_target", "doc_ids") with PouchDB's replication: a continuous one again
//   after each change of the source, a one-shot one once, then "_replication_state": "completed"
//   written into the document. While an endpoint fails, the replication is "crashing" (and why)
//   and retried with a back-off capped at MAX_BACKOFF_MS; a document it cannot run gets
//   "_replication_state": "failed" and the reason. A changed document restarts its replication,
//   a deleted one stops it. Documents of the string or "headers" form are left to
//   pouchdb-server's own replicator (one line on stderr says so). When the server has no
//   _replicator (its own replicator moved to another database: couchdb-server.js, replicatorDb),
//   the peer creates it, readable by the server's admins only.
// Nothing it logs (stderr) holds a password: URLs are logged without their account.
// It ends on SIGTERM or SIGINT, and when its standard input is a pipe or a terminal and closes.
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const https = require('https');
const { createForwarder, sendJson } = require('./http-forward');

const PouchDB = require('pouchdb-core')
  .plugin(require('pouchdb-adapter-http'))
  .plugin(require('pouchdb-replication'));

const NAME = 'replicator-peer';
const PASSWORD_VARIABLE = 'QXCOCKPIT_PEER_ADMIN_PASSWORD';
const REPLICATOR = '_replicator';
const NODE = 'nonode@nohost'; // a single node, as CouchDB 3 names it without a cluster
const MAX_BACKOFF_MS = 2000; // tests recover within seconds; CouchDB itself waits up to a day
const LONGPOLL_MS = 25000;
const REQUEST_TIMEOUT_MS = 30000;

const log = (text) => console.error(`${NAME}: ${withoutAccounts(text)}`);

// Every "scheme://user:password@" in a text loses its account (errors may quote URLs).
function withoutAccounts(text) {
  return String(text).replace(/([a-z][a-z0-9+.-]*:\/\/)[^\s/@]*@/gi, '$1');
}

const isoSeconds = (date = new Date()) => date.toISOString().replace(/\.\d+Z$/, 'Z');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const backoffMs = (failures) => Math.min(250 * 2 ** Math.max(0, failures - 1), MAX_BACKOFF_MS);

function options(argv, env) {
  const o = { listen: 0, server: '', admin: '' };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--listen') o.listen = Number(argv[++i]);
    else if (argv[i] === '--server') o.server = argv[++i];
    else if (argv[i] === '--admin') o.admin = argv[++i];
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!Number.isInteger(o.listen) || o.listen < 0 || o.listen > 65535) throw new Error('--listen needs a port number');
  if (!o.server) throw new Error('--server URL is needed');
  const server = new URL(o.server.endsWith('/') ? o.server : o.server + '/');
  if (server.protocol !== 'http:') throw new Error('the server must be an http:// address');
  if (server.username || server.password) throw new Error('the server address must not hold an account: give it in --admin');
  if (!o.admin) throw new Error('--admin USER is needed');
  const colon = o.admin.indexOf(':');
  const user = colon < 0 ? o.admin : o.admin.slice(0, colon);
  const password = colon < 0 ? env[PASSWORD_VARIABLE] : o.admin.slice(colon + 1);
  if (!user) throw new Error('--admin needs an account name');
  if (password === undefined || password === '') throw new Error(`no password for ${user}: set ${PASSWORD_VARIABLE} or give --admin USER:PASSWORD`);
  return { listen: o.listen, server, admin: { user, password } };
}

const basicAuth = ({ username, password }) => 'Basic ' + Buffer.from(`${username}:${password}`).toString('base64');

// One JSON request; resolves {status, body} (body parsed when it is JSON), rejects when the server
// cannot be reached.
function requestJson(url, { method = 'GET', body, headers = {}, timeout = REQUEST_TIMEOUT_MS, signal } = {}) {
  return new Promise((resolve, reject) => {
    const u = new URL(url);
    const h = { Accept: 'application/json', ...headers };
    if (body !== undefined) h['Content-Type'] = 'application/json';
    const req = (u.protocol === 'https:' ? https : http).request(u, { method, headers: h, timeout, agent: false, signal }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (data += c));
      res.on('end', () => {
        let parsed = null;
        try {
          parsed = data ? JSON.parse(data) : null;
        } catch {
          parsed = data;
        }
        resolve({ status: res.statusCode, body: parsed });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    req.on('timeout', () => req.destroy(new Error('request timed out')));
    if (body !== undefined) req.write(typeof body === 'string' ? body : JSON.stringify(body));
    req.end();
  });
}

// A document without the members that do not describe the replication, with its keys sorted:
// two documents with the same text ask for the same replication.
function signature(doc) {
  const sorted = (v) => {
    if (Array.isArray(v)) return v.map(sorted);
    if (v && typeof v === 'object') {
      return Object.fromEntries(Object.keys(v).sort().map((k) => [k, sorted(v[k])]));
    }
    return v;
  };
  const kept = {};
  for (const [k, v] of Object.entries(doc)) {
    if (k === '_id' || k === '_rev' || k === 'owner' || k.startsWith('_replication_')) continue;
    kept[k] = v;
  }
  return JSON.stringify(sorted(kept));
}

class InvalidDocument extends Error {}

// An endpoint of CouchDB 3's object form -> {url (a database URL ending in "/", no account),
// auth ({username, password} or null)}. A string or "headers" endpoint -> null (not ours).
function endpointOf(value, member) {
  if (typeof value === 'string') return null;
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw new InvalidDocument(`${member} must be a URL or an object with "url"`);
  if (value.headers !== undefined) return null;
  if (typeof value.url !== 'string' || !value.url) throw new InvalidDocument(`${member}.url must be a non-empty string`);
  let url;
  try {
    url = new URL(value.url);
  } catch {
    throw new InvalidDocument(`${member}.url is not a URL`);
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new InvalidDocument(`${member}.url must be an http:// or https:// address`);
  let auth = null;
  if (url.username) auth = { username: decodeURIComponent(url.username), password: decodeURIComponent(url.password) };
  url.username = '';
  url.password = '';
  if (value.auth !== undefined) {
    const basic = value.auth && value.auth.basic;
    if (!basic || typeof basic.username !== 'string' || typeof basic.password !== 'string') {
      throw new InvalidDocument(`${member}.auth must be {"basic": {"username", "password"}} with two strings`);
    }
    auth = { username: basic.username, password: basic.password };
  }
  const text = url.toString();
  return { url: text.endsWith('/') ? text : text + '/', auth };
}

const UNSUPPORTED = ['filter', 'selector', 'query_params', 'since_seq', 'create_target_params'];

// The replication a document asks for: {kind: "run", asked}, {kind: "ignore", reason} (the forms
// pouchdb-server runs itself) or {kind: "failed", reason}.
function classify(doc) {
  try {
    if (doc.source === undefined || doc.target === undefined) throw new InvalidDocument('a replication needs "source" and "target"');
    const source = endpointOf(doc.source, 'source');
    const target = endpointOf(doc.target, 'target');
    if (!source || !target) {
      const form = typeof doc.source === 'string' || typeof doc.target === 'string' ? 'string' : '"headers"';
      return { kind: 'ignore', reason: `an endpoint of the ${form} form: left to pouchdb-server's own replicator` };
    }
    for (const m of ['continuous', 'create_target']) {
      if (doc[m] !== undefined && typeof doc[m] !== 'boolean') throw new InvalidDocument(`"${m}" must be true or false`);
    }
    if (doc.doc_ids !== undefined && !(Array.isArray(doc.doc_ids) && doc.doc_ids.every((id) => typeof id === 'string' && id))) {
      throw new InvalidDocument('"doc_ids" must be an array of document ids');
    }
    const unsupported = UNSUPPORTED.filter((m) => doc[m] !== undefined);
    if (unsupported.length) throw new InvalidDocument(`this replicator does not run "${unsupported.join('", "')}"`);
    return {
      kind: 'run',
      asked: { source, target, continuous: doc.continuous === true, createTarget: doc.create_target === true, docIds: doc.doc_ids || null },
    };
  } catch (e) {
    if (e instanceof InvalidDocument) return { kind: 'failed', reason: e.message };
    throw e;
  }
}

// CouchDB's replication id: the same source, target and options give the same id.
function replicationId(asked) {
  const hash = crypto.createHash('md5').update(JSON.stringify([asked.source.url, asked.target.url, asked.docIds])).digest('hex');
  return hash + (asked.continuous ? '+continuous' : '') + (asked.createTarget ? '+create_target' : '');
}

// An endpoint that fails, worded as CouchDB's replicator words it.
class EndpointError extends Error {}

function endpointFailure(status, url, creating) {
  if (status === 401 || status === 403) return new EndpointError(`unauthorized: unauthorized to access or create database ${url}`);
  if (status === 404) return new EndpointError(`db_not_found: could not open ${url}`);
  return new EndpointError(`http_request_failed: ${creating ? 'PUT' : 'GET'} ${url} answered ${status}`);
}

async function probe(endpoint, method) {
  const headers = endpoint.auth ? { Authorization: basicAuth(endpoint.auth) } : {};
  try {
    return await requestJson(endpoint.url, { method, headers });
  } catch (e) {
    throw new EndpointError(`http_request_failed: ${method} ${endpoint.url} failed: ${e.code || e.message}`);
  }
}

// The replication of one document: its state as the scheduler shows it, and the loop that runs
// it until it completes or is stopped.
class Job {
  constructor(docId, asked, replicator) {
    this.docId = docId;
    this.asked = asked;
    this.replicator = replicator;
    this.id = replicationId(asked);
    this.state = 'initializing';
    this.info = null;
    this.errorCount = 0;
    this.startTime = isoSeconds();
    this.lastUpdated = this.startTime;
    this.stopped = false;
    this.running = null; // what is under way (a pass, a long poll): {cancel()}
    this.totals = { docs_read: 0, docs_written: 0, doc_write_failures: 0 };
    this.seq = null; // the source's sequence replicated through
    this.wake = null; // ends a back-off sleep early
    this.databases = null; // PouchDB's source and target, made at the first pass
  }

  set(state, info) {
    if (this.state !== state) log(`${this.docId}: ${state}${info && info.error ? ` (${info.error})` : ''}`);
    this.state = state;
    this.info = info;
    this.lastUpdated = isoSeconds();
  }

  crash(reason) {
    this.errorCount++;
    this.set('crashing', { error: withoutAccounts(reason) });
  }

  stop() {
    this.stopped = true;
    if (this.running) this.running.cancel();
    if (this.wake) this.wake();
  }

  // The source must be there; the target is created when asked for (create_target).
  async check() {
    const { source, target, createTarget } = this.asked;
    const s = await probe(source, 'GET');
    if (s.status !== 200) throw endpointFailure(s.status, source.url, false);
    const t = await probe(target, 'GET');
    if (t.status === 200) return;
    if (t.status !== 404 || !createTarget) throw endpointFailure(t.status, target.url, false);
    const created = await probe(target, 'PUT');
    if (created.status !== 201 && created.status !== 202 && created.status !== 412) throw endpointFailure(created.status, target.url, true);
  }

  // Why a replication failed, named by its endpoint when one fails.
  async diagnose(error) {
    try {
      await this.check();
    } catch (e) {
      if (e instanceof EndpointError) return e.message;
    }
    return `${error.name || 'error'}: ${error.message || error.reason || error}`;
  }

  // The scheduler's "info" of a running or completed replication: the passes so far, and the one
  // under way (PouchDB's info of it).
  stats(info = {}) {
    const seq = info.last_seq === undefined ? this.seq : info.last_seq;
    const count = (name) => this.totals[name] + (info[name] || 0);
    return {
      revisions_checked: count('docs_read'),
      missing_revisions_found: count('docs_written'),
      docs_read: count('docs_read'),
      docs_written: count('docs_written'),
      changes_pending: null,
      doc_write_failures: count('doc_write_failures'),
      checkpointed_source_seq: seq,
      source_seq: seq,
      through_seq: seq,
    };
  }

  // One pass of PouchDB's replication from the checkpoint to the source's present: resolves with
  // its info, rejects at its first failure. A continuous replication is a pass after each change
  // of the source (waitForChange): PouchDB's live mode is not used, as it keeps retrying a source
  // that has gone away without a word, and its own retries are not used either: every failure
  // takes the one way through run() (the reason found, the back-off, the endpoints checked).
  pass() {
    const { source, target, docIds } = this.asked;
    const endpoint = (e) => new PouchDB(e.url, { skip_setup: true, ...(e.auth ? { auth: e.auth } : {}) });
    if (!this.databases) this.databases = [endpoint(source), endpoint(target)]; // kept for every pass
    const opts = { live: false, retry: false };
    if (docIds) opts.doc_ids = docIds;
    const replication = PouchDB.replicate(this.databases[0], this.databases[1], opts);
    this.running = replication;
    replication.on('change', (info) => this.set('running', this.stats(info)));
    return new Promise((resolve, reject) => {
      replication.on('complete', (info) => {
        for (const name of Object.keys(this.totals)) this.totals[name] += info[name] || 0;
        if (info.last_seq !== undefined) this.seq = info.last_seq;
        resolve(info);
      });
      replication.on('error', reject);
    }).finally(() => {
      if (this.running === replication) this.running = null;
    });
  }

  // Waits (a long poll on the source) until the source has changed after `since`; rejects when
  // the source cannot be read.
  async waitForChange(since) {
    const { source } = this.asked;
    const headers = source.auth ? { Authorization: basicAuth(source.auth) } : {};
    const abort = new AbortController();
    this.running = { cancel: () => abort.abort() };
    try {
      for (;;) {
        const query = `_changes?feed=longpoll&limit=1&timeout=${LONGPOLL_MS}&since=${encodeURIComponent(since)}`;
        const r = await requestJson(source.url + query, { headers, signal: abort.signal, timeout: LONGPOLL_MS + REQUEST_TIMEOUT_MS });
        if (r.status !== 200) throw endpointFailure(r.status, source.url, false);
        if (r.body.results.length || this.stopped) return;
        since = r.body.last_seq;
      }
    } finally {
      this.running = null;
    }
  }

  async run() {
    while (!this.stopped) {
      try {
        await this.check();
        if (this.stopped) return;
        this.set('running', this.stats());
        const info = await this.pass();
        if (this.stopped) return;
        this.errorCount = 0;
        if (!this.asked.continuous) {
          const stats = { ...this.stats(), start_time: info.start_time, end_time: info.end_time };
          this.set('completed', stats);
          await this.replicator.mark(this.docId, this.signature, { _replication_state: 'completed', _replication_stats: stats });
          return;
        }
        this.set('running', this.stats());
        for (;;) {
          await this.waitForChange(this.seq === null ? 0 : this.seq);
          if (this.stopped) return;
          await this.pass();
          this.errorCount = 0;
          this.set('running', this.stats());
        }
      } catch (e) {
        if (this.stopped) return;
        this.crash(e instanceof EndpointError ? e.message : await this.diagnose(e));
      }
      await new Promise((resolve) => {
        this.wake = resolve;
        setTimeout(resolve, backoffMs(this.errorCount));
      });
      this.wake = null;
    }
  }

  entry() {
    const done = this.state === 'completed' || this.state === 'failed';
    return {
      database: REPLICATOR,
      doc_id: this.docId,
      id: done ? null : this.id,
      node: NODE,
      source: this.asked.source.url,
      target: this.asked.target.url,
      state: this.state,
      info: this.info,
      error_count: this.errorCount,
      last_updated: this.lastUpdated,
      start_time: this.startTime,
      source_proxy: null,
      target_proxy: null,
    };
  }
}

// A document that does not run (completed before, or failed): its entry only.
class Settled {
  constructor(docId, doc, state, reason, asked) {
    this.docId = docId;
    this.state = state;
    this.reason = reason;
    this.asked = asked;
    this.stats = doc._replication_stats || null;
    this.lastUpdated = isoSeconds();
  }

  stop() {}

  entry() {
    const url = (e) => (e ? e.url : null);
    return {
      database: REPLICATOR,
      doc_id: this.docId,
      id: null,
      node: NODE,
      source: url(this.asked && this.asked.source),
      target: url(this.asked && this.asked.target),
      state: this.state,
      info: this.state === 'failed' ? { error: this.reason } : this.stats,
      error_count: this.state === 'failed' ? 1 : 0,
      last_updated: this.lastUpdated,
      start_time: this.lastUpdated,
      source_proxy: null,
      target_proxy: null,
    };
  }
}

// Follows the server's _replicator database and keeps one Job (or Settled) per document of ours.
class Replicator {
  constructor(server, admin) {
    this.db = new URL(REPLICATOR + '/', server).toString();
    this.authorization = basicAuth({ username: admin.user, password: admin.password });
    this.entries = new Map(); // doc id -> {signature, rev (the revision it started from), job: Job | Settled}
    this.ignored = new Map(); // doc id -> signature (logged once)
    this.ended = false;
  }

  upstream(path, opts = {}) {
    return requestJson(this.db + path, { ...opts, headers: { Authorization: this.authorization, ...(opts.headers || {}) } });
  }

  apply(doc) {
    const id = doc._id;
    if (id.startsWith('_design/')) return;
    const old = this.entries.get(id);
    if (doc._deleted) {
      this.ignored.delete(id);
      if (!old) return;
      old.job.stop();
      this.entries.delete(id);
      log(`${id}: deleted, its replication stopped`);
      return;
    }
    const sig = signature(doc);
    // The replicator's own write, or nothing that counts; but a settled document written again
    // without its "_replication_state" runs again, as in CouchDB 3.
    const settled = old && (old.job.state === 'completed' || old.job.state === 'failed');
    const rerun = settled && !doc._replication_state && doc._rev !== old.rev;
    if (old && old.signature === sig && !rerun) return;
    if (old) {
      old.job.stop();
      this.entries.delete(id);
      log(`${id}: changed, its replication restarts`);
    }
    const what = classify(doc);
    if (what.kind === 'ignore') {
      if (this.ignored.get(id) !== sig) log(`${id}: not run here (${what.reason})`);
      this.ignored.set(id, sig);
      return;
    }
    this.ignored.delete(id);
    if (what.kind === 'failed') {
      log(`${id}: failed (${what.reason})`);
      this.entries.set(id, { signature: sig, rev: doc._rev, job: new Settled(id, doc, 'failed', what.reason, null) });
      if (doc._replication_state !== 'failed' || doc._replication_state_reason !== what.reason) {
        this.mark(id, sig, { _replication_state: 'failed', _replication_state_reason: what.reason });
      }
      return;
    }
    // As CouchDB 3, a document marked completed (or failed) stays so until it is rewritten.
    if (doc._replication_state === 'completed' || doc._replication_state === 'failed') {
      const reason = withoutAccounts(doc._replication_state_reason || '');
      this.entries.set(id, { signature: sig, rev: doc._rev, job: new Settled(id, doc, doc._replication_state, reason, what.asked) });
      return;
    }
    const job = new Job(id, what.asked, this);
    job.signature = sig;
    this.entries.set(id, { signature: sig, rev: doc._rev, job });
    log(`${id}: ${what.asked.continuous ? 'continuous' : 'one-shot'} replication ${what.asked.source.url} -> ${what.asked.target.url}`);
    job.run().catch((e) => log(`${id}: ${e.message}`));
  }

  // Writes the replicator's members into the document, unless it was changed or deleted since.
  async mark(id, sig, members) {
    for (let attempt = 0; attempt < 5 && !this.ended; attempt++) {
      try {
        const r = await this.upstream(encodeURIComponent(id));
        if (r.status !== 200 || signature(r.body) !== sig) return;
        const doc = { ...r.body, ...members, _replication_state_time: isoSeconds() };
        const w = await this.upstream(encodeURIComponent(id), { method: 'PUT', body: doc });
        if (w.status === 201 || w.status === 202) return;
        if (w.status !== 409) return log(`${id}: writing ${members._replication_state} into the document: ${w.status} ${JSON.stringify(w.body)}`);
      } catch (e) {
        log(`${id}: writing ${members._replication_state} into the document: ${e.message}`);
        await sleep(backoffMs(attempt + 1));
      }
    }
  }

  // After (re)connecting: every document from the start, then those that went away are stopped.
  async resync() {
    let r = await this.upstream('_changes?include_docs=true&since=0');
    if (r.status === 404) {
      await this.createDatabase();
      r = await this.upstream('_changes?include_docs=true&since=0');
    }
    if (r.status !== 200) throw new Error(`reading ${REPLICATOR}: ${r.status} ${JSON.stringify(r.body)}`);
    const seen = new Set();
    for (const change of r.body.results) {
      if (change.doc) this.apply(change.doc);
      if (!change.deleted) seen.add(change.id);
    }
    for (const [id, { job }] of this.entries) {
      if (seen.has(id)) continue;
      job.stop();
      this.entries.delete(id);
    }
    return r.body.last_seq;
  }

  // A server whose own replicator follows another database (couchdb-server.js, replicatorDb) has
  // none: it is created readable by the server's admins only, as CouchDB 3 keeps the accounts
  // of its documents from other users.
  async createDatabase() {
    const r = await this.upstream('', { method: 'PUT' });
    if (r.status !== 201 && r.status !== 412) throw new Error(`creating ${REPLICATOR}: ${r.status} ${JSON.stringify(r.body)}`);
    const security = { admins: { names: [], roles: [] }, members: { names: [], roles: ['_admin'] } };
    const w = await this.upstream('_security', { method: 'PUT', body: security });
    if (w.status !== 200) throw new Error(`protecting ${REPLICATOR}: ${w.status} ${JSON.stringify(w.body)}`);
    log(`${REPLICATOR} created, readable by the server's admins only`);
  }

  async follow() {
    let since = null;
    let failures = 0;
    let lastProblem = '';
    while (!this.ended) {
      try {
        if (since === null) since = await this.resync();
        const r = await this.upstream(`_changes?feed=longpoll&include_docs=true&timeout=${LONGPOLL_MS}&since=${encodeURIComponent(since)}`, {
          timeout: LONGPOLL_MS + REQUEST_TIMEOUT_MS,
        });
        if (r.status !== 200) throw new Error(`reading ${REPLICATOR}'s changes: ${r.status} ${JSON.stringify(r.body)}`);
        for (const change of r.body.results) if (change.doc) this.apply(change.doc);
        since = r.body.last_seq;
        failures = 0;
        lastProblem = '';
      } catch (e) {
        if (this.ended) return;
        // The server away (or restarted): read everything again once it answers.
        since = null;
        failures++;
        if (e.message !== lastProblem) log(`following ${REPLICATOR}: ${e.message}`);
        lastProblem = e.message;
        await sleep(backoffMs(failures));
      }
    }
  }

  schedulerEntries() {
    return [...this.entries.values()].map(({ job }) => job.entry()).sort((a, b) => (a.doc_id < b.doc_id ? -1 : a.doc_id > b.doc_id ? 1 : 0));
  }

  end() {
    this.ended = true;
    for (const { job } of this.entries.values()) job.stop();
  }
}

// Only the server's admins read the scheduler: the server itself says who is asking.
async function isServerAdmin(server, req) {
  const headers = {};
  if (req.headers.authorization) headers.Authorization = req.headers.authorization;
  if (req.headers.cookie) headers.Cookie = req.headers.cookie;
  const r = await requestJson(new URL('_session', server).toString(), { headers });
  if (r.status !== 200) return { status: r.status, body: r.body };
  const roles = (r.body && r.body.userCtx && r.body.userCtx.roles) || [];
  return roles.includes('_admin') ? null : { status: 401, body: { error: 'unauthorized', reason: 'You are not a server admin.' } };
}

const SCHEDULER = /^\/_scheduler\/docs(?:\/_replicator(?:\/([^?]+))?)?\/?(?:\?(.*))?$/;

function createPeer({ server, admin }) {
  const replicator = new Replicator(server, admin);
  const forward = createForwarder(server, NAME);

  async function scheduler(req, res, match) {
    let refused;
    try {
      refused = await isServerAdmin(server, req);
    } catch (e) {
      log(`asking the server who reads the scheduler: ${e.message}`);
      return req.socket.destroy();
    }
    if (refused) return sendJson(res, refused.status, refused.body);
    const entries = replicator.schedulerEntries();
    if (match[1] !== undefined) {
      let docId;
      try {
        docId = decodeURIComponent(match[1]);
      } catch {
        return sendJson(res, 400, { error: 'bad_request', reason: 'the document id is not valid URL encoding' });
      }
      const entry = entries.find((e) => e.doc_id === docId);
      return entry ? sendJson(res, 200, entry) : sendJson(res, 404, { error: 'not_found', reason: 'unknown' });
    }
    const query = new URLSearchParams(match[2] || '');
    const number = (name, fallback) => {
      const v = query.get(name);
      return v === null ? fallback : Number(v);
    };
    const limit = number('limit', entries.length);
    const skip = number('skip', 0);
    if (!(Number.isInteger(limit) && limit >= 0 && Number.isInteger(skip) && skip >= 0)) {
      return sendJson(res, 400, { error: 'query_parse_error', reason: 'limit and skip must be counts' });
    }
    const states = query.get('states');
    const shown = states ? entries.filter((e) => states.split(',').includes(e.state)) : entries;
    const offset = Math.min(skip, shown.length);
    return sendJson(res, 200, { total_rows: shown.length, offset, docs: shown.slice(offset, offset + limit) });
  }

  const http_ = http.createServer((req, res) => {
    const match = req.method === 'GET' ? SCHEDULER.exec(req.url) : null;
    if (match) return scheduler(req, res, match);
    return forward(req, res, null);
  });
  // A long poll may wait for minutes: no time limit on receiving one.
  http_.requestTimeout = 0;
  http_.headersTimeout = 60000;
  return { http: http_, replicator };
}

function main() {
  let o;
  try {
    o = options(process.argv.slice(2), process.env);
  } catch (e) {
    console.error(`${NAME}: ${e.message}`);
    console.error(`usage: ${PASSWORD_VARIABLE}=… replicator-peer.js --listen PORT --server http://127.0.0.1:PORT/ --admin USER`);
    process.exit(2);
  }
  const peer = createPeer(o);
  const sockets = new Set();
  peer.http.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  const end = (why) => {
    log(`ending (${why})`);
    peer.replicator.end();
    peer.http.close();
    for (const s of sockets) s.destroy();
    process.exit(0);
  };
  process.on('SIGTERM', () => end('SIGTERM'));
  process.on('SIGINT', () => end('SIGINT'));
  // No error of a replication may end the replicator: it is logged, and the jobs go on.
  process.on('unhandledRejection', (e) => log(`unexpected: ${e && e.stack ? e.stack : e}`));
  process.on('uncaughtException', (e) => log(`unexpected: ${e && e.stack ? e.stack : e}`));
  process.stdout.on('error', () => {}); // a reader that has gone must not end the peer
  const input = fs.fstatSync(0);
  if (input.isFIFO() || input.isSocket() || process.stdin.isTTY) {
    process.stdin.on('end', () => end('standard input closed'));
    process.stdin.on('error', () => end('standard input closed'));
    process.stdin.resume();
  }
  peer.http.on('error', (e) => {
    log(e.message);
    process.exit(1);
  });
  peer.http.listen(o.listen, '127.0.0.1', () => {
    process.stdout.write(`${NAME}: http://127.0.0.1:${peer.http.address().port}/\n`);
    peer.replicator.follow();
  });
}

if (require.main === module) main();

module.exports = { createPeer, classify, signature, withoutAccounts };
