#!/usr/bin/env node
// The colour report of a long job, end to end through `qxcockpit report`, with a database server
// of its own (pouchdb-server in memory). The job: --sheets sheets (default 500) on each side, each
// the sample scan (28 keys, 168 patches with spectra) converted once, its L*a*b* moved a little
// per sheet; the OK sheet is sheet 20 of each side. The documents are written straight into
// "ostrel-cockpit-scans" (the job on press), so the figures time the report, not the scans.
//
//   json   `qxcockpit report current --json`: the first run (the server builds the "report"
//          view's index) and --runs more: median, p95
//   pdf    `qxcockpit report current --pdf FILE`: --runs runs: median, p95, the file's size
//   memory the headless cockpit's VmRSS at rest (4 s after its start), whether cairo is mapped,
//          and after one PDF downloaded through its bridge (/download?what=report-pdf)
//
//   node bench/cockpit/report-bench.mjs [--sheets 500] [--runs 15] [--only json,pdf,memory]
// The program is $QX_COCKPIT_PROGRAM, else build/cockpit/qxcockpit. Prints one JSON object.
import fs from "node:fs";
import path from "node:path";
import { execFileSync, spawnSync } from "node:child_process";
import { prepareCockpit, startRealCockpit, COCKPIT_PROGRAM, TOP } from "../../tests/ui/support/cockpit.mjs";

function args() {
  const o = { sheets: 500, runs: 15, only: "" };
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    if (a[i] === "--sheets") o.sheets = Number(a[++i]);
    else if (a[i] === "--runs") o.runs = Number(a[++i]);
    else if (a[i] === "--only") o.only = a[++i];
    else throw new Error(`unknown argument ${a[i]}`);
  }
  return o;
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};
const ms = (x) => Math.round(x * 10) / 10;

// The sample scan as the cockpit stores it.
function sampleMeasurement() {
  const scans = path.join(TOP, "tests/data/scans");
  const text = execFileSync(COCKPIT_PROGRAM, ["convert", path.join(scans, "job_front.svf"),
    "--aliases", path.join(scans, "aliases.json"), "--press", path.join(scans, "press-halden.json")], { encoding: "utf8" });
  return JSON.parse(text);
}

// Sheet `sheet` of `side`: every patch's L* moved by a slow drift and a small wobble.
function sheetDoc(sample, number, sheet, side) {
  const shift = 0.8 * Math.sin(sheet / 37) + 0.3 * Math.sin(sheet * 1.7);
  const doc = structuredClone(sample);
  delete doc._rev;
  doc._id = `measurement_${number}`;
  doc.Number = number;
  doc.RealNumber = sheet;
  doc.Side = side;
  const t = new Date(Date.UTC(2026, 2, 2, 6, 0, 0) + sheet * 20000);
  doc.Timestamp = t.toISOString().slice(0, 19);
  for (const p of doc.Patches) p.LAB.L = Math.round((p.LAB.L + shift) * 100) / 100;
  return doc;
}

function timed(argv, env) {
  const start = process.hrtime.bigint();
  const r = spawnSync(COCKPIT_PROGRAM, argv, { env, encoding: "utf8", maxBuffer: 256 << 20 });
  const took = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.status !== 0) throw new Error(`qxcockpit ${argv.join(" ")}: ${r.status} ${r.stderr}`);
  return { took, out: r.stdout };
}

// VmRSS (kB) of the headless cockpit at rest and after it made one PDF.
async function memory() {
  const c = await startRealCockpit({});
  try {
    const status = () => fs.readFileSync(`/proc/${c.child.pid}/status`, "utf8");
    const rss = () => Number(/VmRSS:\s+(\d+)/.exec(status())[1]);
    const cairo = () => /libcairo/.test(fs.readFileSync(`/proc/${c.child.pid}/maps`, "utf8"));
    await new Promise((r) => setTimeout(r, 4000));
    const atRest = { rss_kb: rss(), cairo_loaded: cairo() };
    const pdf = await fetch(`${c.base}/download?what=report-pdf&id=current&token=${c.token}`);
    if (pdf.status !== 200) throw new Error(`the PDF download answered ${pdf.status}`);
    await pdf.arrayBuffer();
    return { at_rest: atRest, after_one_pdf: { rss_kb: rss(), cairo_loaded: cairo() } };
  } finally {
    await c.close();
  }
}

async function main() {
  const o = args();
  const want = (m) => !o.only || o.only.split(",").includes(m);
  const ctx = await prepareCockpit();
  const result = { sheets_per_side: o.sheets, runs: o.runs };
  try {
    const sample = sampleMeasurement();
    await ctx.db("PUT", "ostrel-cockpit-scans");
    await ctx.db("PUT", "ostrel-cockpit-scans/status", {
      name: "J16-0815 Catalogue", ok_sheet_number_front: 20, ok_sheet_number_back: 20,
    });
    const docs = [];
    for (let sheet = 1; sheet <= o.sheets; sheet++) {
      docs.push(sheetDoc(sample, sheet, sheet, "Front"));
      docs.push(sheetDoc(sample, o.sheets + sheet, sheet, "Back"));
    }
    for (let i = 0; i < docs.length; i += 50) {
      const r = await ctx.db("POST", "ostrel-cockpit-scans/_bulk_docs", { docs: docs.slice(i, i + 50) });
      if (r.status >= 300) throw new Error(`_bulk_docs: ${r.status}`);
    }
    result.job_mb = Math.round(docs.reduce((s, d) => s + JSON.stringify(d).length, 0) / 1048576);

    if (want("json")) {
      const first = timed(["report", "current", "--json"], ctx.env);
      const report = JSON.parse(first.out);
      const times = [];
      for (let i = 0; i < o.runs; i++) times.push(timed(["report", "current", "--json"], ctx.env).took);
      result.json = {
        first_ms: ms(first.took), median_ms: ms(quantile(times, 0.5)), p95_ms: ms(quantile(times, 0.95)),
        bytes: first.out.length, sides: report.sides.length,
        production_sheets: report.sides.map((s) => s.production_sheets),
      };
    }
    if (want("pdf")) {
      const file = path.join(ctx.dir, "report.pdf");
      const times = [];
      for (let i = 0; i < o.runs; i++) times.push(timed(["report", "current", "--pdf", file], ctx.env).took);
      result.pdf = { median_ms: ms(quantile(times, 0.5)), p95_ms: ms(quantile(times, 0.95)), bytes: fs.statSync(file).size };
    }
  } finally {
    await ctx.close();
  }
  if (want("memory")) result.memory = await memory();
  console.log(JSON.stringify(result, null, 2));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
