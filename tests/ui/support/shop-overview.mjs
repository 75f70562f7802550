// What the shop overview's end-to-end test and benchmark share: the sample scan as any sheet,
// the settings files `setup-database --central` writes, the program run to its end, and
// `qxcockpit overview` with a page connected to its bridge that records its tiles.
import fs from "node:fs";
import path from "node:path";
import { spawn } from "node:child_process";
import { connectPage, eventually, COCKPIT_PROGRAM, TOP } from "./cockpit.mjs";

const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"), "utf8");

// The sample scan as sheet `sheet`.
export function scanText(sheet) {
  return SAMPLE.split("\n").map((line) => (line.startsWith("SheetNumber:") ? `SheetNumber:\t${sheet}` : line)).join("\n");
}

// KEY=VALUE lines of a settings file.
export function readEnvFile(file) {
  const values = {};
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const m = /^([A-Z_]+)=(.*)$/.exec(line);
    if (m) values[m[1]] = m[2];
  }
  return values;
}

// The program with `args` to its end: {code, stdout, stderr}.
export function runProgram(args, env) {
  return new Promise((resolve) => {
    const child = spawn(COCKPIT_PROGRAM, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    child.on("exit", (code) => resolve({ code, stdout, stderr }));
  });
}

// `qxcockpit overview` in `env`: its address, the latest overview/SetTiles its page got (`tiles`,
// `tile(press)`), `listeners` called with each such message and its arrival time, its VmRSS in
// MB (`rss()`), and close().
export async function startOverview(env) {
  const child = spawn(COCKPIT_PROGRAM, ["overview", "--port", "0"], { env, stdio: ["ignore", "pipe", "pipe"] });
  const overview = { child, stdout: "", stderr: "", tiles: null, listeners: [] };
  child.stdout.on("data", (d) => (overview.stdout += d));
  child.stderr.on("data", (d) => (overview.stderr += d));
  const address = await eventually(() => /Overview page: (http:\/\/127\.0\.0\.1:\d+\/ui\/index\.html\?token=[A-Za-z0-9_-]+)#\/qxcockpit\/overview/.exec(overview.stdout)?.[1],
    { timeout: 30000, what: () => `the overview's address; stderr: ${overview.stderr}` });
  const url = new URL(address);
  overview.base = url.origin;
  overview.token = url.searchParams.get("token");
  overview.address = `${address}#/qxcockpit/overview`;
  const page = await connectPage(overview, (m, at) => {
    if (m._commit !== "overview/SetTiles") return;
    overview.tiles = m;
    for (const listener of [...overview.listeners]) listener(m, at);
  });
  page.call("InitialLoad");
  overview.page = page;
  overview.tile = (press) => overview.tiles?.presses?.find((p) => p.press === press);
  overview.rss = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${child.pid}/status`, "utf8"))[1]) / 1024;
  overview.close = async () => {
    page.close();
    if (child.exitCode === null) {
      child.kill("SIGTERM");
      await new Promise((r) => child.once("exit", r));
    }
  };
  return overview;
}
