// A second `qxcockpit` started while one runs (under xvfb-run, with openbox started here): the
// running cockpit's window comes to the front (the window manager's active window again after
// another program took the focus), the second start ends at once with exit 0 and no window of
// its own; the first one ends in order afterwards.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { spawn, execFileSync } from "node:child_process";
import { eventually, prepareCockpit } from "../../ui/support/cockpit.mjs";

const PROGRAM = process.env.QX_COCKPIT_PROGRAM;

// The promise's value, or a failure after `ms` (the timer does not keep the test alive).
function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(what)), ms)));
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

function rootProperty(name) {
  return execFileSync("xprop", ["-root", name], { encoding: "utf8" });
}

// The window manager's clients with the given title (and window type, when given), shown on
// the screen.
function clientsTitled(title, type) {
  const ids = rootProperty("_NET_CLIENT_LIST").match(/0x[0-9a-f]+/g) || [];
  return ids.filter((id) => {
    try {
      const props = execFileSync("xprop", ["-id", id, "WM_NAME", "_NET_WM_WINDOW_TYPE"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      return props.includes(`"${title}"`) && (!type || props.includes(type)) && /Map State: IsViewable/.test(info);
    } catch {
      return false;  // gone meanwhile
    }
  });
}

function activeWindow() {
  const m = /window id # (0x[0-9a-f]+)/.exec(rootProperty("_NET_ACTIVE_WINDOW"));
  return m ? Number(m[1]) : 0;
}

test("a second qxcockpit brings the running one to the front and ends with 0", { skip: !process.env.DISPLAY && "no display" }, async (t) => {
  const setup = await prepareCockpit({
    config: { style: "floating", orientation: "vertical", floating_left: 40, floating_top: 30, transparency: 0 },
  });
  const { dir, env } = setup;
  const children = [];
  t.after(async () => {
    for (const c of children.reverse()) if (c.exitCode === null && c.signalCode === null) c.kill("SIGTERM");
    await setup.close();
  });
  const started = (command, args, options = {}) => {
    const child = spawn(command, args, { stdio: ["ignore", "ignore", "pipe"], ...options });
    children.push(child);
    child.stderrText = "";
    child.stderr.on("data", (d) => (child.stderrText += d));
    child.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
    return child;
  };

  // A window manager of our own: one desktop, a menu file so it does not look for one.
  fs.writeFileSync(path.join(dir, "menu.xml"), '<openbox_menu xmlns="http://openbox.org/3.4/menu"/>\n');
  fs.writeFileSync(path.join(dir, "rc.xml"), `<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>1</number></desktops>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <menu><file>${path.join(dir, "menu.xml")}</file></menu>
</openbox_config>\n`);
  started("openbox", ["--sm-disable", "--config-file", path.join(dir, "rc.xml")]);
  await eventually(() => /window id #/.test(rootProperty("_NET_SUPPORTING_WM_CHECK")), { timeout: 60000, what: "openbox running" });

  const first = started(PROGRAM, [], { env });
  // The floating bar is a utility window.
  const [cockpit] = await eventually(() => {
    const found = clientsTitled("QXCockpit", "_NET_WM_WINDOW_TYPE_UTILITY");
    return found.length === 1 && found;
  }, { timeout: 60000, what: () => `the cockpit's window; its stderr: ${first.stderrText}` });
  const cockpitWindows = clientsTitled("QXCockpit");

  // Another program takes the focus.
  const other = started("xmessage", ["-geometry", "400x200+300+300", "Another program"]);
  const [otherWindow] = await eventually(() => {
    const found = clientsTitled("xmessage");
    return found.length === 1 && found;
  }, { timeout: 60000, what: "the other program's window" });
  await eventually(() => activeWindow() === Number(otherWindow), { timeout: 60000, what: () => `the other program active (active: ${activeWindow()}); the cockpit's stderr: ${first.stderrText}` });

  const second = started(PROGRAM, [], { env });
  const end = await within(second.exited, 30000, "the second start did not end");
  assert.deepEqual(end, { code: 0, signal: null }, second.stderrText);
  assert.match(second.stderrText, /another cockpit is running already/);
  assert.match(second.stderrText, /asked to come to the front/);
  await eventually(() => activeWindow() === Number(cockpit), { timeout: 20000, what: () => `the cockpit active again (active: ${activeWindow()}, cockpit: ${cockpit}); its stderr: ${first.stderrText}` });
  assert.deepEqual(clientsTitled("QXCockpit"), cockpitWindows, "no window of the second start");

  other.kill("SIGTERM");
  first.kill("SIGTERM");
  const firstEnd = await within(first.exited, 30000, "the cockpit did not end");
  assert.deepEqual(firstEnd, { code: 0, signal: null });
});
