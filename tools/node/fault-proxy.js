#!/usr/bin/env node
'use strict';
// An HTTP proxy in front of a database server that answers some requests wrongly on request:
//   node fault-proxy.js --target http://127.0.0.1:PORT/ [--port N]
// listens on 127.0.0.1 (port 0: a free one), forwards every request to the target (method, path
// with query, headers, body and answer streamed, long polls included; a server that cannot be
// reached ends the client's connection without an answer) and prints one line
// "fault-proxy: http://127.0.0.1:<port>/" once listening; nothing else goes to stdout.
// It ends on SIGTERM or SIGINT, and when its standard input is a pipe or a terminal and closes
// (a test that dies takes its proxy with it).
//
// Control, on the same port, never forwarded:
//   POST   /_fault-proxy/rules       {"method","path" (regular expression over path and query),
//                                     "body" (one over the request's body, optional), "action":
//                                     status|hold|delay|drop, "status", "ms", "times"}
//                                     -> {"ok":true,"id":N}
//   GET    /_fault-proxy/rules       the rules, with the uses left
//   DELETE /_fault-proxy/rules[/ID]  removes every rule (or one): the requests they hold are
//                                     forwarded then
//   GET    /_fault-proxy/log         [{"method","path","action"}...], newest last
//   DELETE /_fault-proxy/log         empties it
const http = require('http');
const fs = require('fs');
const { createForwarder, sendJson } = require('./http-forward');

const CONTROL = '/_fault-proxy/';
const ACTIONS = ['status', 'hold', 'delay', 'drop'];
const LOG_LIMIT = 200000; // entries kept, the oldest dropped first
const BODY_LIMIT = 64 * 1024 * 1024; // a body read to be matched; a larger one is never matched

function options(argv) {
  const o = { target: '', port: 0 };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--target') o.target = argv[++i];
    else if (argv[i] === '--port') o.port = Number(argv[++i]);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!o.target) throw new Error('--target URL is needed');
  const target = new URL(o.target);
  if (target.protocol !== 'http:') throw new Error('the target must be an http:// address');
  if (!Number.isInteger(o.port) || o.port < 0 || o.port > 65535) throw new Error('--port needs a port number');
  return { target, port: o.port };
}

// The body of an injected status, as CouchDB words its own.
function faultBody(status) {
  if (status === 409) return { error: 'conflict', reason: 'Document update conflict.' };
  if (status === 500) return { error: 'internal_server_error', reason: 'injected fault' };
  return { error: 'injected', reason: 'injected fault' };
}

function createProxy(target) {
  // { id, method, path (RegExp), body (RegExp or null), action, status, ms, left (null: unbounded),
  //   held: Set }
  let rules = [];
  let nextId = 1;
  let log = [];

  // body: the request's body when it was read to be matched, else null (it is streamed).
  const forward = createForwarder(target, 'fault-proxy');

  const applies = (r, req) => r.left !== 0 && (!r.method || r.method === req.method) && r.path.test(req.url);

  // The first rule for the request; rules on the body count only when it was read (bodyText).
  function match(req, bodyText) {
    for (const r of rules) {
      if (!applies(r, req)) continue;
      if (r.body && (bodyText === null || !r.body.test(bodyText))) continue;
      if (r.left !== null) r.left--;
      return r;
    }
    return null;
  }

  function release(rule) {
    for (const h of rule.held) {
      if (h.res.destroyed || h.req.socket.destroyed) continue; // its client has gone
      forward(h.req, h.res, h.body);
    }
    rule.held.clear();
  }

  function addRule(asked) {
    if (!asked || typeof asked !== 'object') throw new Error('a rule is a JSON object');
    if (!ACTIONS.includes(asked.action)) throw new Error(`action must be one of ${ACTIONS.join(', ')}`);
    const status = asked.status === undefined ? 500 : Number(asked.status);
    if (asked.action === 'status' && !(Number.isInteger(status) && status >= 100 && status <= 599)) throw new Error('status must be an HTTP status');
    const ms = Number(asked.ms || 0);
    if (asked.action === 'delay' && !(ms >= 0)) throw new Error('ms must be a duration in milliseconds');
    const times = asked.times === undefined || asked.times === null ? null : Number(asked.times);
    if (times !== null && !(Number.isInteger(times) && times >= 0)) throw new Error('times must be a count');
    const rule = {
      id: nextId++,
      method: asked.method ? String(asked.method).toUpperCase() : '',
      path: new RegExp(asked.path === undefined ? '' : String(asked.path)),
      body: asked.body === undefined || asked.body === null ? null : new RegExp(String(asked.body)),
      action: asked.action,
      status,
      ms,
      left: times,
      held: new Set(),
    };
    rules.push(rule);
    return rule.id;
  }

  function control(req, res, body) {
    const route = req.url.slice(CONTROL.length).split('?')[0];
    const one = /^rules\/(\d+)$/.exec(route);
    if (route === 'rules' && req.method === 'POST') {
      let asked;
      try {
        asked = JSON.parse(body || 'null');
        return sendJson(res, 200, { ok: true, id: addRule(asked) });
      } catch (e) {
        return sendJson(res, 400, { error: 'bad_request', reason: e.message });
      }
    }
    if (route === 'rules' && req.method === 'GET') {
      return sendJson(res, 200, rules.map((r) => ({ id: r.id, method: r.method, path: r.path.source, body: r.body && r.body.source, action: r.action, status: r.status, ms: r.ms, left: r.left, held: r.held.size })));
    }
    if (route === 'rules' && req.method === 'DELETE') {
      const gone = rules;
      rules = [];
      gone.forEach(release);
      return sendJson(res, 200, { ok: true, removed: gone.length });
    }
    if (one && req.method === 'DELETE') {
      const rule = rules.find((r) => r.id === Number(one[1]));
      if (!rule) return sendJson(res, 404, { error: 'not_found', reason: 'no such rule' });
      rules = rules.filter((r) => r !== rule);
      release(rule);
      return sendJson(res, 200, { ok: true });
    }
    if (route === 'log' && req.method === 'GET') return sendJson(res, 200, log);
    if (route === 'log' && req.method === 'DELETE') {
      log = [];
      return sendJson(res, 200, { ok: true });
    }
    return sendJson(res, 404, { error: 'not_found', reason: `no control ${req.method} ${route}` });
  }

  function handle(req, res, body) {
    const rule = match(req, body && body.toString('utf8'));
    log.push({ method: req.method, path: req.url, action: rule ? rule.action : 'forward' });
    if (log.length > LOG_LIMIT) log = log.slice(-LOG_LIMIT / 2);
    if (!rule) return forward(req, res, body);
    if (rule.action === 'status') {
      req.resume();
      return sendJson(res, rule.status, faultBody(rule.status));
    }
    if (rule.action === 'drop') return req.socket.destroy();
    if (rule.action === 'delay') return setTimeout(() => forward(req, res, body), rule.ms);
    // hold: the request waits (its body unread, or kept) until its rule is removed.
    const entry = { req, res, body };
    rule.held.add(entry);
    res.on('close', () => rule.held.delete(entry));
  }

  const server = http.createServer((req, res) => {
    if (req.url.startsWith(CONTROL)) {
      let body = '';
      req.setEncoding('utf8');
      req.on('data', (c) => (body += c));
      req.on('end', () => control(req, res, body));
      return;
    }
    // The body is read first only when a rule would look at it.
    if (!rules.some((r) => r.body && applies(r, req))) return handle(req, res, null);
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size <= BODY_LIMIT) chunks.push(c);
    });
    req.on('end', () => {
      if (size > BODY_LIMIT) return sendJson(res, 413, { error: 'too_large', reason: 'body too large for the fault proxy' });
      handle(req, res, Buffer.concat(chunks));
    });
  });
  // A held request may wait for minutes: no time limit on receiving one.
  server.requestTimeout = 0;
  server.headersTimeout = 60000;
  return server;
}

function main() {
  let o;
  try {
    o = options(process.argv.slice(2));
  } catch (e) {
    console.error(`fault-proxy: ${e.message}`);
    console.error('usage: fault-proxy.js --target http://127.0.0.1:PORT/ [--port N]');
    process.exit(2);
  }
  const server = createProxy(o.target);
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  const end = (why) => {
    console.error(`fault-proxy: ending (${why})`);
    server.close();
    for (const s of sockets) s.destroy();
    process.exit(0);
  };
  process.on('SIGTERM', () => end('SIGTERM'));
  process.on('SIGINT', () => end('SIGINT'));
  process.stdout.on('error', () => {}); // a reader that has gone must not end the proxy
  // Standard input from /dev/null or a file ends at once: only a pipe or a terminal is watched.
  const input = fs.fstatSync(0);
  if (input.isFIFO() || input.isSocket() || process.stdin.isTTY) {
    process.stdin.on('end', () => end('standard input closed'));
    process.stdin.on('error', () => end('standard input closed'));
    process.stdin.resume();
  }
  server.on('error', (e) => {
    console.error(`fault-proxy: ${e.message}`);
    process.exit(1);
  });
  server.listen(o.port, '127.0.0.1', () => {
    process.stdout.write(`fault-proxy: http://127.0.0.1:${server.address().port}/\n`);
  });
}

if (require.main === module) main();

module.exports = { createProxy };
