// The headless cockpit as the user service starts it: start → READY=1 on the notification socket
// (the page is served), and its resident memory (VmRSS) right after READY and 5 s later.
// With a user systemd instance (`systemctl --user` answers) each start is a transient service
// (`systemd-run --user -p Type=notify`, timed from the call to READY, as `systemctl --user start`
// is); without one the program is started directly with NOTIFY_SOCKET set, as systemd would.
//   QX_COCKPIT_PROGRAM=build/cockpit/qxcockpit node bench/service/service-bench.mjs [--starts 10]
import fs from "node:fs";
import path from "node:path";
import { spawn, spawnSync } from "node:child_process";
import { prepareCockpit, COCKPIT_PROGRAM } from "../../tests/ui/support/cockpit.mjs";

const starts = Number(process.argv[process.argv.indexOf("--starts") + 1] || 10) || 10;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function rssMB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

// A notification socket of our own (node has no datagram Unix sockets: python3 listens).
function listen(socketPath) {
  const script = "import socket,sys\ns=socket.socket(socket.AF_UNIX,socket.SOCK_DGRAM)\ns.bind(sys.argv[1])\nprint('bound',flush=True)\nwhile True: print(repr(s.recv(4096).decode()),flush=True)\n";
  const child = spawn("python3", ["-c", script, socketPath], { stdio: ["ignore", "pipe", "inherit"] });
  const listener = { child, lines: [] };
  child.stdout.on("data", (d) => listener.lines.push(...String(d).split("\n").filter(Boolean).map((l) => ({ at: performance.now(), l }))));
  return listener;
}

async function until(fn, ms = 30000) {
  const deadline = Date.now() + ms;
  while (!fn()) {
    if (Date.now() > deadline) throw new Error("timed out");
    await sleep(2);
  }
}

const userSystemd = spawnSync("systemctl", ["--user", "show-environment"], { stdio: "ignore" }).status === 0;
const cockpit = await prepareCockpit();
const results = { mode: userSystemd ? "systemd-run --user (Type=notify)" : "direct start with NOTIFY_SOCKET (no user systemd instance)", ready_ms: [], rss_at_ready_mb: [], rss_after_5s_mb: [] };
try {
  for (let i = 0; i < starts; i++) {
    let pid;
    let stop;
    const t0 = performance.now();
    let readyAt;
    if (userSystemd) {
      const unit = `qxcockpit-bench-${process.pid}-${i}`;
      const env = ["QXCOCKPIT_COUCHDB_URL", "QXCOCKPIT_COUCHDB_USER", "QXCOCKPIT_COUCHDB_PASSWORD", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME", "PROGRAMFILES", "PROGRAMDATA"]
        .flatMap((k) => ["-E", `${k}=${cockpit.env[k]}`]);
      const r = spawnSync("systemd-run", ["--user", `--unit=${unit}`, "-p", "Type=notify", ...env, COCKPIT_PROGRAM, "--headless"], { encoding: "utf8" });
      if (r.status !== 0) throw new Error(`systemd-run: ${r.stderr}`);
      readyAt = performance.now(); // systemd-run returns once the unit is started (READY=1)
      pid = Number(spawnSync("systemctl", ["--user", "show", "-p", "MainPID", "--value", unit], { encoding: "utf8" }).stdout.trim());
      stop = async () => spawnSync("systemctl", ["--user", "stop", unit]);
    } else {
      const socketPath = path.join(cockpit.dir, `notify-${i}`);
      const listener = listen(socketPath);
      await until(() => listener.lines.some((x) => x.l === "bound"));
      const t = performance.now();
      const child = spawn(COCKPIT_PROGRAM, ["--headless"], { env: { ...cockpit.env, NOTIFY_SOCKET: socketPath }, stdio: "ignore" });
      await until(() => listener.lines.some((x) => x.l.includes("READY=1")));
      readyAt = listener.lines.find((x) => x.l.includes("READY=1")).at;
      results.ready_ms.push(readyAt - t);
      pid = child.pid;
      stop = async () => {
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
        listener.child.kill();
      };
    }
    if (userSystemd) results.ready_ms.push(readyAt - t0);
    results.rss_at_ready_mb.push(rssMB(pid));
    await sleep(5000);
    results.rss_after_5s_mb.push(rssMB(pid));
    await stop();
  }
} finally {
  await cockpit.close();
}
const summary = (a) => {
  const s = [...a].sort((x, y) => x - y);
  return { median: +s[Math.floor(s.length / 2)].toFixed(1), max: +s[s.length - 1].toFixed(1) };
};
console.log(JSON.stringify({ mode: results.mode, starts, ready_ms: summary(results.ready_ms), rss_at_ready_mb: summary(results.rss_at_ready_mb), rss_after_5s_mb: summary(results.rss_after_5s_mb) }, null, 1));
