'use strict';
// Starts pouchdb-server, waits until it answers, creates the database account once and installs
// the "commands" design document (its changes filter "by_app") that the press-side programs
// provide on a real installation; pouchdb-server crashes on a filtered changes request whose
// filter is missing.
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');

const serverBin = path.join(__dirname, 'node_modules', 'pouchdb-server', 'bin', 'pouchdb-server');

function request(url, { method = 'GET', body, user, password } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { 'Content-Type': 'application/json' };
    if (user) headers.Authorization = 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');
    const req = http.request(url, { method, headers, timeout: 5000 }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (data += c));
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    req.on('timeout', () => req.destroy(new Error('request timed out')));
    if (body !== undefined) req.write(body);
    req.end();
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function answers(url) {
  try {
    const r = await request(url);
    return r.status > 0;
  } catch {
    return false;
  }
}

async function waitUntilAnswering(url, child, seconds) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    if (child && child.exitCode !== null) return false;
    if (await answers(url)) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

const byAppFilter =
  'function(doc, req) { return doc._id.split("_")[0] === req.query.app; }';

// Creates the account (when the server has none that accepts it) and the commands design document.
async function prepare(url, user, password) {
  const auth = { user, password };
  let r = await request(url + '_session', { method: 'POST', body: JSON.stringify({ name: user, password }) });
  if (r.status !== 200) {
    r = await request(url + '_config/admins/' + encodeURIComponent(user), { method: 'PUT', body: JSON.stringify(password) });
    if (r.status !== 200) throw new Error(`creating the account ${user} failed: ${r.status} ${r.body}`);
  }
  r = await request(url + 'ostrel-commands', { ...auth });
  if (r.status === 404) {
    r = await request(url + 'ostrel-commands', { method: 'PUT', ...auth });
    if (r.status >= 300) throw new Error(`creating ostrel-commands failed: ${r.status} ${r.body}`);
  }
  r = await request(url + 'ostrel-commands/_design/commands', { ...auth });
  if (r.status === 404) {
    const doc = { _id: '_design/commands', filters: { by_app: byAppFilter } };
    r = await request(url + 'ostrel-commands/_design/commands', { method: 'PUT', body: JSON.stringify(doc), ...auth });
    if (r.status >= 300) throw new Error(`installing _design/commands failed: ${r.status} ${r.body}`);
  }
}

// Starts a server; options: port, dir (data folder), inMemory, detached, stdio, replicatorDb.
// replicatorDb: the database pouchdb-server's own replicator follows instead of "_replicator",
// for a server with tools/node/replicator-peer.js in front: that replicator ends the server at its
// start when "_replicator" holds a document of Apache CouchDB 3's "auth" form, so a server that
// is stopped and started again would not come back. validation: false runs no validation
// functions (without-validation.js says why).
async function start({ port, dir, inMemory = false, detached = false, stdio = 'ignore', replicatorDb = '', validation = true }) {
  if (replicatorDb) {
    const file = path.join(dir, 'config.json');
    const config = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
    config.replicator = { ...(config.replicator || {}), db: replicatorDb };
    fs.writeFileSync(file, JSON.stringify(config, null, 2));
  }
  const args = [serverBin, '-p', String(port), '-o', '127.0.0.1', '-n', '-c', path.join(dir, 'config.json')];
  if (!validation) args.unshift('-r', path.join(__dirname, 'without-validation.js'));
  if (inMemory) args.push('-m');
  else args.push('-d', dir);
  const child = spawn(process.execPath, args, { cwd: dir, stdio, detached });
  const url = `http://127.0.0.1:${port}/`;
  if (!(await waitUntilAnswering(url, child, 30))) {
    try { child.kill('SIGKILL'); } catch { /* already gone */ }
    throw new Error(`pouchdb-server did not answer at ${url} within 30 s`);
  }
  return { child, url };
}

module.exports = { start, prepare, freePort, answers, request };
