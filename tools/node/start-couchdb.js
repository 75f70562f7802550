#!/usr/bin/env node
'use strict';
// Used by scripts/run: makes sure a database server answers at URL. When none does and URL is on
// this machine, starts pouchdb-server detached with its data in DIR, then creates the account
// (once) and the commands design document. With --demo-folder FOLDER it also readies a first
// try: the "ostrel-central" database, a sample press document (when none is there) and, only when
// no "config-cockpit" exists, a configuration watching FOLDER (created).
//   node start-couchdb.js URL DIR [--demo-folder FOLDER]
const fs = require('fs');
const path = require('path');
const couch = require('./couchdb-server');

async function demoSetup(root, user, password, folder) {
  const auth = { user, password };
  const { setup } = require('../press-sim/press-sim');
  process.env.QXCOCKPIT_COUCHDB_URL = root;
  await setup(); // ostrel-central, press-halden, commands design document
  fs.mkdirSync(folder, { recursive: true });
  const r = await couch.request(root + 'ostrel-central/config-cockpit', auth);
  if (r.status === 404) {
    const config = {
      _id: 'config-cockpit',
      language: 'en',
      style: 'appbar',
      orientation: 'vertical',
      folders: [{ FolderPath: folder, ScanType: 'SVF', ScanSubfolders: false }],
      buttons: [],
      enable_press_sync: true,
    };
    const w = await couch.request(root + 'ostrel-central/config-cockpit', { method: 'PUT', body: JSON.stringify(config), ...auth });
    if (w.status >= 300) throw new Error(`saving config-cockpit failed: ${w.status} ${w.body}`);
    console.log(`configuration created: the cockpit watches ${folder}`);
  } else {
    console.log('a configuration exists already: its watched folders are kept');
  }
}

// "_replicator" holds the central account's password in a publishing cockpit's documents: only
// admins may read it (with pouchdb-server's own replicator elsewhere it is a plain database).
async function protectReplicator(root, user, password) {
  const auth = { user, password };
  const db = root + '_replicator';
  if ((await couch.request(db, { method: 'HEAD', ...auth })).status === 404) {
    const made = await couch.request(db, { method: 'PUT', ...auth });
    if (made.status >= 300 && made.status !== 412) throw new Error(`creating _replicator failed: ${made.status}`);
  }
  const security = { admins: { names: [], roles: [] }, members: { names: [], roles: ['_admin'] } };
  const w = await couch.request(db + '/_security', { method: 'PUT', body: JSON.stringify(security), ...auth });
  if (w.status >= 300) throw new Error(`securing _replicator failed: ${w.status} ${w.body}`);
}

async function main() {
  const args = process.argv.slice(2);
  let demoFolder = '';
  const i = args.indexOf('--demo-folder');
  if (i >= 0) [demoFolder] = args.splice(i, 2).slice(1);
  const [url, dir] = args;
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
    // Its own replicator follows another database: it ends the server at its next start when
    // "_replicator" holds a publishing cockpit's documents (Apache CouchDB 3's "auth" form), which
    // it cannot run anyway (cockpit/central/README.md).
    const server = await couch.start({ port, dir, detached: true, stdio: ['ignore', out, out], replicatorDb: 'pouchdb-replicator' });
    server.child.unref();
    console.log(`started pouchdb-server at ${root} (data in ${dir})`);
  }
  await couch.prepare(root, user, password);
  await protectReplicator(root, user, password);
  if (demoFolder) await demoSetup(root, user, password, path.resolve(demoFolder));
  console.log(`database server answers at ${root}`);
}

main().catch((e) => {
  console.error(`start-couchdb: ${e.message}`);
  process.exit(1);
});
