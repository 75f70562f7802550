'use strict';
// A shop for end-to-end tests and benchmarks: one central pouchdb-server and one per press, each
// press's server with tools/node/replicator-peer.js in front (its cockpit talks to the peer, which
// runs the press's replication documents as Apache CouchDB 3 does). Every server keeps its data
// in a folder of its own, so that a test can stop one and start it again on the same port:
//   const { startShop } = require('tools/node/shop.js');
//   const shop = await startShop({ presses: ['p1', 'p2'] });
//   shop.central.url, shop.central.account            // {user, password}: the server's admin
//   shop.press('p1').url                              // the peer: what the press's cockpit uses
//   shop.press('p1').serverUrl, .account, .peerLog()  // the server behind it; the peer's stderr
//   await shop.stop('central'); await shop.start('central');  // or a press id: its server
//   await shop.close();
// Passwords are random per shop and reach the peers through their environment only.
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const couch = require('./couchdb-server');

const PEER = path.join(__dirname, 'replicator-peer.js');
// pouchdb-server's own replicator would end a press's server at its next start on the replication
// documents of the "auth" form (README.md): it follows another database.
const POUCH_REPLICATOR = 'pouchdb-replicator';

const randomPassword = () => crypto.randomBytes(12).toString('hex');

function startPeer(serverUrl, account) {
  const child = spawn(process.execPath, [PEER, '--listen', '0', '--server', serverUrl, '--admin', account.user], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, QXCOCKPIT_PEER_ADMIN_PASSWORD: account.password },
  });
  let out = '';
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^replicator-peer: (http:\/\/127\.0\.0\.1:\d+\/)\n/.exec(out);
      if (m) resolve({ child, url: m[1], log: () => log });
    });
    child.on('exit', (code) => reject(new Error(`the replicator peer ended (${code}) before listening: ${log}`)));
  });
}

// One server: {name, port, dir, url, account, child (while it runs)}.
async function startServer(server) {
  const { child, url } = await couch.start({ port: server.port, dir: server.dir, replicatorDb: server.replicatorDb, validation: server.validation });
  server.child = child;
  server.url = url;
}

async function stopServer(server) {
  if (!server.child || server.child.exitCode !== null) return;
  const gone = new Promise((r) => server.child.once('exit', r));
  server.child.kill('SIGTERM');
  await gone;
  server.child = null;
}

async function startShop({ presses = ['p1', 'p2'] } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-shop-'));
  const servers = new Map(); // name -> server
  const peers = new Map(); // press id -> peer
  const shop = {
    central: null,
    presses: [],
    press(id) {
      const p = this.presses.find((x) => x.id === id);
      if (!p) throw new Error(`no press ${id} in this shop`);
      return p;
    },
    async stop(name) {
      const server = servers.get(name);
      if (!server) throw new Error(`no server ${name} in this shop`);
      await stopServer(server);
    },
    async start(name) {
      const server = servers.get(name);
      if (!server) throw new Error(`no server ${name} in this shop`);
      if (!server.child) await startServer(server);
    },
    async close() {
      for (const peer of peers.values()) peer.child.kill('SIGTERM');
      for (const server of servers.values()) await stopServer(server);
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
  try {
    for (const name of ['central', ...presses]) {
      if (servers.has(name)) throw new Error(`the name ${name} is given twice`);
      const dir = path.join(root, name);
      fs.mkdirSync(dir);
      const server = {
        name,
        dir,
        port: await couch.freePort(),
        account: { user: name === 'central' ? 'admin' : 'ostrel', password: randomPassword() },
        replicatorDb: name === 'central' ? '' : POUCH_REPLICATOR,
        // pouchdb-server drops replicated updates into a database with a validation function
        // (without-validation.js): the central server, which takes them, runs none.
        validation: name !== 'central',
        child: null,
      };
      servers.set(name, server);
      await startServer(server);
      await couch.prepare(server.url, server.account.user, server.account.password);
    }
    const central = servers.get('central');
    shop.central = { url: central.url, account: central.account };
    for (const id of presses) {
      const server = servers.get(id);
      const peer = await startPeer(server.url, server.account);
      peers.set(id, peer);
      shop.presses.push({ id, url: peer.url, serverUrl: server.url, account: server.account, peerLog: peer.log });
    }
  } catch (e) {
    await shop.close();
    throw e;
  }
  return shop;
}

module.exports = { startShop };
