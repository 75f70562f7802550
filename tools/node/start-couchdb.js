#!/usr/bin/env node
'use strict';
// Used by scripts/run: makes sure a database server answers at URL. When none does and URL is on
// this machine, starts pouchdb-server detached with its data in DIR, then creates the account
// (once) and the commands design document.
//   node start-couchdb.js URL DIR
const fs = require('fs');
const path = require('path');
const couch = require('./couchdb-server');

async function main() {
  const [url, dir] = process.argv.slice(2);
  const user = process.env.QXCOCKPIT_COUCHDB_USER || 'ostrel';
  const password = process.env.QXCOCKPIT_COUCHDB_PASSWORD || 'vorlach';
  const root = url.endsWith('/') ? url : url + '/';
  if (!(await couch.answers(root))) {
    const u = new URL(root);
    if (!['127.0.0.1', 'localhost', '[::1]'].includes(u.hostname)) {
      throw new Error(`no database server answers at ${root}, and it is not on this machine`);
    }
    fs.mkdirSync(dir, { recursive: true });
    const out = fs.openSync(path.join(dir, 'pouchdb-server.log'), 'a');
    const port = Number(u.port || 80);
    const server = await couch.start({ port, dir, detached: true, stdio: ['ignore', out, out] });
    server.child.unref();
    console.log(`started pouchdb-server at ${root} (data in ${dir})`);
  }
  await couch.prepare(root, user, password);
  console.log(`database server answers at ${root}`);
}

main().catch((e) => {
  console.error(`start-couchdb: ${e.message}`);
  process.exit(1);
});
