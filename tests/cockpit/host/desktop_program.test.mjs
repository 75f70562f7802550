// Plain `qxcockpit` with a display (run under xvfb-run, no window manager): the cockpit's window
// is a 110 px dock window at the right edge reserving its width, the page loads (the start's
// console lines reach the page console and from there console.log), SIGTERM ends it in order.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { spawn, execFileSync } from "node:child_process";
import { eventually, prepareCockpit } from "../../ui/support/cockpit.mjs";

const PROGRAM = process.env.QX_COCKPIT_PROGRAM;

// The cockpit's top-level window ids with their properties as xprop prints them.
function cockpitWindows() {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" });
  const found = [];
  for (const m of tree.matchAll(/^\s+(0x[0-9a-f]+) "QXCockpit"/gm)) {
    try {
      found.push(execFileSync("xprop", ["-id", m[1], "_NET_WM_WINDOW_TYPE", "_NET_WM_STRUT_PARTIAL"], { encoding: "utf8", stdio: "pipe" }) +
        execFileSync("xwininfo", ["-id", m[1]], { encoding: "utf8", stdio: "pipe" }));
    } catch {
      // The window went away between the listing and the look (BadWindow): not the bar.
    }
  }
  return found;
}

test("plain qxcockpit with a display: docked right, the page loaded, an orderly end", { skip: !process.env.DISPLAY && "no display" }, async (t) => {
  const children = [];
  const setup = await prepareCockpit({ config: { style: "appbar", orientation: "vertical" } });
  t.after(async () => {
    for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill("SIGKILL");
    await setup.close();
  });
  const { env } = setup;
  // No session bus, so no tray host: a note, not the tray libraries' warnings.
  env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${path.join(setup.dir, "no-bus")}`;
  // Logging on: the page's console messages go to console.log.
  const folder = path.join(env.XDG_DATA_HOME, "Varde/OstrelCockpit");
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, "console.log"), "");

  const child = spawn(PROGRAM, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  children.push(child);
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));

  const screen = execFileSync("xwininfo", ["-root"], { encoding: "utf8" });
  const screenWidth = Number(/Width: (\d+)/.exec(screen)[1]);
  // The strut is set when the window is created; it is mapped and moved right after.
  const windows = await eventually(() => {
    const w = cockpitWindows().filter((text) => /_NET_WM_STRUT_PARTIAL\(CARDINAL\)/.test(text) &&
      /Map State: IsViewable/.test(text) && Number(/Absolute upper-left X:\s+(\d+)/.exec(text)[1]) === screenWidth - 110);
    return w.length > 0 && w;
  }, { timeout: 60000, what: () => `a docked cockpit window at the right edge; stderr: ${stderr}` });
  const props = windows[0];
  // The window class the desktop entry names (StartupWMClass), for task bars and the tray.
  const id = /Window id: (0x[0-9a-f]+)/.exec(props)[1];
  assert.match(execFileSync("xprop", ["-id", id, "WM_CLASS"], { encoding: "utf8" }), /WM_CLASS\(STRING\) = "qxcockpit", /);
  assert.match(props, /_NET_WM_WINDOW_TYPE\(ATOM\) = _NET_WM_WINDOW_TYPE_DOCK/);
  assert.match(props, /_NET_WM_STRUT_PARTIAL\(CARDINAL\) = 0, 110, 0, 0,/);
  assert.equal(Number(/Absolute upper-left X:\s+(\d+)/.exec(props)[1]), screenWidth - 110);
  assert.equal(Number(/Width: (\d+)/.exec(props)[1]), 110);

  // The start's console lines reach the loaded page's console, and from there the console log.
  const log = await eventually(() => {
    const text = fs.readFileSync(path.join(folder, "console.log"), "utf8");
    return text.includes("Watching ITX2 folder: ") && text;
  }, { timeout: 60000, what: "the start's console lines in console.log" });
  for (const entry of log.split("\r").filter(Boolean)) assert.match(entry, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z: /);

  child.kill("SIGTERM");
  let timer;
  const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error("the cockpit did not end")), 30000)));
  const end = await Promise.race([exited, late]).finally(() => clearTimeout(timer));
  assert.deepEqual(end, { code: 0, signal: null });
  assert.equal(stderr.match(/note: no tray host \(StatusNotifier\)/g)?.length, 1, stderr);
  assert.doesNotMatch(stderr, /(appindicator|DBUSMENU)[^\n]*WARNING/i);
  assert.doesNotMatch(stderr, new RegExp(env.QXCOCKPIT_COUCHDB_PASSWORD));
});
