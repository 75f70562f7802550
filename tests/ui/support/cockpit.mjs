// The one place where the browser tests get "the cockpit":
// - startCockpit(): the recording bridge of this folder (the page's own tests: the test plays the
//   cockpit's part, pushes messages and records the page's calls);
// - startRealCockpit(): the real program, `qxcockpit --headless`, with a database server of its
//   own (pouchdb-server in memory on a free port), a watched folder, the sample press and, on
//   request, the press-side simulator. The program is $QX_COCKPIT_PROGRAM (CTest sets it), else
//   build/cockpit/qxcockpit of this tree;
// - prepareCockpit(): the same surroundings without the program, for tests that start it
//   themselves.
import path from "node:path";
import fs from "node:fs";
import os from "node:os";
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import http from "node:http";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { readFrames, startRecordingBridge } from "./recording-bridge.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const TOP = path.resolve(here, "../../..");
// The page the tests serve: ui/ as its developers run it, or (QX_UI_DIR) the page as installed.
export const UI_DIR = process.env.QX_UI_DIR ? path.resolve(process.env.QX_UI_DIR) : path.join(TOP, "ui");
const require = createRequire(path.join(TOP, "tools/node/package.json"));

export async function startCockpit() {
  return startRecordingBridge({ uiDir: UI_DIR });
}

export const COCKPIT_PROGRAM = process.env.QX_COCKPIT_PROGRAM || path.join(TOP, "build/cockpit/qxcockpit");
const USER = "ostrel";
const PASSWORD = process.env.QXCOCKPIT_COUCHDB_PASSWORD || "vorlach";

// A cockpit's surroundings without the program: its folders under a new temporary folder (a
// watched folder, the closed-loop program installed), a database server of its own with the
// account and the press side's documents, and `config` stored as "config-cockpit" (its "folders"
// get the watched folder). `env` is the program's environment; close() stops the server and
// removes the folder. With serverOnDisk the server keeps its data in the folder, so
// stopServer() and startServer() take it away and bring it back on the same port. With `server`
// ({url, user, password}: a server someone else runs, e.g. a press of tools/node/shop.js) the
// cockpit uses that one and its account instead of a server of its own.
export async function prepareCockpit({ config = {}, extraEnv = {}, serverOnDisk = false, server: external = null } = {}) {
  const couch = require("./couchdb-server.js");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qx-cockpit-ui-"));
  const scans = path.join(dir, "scans");
  const programs = path.join(dir, "programs");
  fs.mkdirSync(scans);
  fs.mkdirSync(path.join(programs, "Varde/OstrelHalden8"), { recursive: true });
  fs.writeFileSync(path.join(programs, "Varde/OstrelHalden8/Ostrels.exe"), ""); // closed-loop program installed
  fs.mkdirSync(path.join(dir, "couchdb"));
  fs.mkdirSync(path.join(dir, "run"), { mode: 0o700 });

  let server;
  let port;
  const user = external ? external.user : USER;
  const password = external ? external.password : PASSWORD;
  const startServer = async () => {
    server = external ? { url: external.url, child: null } : await couch.start({ port, dir: path.join(dir, "couchdb"), inMemory: !serverOnDisk });
  };
  const stopServer = async () => {
    const stopping = server;
    server = null;
    if (!stopping || !stopping.child || stopping.child.exitCode !== null || stopping.child.signalCode !== null) return;
    stopping.child.kill("SIGKILL");
    await new Promise((r) => stopping.child.once("exit", r));
  };
  const close = async () => {
    if (server && server.child) server.child.kill("SIGTERM");
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    port = await couch.freePort();
    await startServer();
    if (!external) await couch.prepare(server.url, USER, PASSWORD);
    const env = {
      ...process.env,
      QXCOCKPIT_COUCHDB_URL: server.url,
      QXCOCKPIT_COUCHDB_USER: user,
      QXCOCKPIT_COUCHDB_PASSWORD: password,
      XDG_DATA_HOME: path.join(dir, "data"),
      XDG_RUNTIME_DIR: path.join(dir, "run"),
      XDG_CONFIG_HOME: path.join(dir, "config"),
      HOME: path.join(dir, "home"),
      PROGRAMFILES: programs,
      PROGRAMDATA: path.join(dir, "programdata"),
      ...extraEnv,
    };
    const db = async (method, docPath, body) => {
      const r = await couch.request(server.url + docPath, { method, body: body === undefined ? undefined : JSON.stringify(body), user, password });
      return { status: r.status, body: r.body ? JSON.parse(r.body) : null };
    };
    const sim = (args, opts = {}) => spawn(process.execPath, [path.join(TOP, "tools/press-sim/press-sim.js"), ...args], { env, ...opts });
    await new Promise((resolve, reject) => {
      const setup = sim(["setup"], { stdio: "inherit" });
      setup.on("exit", (c) => (c === 0 ? resolve() : reject(new Error(`press-sim setup failed (${c})`))));
    });
    const doc = { _id: "config-cockpit", language: "en", orientation: "vertical", folders: [{ FolderPath: scans, ScanType: "SVF", ScanSubfolders: false }], ...config };
    // A server someone else runs may hold one from a cockpit before (a restart): replaced.
    const stored = external ? await db("GET", "ostrel-central/config-cockpit") : null;
    if (stored && stored.status === 200) doc._rev = stored.body._rev;
    const saved = await db("PUT", "ostrel-central/config-cockpit", doc);
    if (saved.status >= 300) throw new Error(`config-cockpit: ${saved.status}`);
    return { dir, scans, env, url: server.url, db, sim, close, startServer, stopServer, serverUp: () => server !== null };
  } catch (e) {
    await close();
    throw e;
  }
}

// The real cockpit in the surroundings of prepareCockpit. pressSim starts tools/press-sim
// answering the cockpit's commands; beforeStart(env) runs just before the program starts (files
// in its folders).
export async function startRealCockpit({ config = {}, pressSim = false, beforeStart = null, args = ["--headless"], extraEnv = {}, server = null } = {}) {
  if (!fs.existsSync(COCKPIT_PROGRAM)) throw new Error(`the cockpit program is missing: ${COCKPIT_PROGRAM} (build it)`);
  const { dir, scans, env, url, db, sim, close } = await prepareCockpit({ config, extraEnv, server });
  const children = [];
  const cleanup = async () => {
    for (const c of children.reverse()) {
      if (c.exitCode === null && c.signalCode === null) {
        c.kill("SIGTERM");
        await Promise.race([new Promise((r) => c.once("exit", r)), new Promise((r) => setTimeout(r, 10000))]);
        if (c.exitCode === null && c.signalCode === null) c.kill("SIGKILL");
      }
    }
    await close();
  };

  const cockpit = { dir, scans, env, url, stdout: "", stderr: "", simOutput: "" };
  try {
    if (pressSim) {
      const s = sim(["run", "--delay", "50"], { stdio: ["ignore", "pipe", "pipe"] });
      children.push(s);
      s.stdout.on("data", (d) => (cockpit.simOutput += d));
      s.stderr.on("data", (d) => (cockpit.simOutput += d));
      const deadline = Date.now() + 15000;
      while (!cockpit.simOutput.includes("watching") && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    }
    if (beforeStart) await beforeStart(env);
    cockpit.spawnedAt = performance.now();
    const child = spawn(COCKPIT_PROGRAM, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    children.push(child);
    child.stdout.on("data", (d) => (cockpit.stdout += d));
    child.stderr.on("data", (d) => (cockpit.stderr += d));
    cockpit.child = child;
    cockpit.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
    const address = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no page address within 30 s; stderr: ${cockpit.stderr}`)), 30000);
      const look = () => {
        if (!cockpit.addressAt && cockpit.stdout.includes("Cockpit page: ")) cockpit.addressAt = performance.now();
        const m = /Cockpit page: (http:\/\/127\.0\.0\.1:\d+\/ui\/index\.html\?token=[A-Za-z0-9_-]+)#\/qxcockpit\/home/.exec(cockpit.stdout);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      };
      child.stdout.on("data", look);
      child.on("exit", (code) => reject(new Error(`the cockpit ended (${code}) before printing its address; stderr: ${cockpit.stderr}`)));
      look();
    });
    const page = new URL(address);
    cockpit.base = page.origin;
    cockpit.token = page.searchParams.get("token");
  } catch (e) {
    await cleanup();
    throw e;
  }
  return Object.assign(cockpit, {
    db,
    pageUrl(route = "qxcockpit/home") {
      return `${cockpit.base}/ui/index.html?token=${cockpit.token}#/${route}`;
    },
    // Sends one command for the cockpit as the press-side programs do.
    async send(command, ...args) {
      const s = sim(["send", command, ...args], { stdio: ["ignore", "pipe", "inherit"] });
      let out = "";
      s.stdout.on("data", (d) => (out += d));
      const code = await new Promise((r) => s.on("exit", r));
      if (code !== 0) throw new Error(`press-sim send ${command} failed`);
      return out.trim().replace(/^-> /, "");
    },
    // The ids of the command documents, in id order.
    async commandIds() {
      const r = await db("GET", "ostrel-commands/_all_docs");
      return r.body.rows.map((row) => row.id).filter((id) => !id.startsWith("_design/"));
    },
    close: cleanup,
  });
}

// Polls `fn` (async) until it answers something truthy; fails after `timeout` ms with `what` (a
// text, or a function giving the text at that moment).
export async function eventually(fn, { timeout = 20000, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) {
      const text = typeof what === "function" ? what() : what;
      throw new Error(`${text} not reached within ${timeout} ms (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A page without a browser on the real cockpit's bridge (a minimal RFC 6455 client): connects
// with the token and the page's own Origin; onMessage(message object, arrival time).
export function connectPage(cockpit, onMessage) {
  return new Promise((resolve, reject) => {
    const key = crypto.randomBytes(16).toString("base64");
    const req = http.request(`${cockpit.base}/bridge?token=${cockpit.token}`, {
      headers: { Connection: "Upgrade", Upgrade: "websocket", Origin: cockpit.base, "Sec-WebSocket-Key": key, "Sec-WebSocket-Version": "13" },
    });
    req.on("response", (res) => reject(new Error(`upgrade refused: ${res.statusCode}`)));
    req.on("error", reject);
    req.on("upgrade", (_res, socket, head) => {
      let buf = head;
      socket.on("data", (chunk) => {
        const at = performance.now();
        buf = Buffer.concat([buf, chunk]);
        const [frames, rest] = readFrames(buf);
        buf = rest;
        for (const { op, data } of frames) {
          if (op === 0x1) onMessage(JSON.parse(data.toString("utf8")), at);
          if (op === 0x9) sendFrame(socket, data, 0xa);
        }
      });
      resolve({
        call(name, p1 = "", p2 = "") {
          sendFrame(socket, Buffer.from(JSON.stringify({ name, p1, p2 })), 0x1);
        },
        close() {
          socket.destroy();
        },
      });
    });
    req.end();
  });
}

function sendFrame(socket, payload, op) {
  const mask = crypto.randomBytes(4);
  const len = payload.length;
  const head = len < 126 ? Buffer.from([0x80 | op, 0x80 | len]) : Buffer.from([0x80 | op, 0x80 | 126, len >> 8, len & 0xff]);
  const body = Buffer.from(payload);
  for (let i = 0; i < body.length; i++) body[i] ^= mask[i % 4];
  socket.write(Buffer.concat([head, mask, body]));
}
