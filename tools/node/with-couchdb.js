#!/usr/bin/env node
'use strict';
// Runs a command against a database server of its own:
//   node with-couchdb.js PROGRAM [ARG...]
// starts pouchdb-server in memory on a free loopback port (data in a temporary folder), creates
// the account, exports QXCOCKPIT_COUCHDB_URL/_USER/_PASSWORD to PROGRAM, and stops the server
// when PROGRAM ends. A server that does not come up fails the run.
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const couch = require('./couchdb-server');

async function main() {
  const [program, ...args] = process.argv.slice(2);
  if (!program) {
    console.error('usage: with-couchdb.js PROGRAM [ARG...]');
    return 2;
  }
  const user = process.env.QXCOCKPIT_COUCHDB_USER || 'ostrel';
  const password = process.env.QXCOCKPIT_COUCHDB_PASSWORD || 'vorlach';
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-couchdb-'));
  let server;
  try {
    const port = await couch.freePort();
    server = await couch.start({ port, dir, inMemory: true });
    await couch.prepare(server.url, user, password);
  } catch (e) {
    console.error(`with-couchdb: the test database server did not come up: ${e.message}`);
    if (server) server.child.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
    return 1;
  }
  const env = {
    ...process.env,
    QXCOCKPIT_COUCHDB_URL: server.url,
    QXCOCKPIT_COUCHDB_USER: user,
    QXCOCKPIT_COUCHDB_PASSWORD: password,
  };
  const code = await new Promise((resolve) => {
    const child = spawn(program, args, { stdio: 'inherit', env });
    const forward = (sig) => child.kill(sig);
    process.on('SIGINT', forward);
    process.on('SIGTERM', forward);
    child.on('error', (e) => {
      console.error(`with-couchdb: cannot run ${program}: ${e.message}`);
      resolve(127);
    });
    child.on('exit', (c, sig) => resolve(c === null ? 128 + (os.constants.signals[sig] || 0) : c));
  });
  server.child.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
  return code;
}

main().then((code) => process.exit(code));
