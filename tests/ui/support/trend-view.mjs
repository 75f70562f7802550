// The scans database's "trend" view as the server computes it: the map function the cockpit
// installs (cockpit/database/job_trend_map.js) run over documents, rows sorted by key.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { TOP } from "./cockpit.mjs";

const source = fs.readFileSync(path.join(TOP, "cockpit/database/job_trend_map.js"), "utf8");

export function trendRows(docs) {
  const rows = [];
  let current = null;
  const map = vm.runInNewContext(`(${source})`, { emit: (key, value) => rows.push({ id: current._id, key, value }) });
  for (const doc of docs) {
    current = doc;
    map(JSON.parse(JSON.stringify(doc)));
  }
  const cmp = (a, b) => (a.key[0] < b.key[0] ? -1 : a.key[0] > b.key[0] ? 1 : a.key[1] - b.key[1]);
  return rows.sort(cmp);
}
