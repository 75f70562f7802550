// What the installation's program tests share: the program run once to its end, and a
// pouchdb-server of the test's own (it must start without any account).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { COCKPIT_PROGRAM, TOP } from "../../ui/support/cockpit.mjs";

const require = createRequire(path.join(TOP, "tools/node/package.json"));
export const couch = require("./couchdb-server.js");

// Runs the program with `args`, `input` on its standard input; its exit code and output.
export function run(args, env, input = "", { cwd } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(COCKPIT_PROGRAM, args, { env, cwd, stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    // A program that ends without reading its input closes the pipe first: not a failure.
    child.stdin.on("error", () => {});
    child.stdin.end(input);
    const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
    child.on("error", reject);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr });
    });
  });
}

// A server without any account (pouchdb-server starts without admins) in a folder of its own,
// removed with the server when the test ends.
export async function freshServer(t, prefix = "qx-setup-db-") {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.mkdirSync(path.join(dir, "couchdb"));
  const server = await couch.start({ port: await couch.freePort(), dir: path.join(dir, "couchdb"), inMemory: true });
  t.after(() => {
    server.child.kill("SIGTERM");
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return { url: server.url, dir };
}
