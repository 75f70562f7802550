'use strict';
// The same work as bench_couchdb with the official Node.js CouchDB client nano: sequential
// GetDocument and SaveDocument on one keep-alive agent. Prints requests per second and the
// process's CPU time per request.
const path = require('path');
const http = require('http');
const nano = require(path.join(__dirname, '../../tools/node/node_modules/nano'));

const seconds = Number(process.env.BENCH_SECONDS || 3);
const url = new URL(process.env.QXCOCKPIT_COUCHDB_URL);
url.username = process.env.QXCOCKPIT_COUCHDB_USER;
url.password = process.env.QXCOCKPIT_COUCHDB_PASSWORD;
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const server = nano({ url: url.toString(), requestDefaults: { agent } });
const db = server.use('qx-bench');

function sampleDocument() {
  const doc = { type: 'measurement', JobName: 'Bench job', Side: 'Front', Patches: [] };
  for (let i = 0; i < 20; ++i) doc.Patches.push({ InkName: 'Cyan', Density: 1.42, L: 55.1, a: -37.2, b: -50.3 });
  return doc;
}

async function measure(name, op) {
  for (let i = 0; i < 50; ++i) await op();  // warm-up
  const cpu0 = process.cpuUsage();
  const t0 = process.hrtime.bigint();
  let n = 0;
  const deadline = t0 + BigInt(seconds * 1e9);
  while (process.hrtime.bigint() < deadline) {
    await op();
    ++n;
  }
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  const cpu = process.cpuUsage(cpu0);
  const cpuUs = (cpu.user + cpu.system) / n;
  console.log(`${name.padEnd(16)} requests/s ${(n / wall).toFixed(0).padStart(7)}   client CPU per request ${cpuUs.toFixed(1).padStart(7)} us   (${n} requests)`);
}

(async () => {
  const doc = sampleDocument();
  await measure('nano get', () => db.get('read-me'));
  await measure('nano insert', () => db.insert(doc));
  agent.destroy();
})().catch((e) => {
  console.error(`nano-bench: ${e.message}`);
  process.exit(1);
});
