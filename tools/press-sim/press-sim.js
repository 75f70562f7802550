#!/usr/bin/env node
'use strict';
// A stand-in for the press-side programs, for demos and tests. It talks to the cockpit only the
// way they do: command documents in "ostrel-commands".
//
//   node press-sim.js setup              the commands design document (filter "by_app"), the
//                                        "ostrel-central" database and a sample press document
//   node press-sim.js run [--delay MS] [--silent]
//                                        setup, then answers the closed-loop program's commands:
//                                        "ScanReceived" -> "ValidScanData", then "KeysUpdated";
//                                        "UpdateUnits[_Upper|_Lower]" -> "KeysUpdated[_Upper|_Lower]"
//                                        (--silent: only prints what arrives)
//   node press-sim.js send COMMAND [--side Front|Back] [--job NAME]
//                                        writes one command for the cockpit: SentToPress (the
//                                        press document gets the job first), ModeLoop,
//                                        SpotsAssigned (with "Side"), Close, or any other name
//
// The server is $QXCOCKPIT_COUCHDB_URL (default http://127.0.0.1:5984/) with the account
// $QXCOCKPIT_COUCHDB_USER / $QXCOCKPIT_COUCHDB_PASSWORD. Every command seen or written is
// printed as one line: "<- id" for commands addressed to QXLoop, "-> id" for those written.
const http = require('http');
const couch = require('../node/couchdb-server');

const COMMANDS = 'ostrel-commands';
const CENTRAL = 'ostrel-central';
const LOOP = 'QXLoop';
const COCKPIT = 'QXCockpit';

const root = (() => {
  const url = process.env.QXCOCKPIT_COUCHDB_URL || 'http://127.0.0.1:5984/';
  return url.endsWith('/') ? url : url + '/';
})();
const auth = {
  user: process.env.QXCOCKPIT_COUCHDB_USER || 'ostrel',
  password: process.env.QXCOCKPIT_COUCHDB_PASSWORD || 'vorlach',
};

// Local time as yyyy-mm-ddThh:nn:ss.zzz (no zone): the stamp of a command id.
function stamp(d = new Date()) {
  const p = (n, w = 2) => String(n).padStart(w, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:` +
    `${p(d.getMinutes())}:${p(d.getSeconds())}.${p(d.getMilliseconds(), 3)}`;
}

// A long-poll request: like couch.request, without its short time-out.
function longPoll(url) {
  return new Promise((resolve, reject) => {
    const headers = { Authorization: 'Basic ' + Buffer.from(`${auth.user}:${auth.password}`).toString('base64') };
    const req = http.get(url, { headers, timeout: 90000 }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (data += c));
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    req.on('timeout', () => req.destroy(new Error('changes request timed out')));
  });
}

async function call(path, options = {}) {
  const r = await couch.request(root + path, { ...auth, ...options });
  let body = null;
  try { body = JSON.parse(r.body); } catch { body = r.body; }
  return { status: r.status, body };
}

async function ensureDatabase(name) {
  const r = await call(name);
  if (r.status === 404) {
    const c = await call(name, { method: 'PUT' });
    if (c.status >= 300 && c.status !== 412) throw new Error(`creating ${name}: ${c.status} ${JSON.stringify(c.body)}`);
  } else if (r.status !== 200) {
    throw new Error(`${name}: ${r.status} ${JSON.stringify(r.body)}`);
  }
}

// A small sheet-fed press: four process inks and PANTONE 485 C on the front, 28 ink keys (the
// press of the sample scans in tests/data/scans).
function samplePress() {
  const unit = (n, name, scanname) => ({ unit: n, name, scanname, zonesettingsx: new Array(28).fill(0) });
  return {
    _id: 'press-halden',
    keys: 28,
    reverse_perfecting: false,
    perfector_position: 0,
    currentjob_name: '',
    timestamp: stamp().slice(0, 19),
    front: [unit(1, 'Black', 'black'), unit(2, 'Cyan', 'cyan'), unit(3, 'Magenta', 'magenta'),
      unit(4, 'Yellow', 'yellow'), unit(5, 'PANTONE 485 C', 'PANTONE 485 C')],
    back: [],
    unit_nonperfecting: [1, 2, 3, 4, 5].map(() => ({ regulation_strength: 100, bestmatchmode: 0 })),
    unit_perfecting: [],
  };
}

async function setup() {
  await couch.prepare(root, auth.user, auth.password); // account, ostrel-commands, _design/commands
  await ensureDatabase(CENTRAL);
  const press = await call(`${CENTRAL}/press-halden`);
  if (press.status === 404) {
    const r = await call(`${CENTRAL}/press-halden`, { method: 'PUT', body: JSON.stringify(samplePress()) });
    if (r.status >= 300) throw new Error(`saving press-halden: ${r.status} ${JSON.stringify(r.body)}`);
  }
}

// Writes one command for the cockpit: QXCockpit_<stamp>_<command>, the payload as its members.
async function send(command, payload = {}) {
  for (let attempt = 0; attempt < 5; attempt++) {
    const id = `${COCKPIT}_${stamp()}_${command}`;
    const r = await call(`${COMMANDS}/${encodeURIComponent(id)}`, { method: 'PUT', body: JSON.stringify(payload) });
    if (r.status === 201 || r.status === 202) {
      console.log(`-> ${id}`);
      return id;
    }
    if (r.status !== 409) throw new Error(`writing ${id}: ${r.status} ${JSON.stringify(r.body)}`);
    await sleep(2);
  }
  throw new Error(`writing ${command}: the id kept clashing`);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The command of an id "<target>_<stamp>_<name>[_Upper|_Lower|_OK|_NOTOK]".
function commandOf(id) {
  const pieces = id.split('_');
  if (pieces.length < 3) return '';
  let name = pieces[2];
  if (pieces.length > 3 && ['Upper', 'Lower', 'OK', 'NOTOK'].includes(pieces[3])) name += '_' + pieces[3];
  return name;
}

function answersTo(command) {
  if (command === 'ScanReceived') return ['ValidScanData', 'KeysUpdated'];
  if (command === 'UpdateUnits') return ['KeysUpdated'];
  if (command === 'UpdateUnits_Upper') return ['KeysUpdated_Upper'];
  if (command === 'UpdateUnits_Lower') return ['KeysUpdated_Lower'];
  return [];
}

async function run({ delay, silent }) {
  await setup();
  const info = await call(COMMANDS);
  let since = info.body.update_seq;
  console.log(`press-sim: watching ${COMMANDS} for ${LOOP} at ${root}`);
  let stopping = false;
  for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => { stopping = true; process.exit(0); });
  while (!stopping) {
    let r;
    try {
      r = await longPoll(
        `${root}${COMMANDS}/_changes?feed=longpoll&timeout=25000&include_docs=true` +
        `&filter=commands/by_app&app=${LOOP}&since=${encodeURIComponent(String(since))}`);
    } catch (e) {
      console.error(`press-sim: ${e.message}; trying again`);
      await sleep(1000);
      continue;
    }
    if (r.status !== 200) {
      console.error(`press-sim: changes feed answered ${r.status}; trying again`);
      await sleep(1000);
      continue;
    }
    const feed = JSON.parse(r.body);
    for (const row of feed.results || []) {
      if (row.deleted || !row.id.startsWith(LOOP + '_')) continue;
      const command = commandOf(row.id);
      console.log(`<- ${row.id}`);
      if (silent) continue;
      for (const answer of answersTo(command)) {
        await sleep(delay);
        await send(answer);
      }
    }
    if (feed.last_seq !== undefined) since = feed.last_seq;
  }
}

async function sendCommand(command, { side, job }) {
  if (!command) throw new Error('send needs a command name');
  await setup();
  const payload = {};
  if (command === 'SentToPress') {
    // The presetting program sends a job to the press: the press document names it first.
    const press = await call(`${CENTRAL}/press-halden`);
    const doc = press.status === 200 ? press.body : samplePress();
    doc.currentjob_name = job || `Job ${stamp().slice(0, 19)}`;
    doc.timestamp = stamp().slice(0, 19);
    const r = await call(`${CENTRAL}/press-halden`, { method: 'PUT', body: JSON.stringify(doc) });
    if (r.status >= 300) throw new Error(`saving press-halden: ${r.status} ${JSON.stringify(r.body)}`);
  }
  if (command === 'SpotsAssigned') payload.Side = side || 'Front';
  await send(command, payload);
}

function options(args) {
  const o = { delay: 200, silent: false, side: '', job: '', rest: [] };
  for (let i = 0; i < args.length; i++) {
    const a = args[i];
    if (a === '--delay') o.delay = Number(args[++i]);
    else if (a === '--silent') o.silent = true;
    else if (a === '--side') o.side = args[++i];
    else if (a === '--job') o.job = args[++i];
    else if (a.startsWith('--')) throw new Error(`unknown option ${a}`);
    else o.rest.push(a);
  }
  if (!Number.isFinite(o.delay) || o.delay < 0) throw new Error('--delay needs milliseconds');
  return o;
}

async function main(argv) {
  const [sub, ...rest] = argv;
  const o = options(rest);
  if (sub === 'setup') return setup();
  if (sub === 'run') return run(o);
  if (sub === 'send') return sendCommand(o.rest[0], o);
  console.error('usage: press-sim.js setup | run [--delay MS] [--silent] | send COMMAND [--side Front|Back] [--job NAME]');
  process.exitCode = 1;
}

if (require.main === module) {
  main(process.argv.slice(2)).catch((e) => {
    console.error(`press-sim: ${e.message}`);
    process.exit(1);
  });
}

module.exports = { commandOf, answersTo, stamp, setup, send };
