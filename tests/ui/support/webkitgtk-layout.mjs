// The bars and the console in WebKitGTK, the desktop's engine, in German: the home view filled
// with the large job (large-job.mjs's documents) at the docked and floating bars' sizes and a
// console's, checked by support/layout-check.mjs as in chromium (no overflow, overlap, cut or
// broken word), a screenshot of each into the artefacts. Outside CTest (needs python3-gi,
// WebKitGTK 4.1 and xvfb-run): run it by hand with
//   node tests/ui/support/webkitgtk-layout.mjs
// Exit code 0 when no size shows a problem.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { layoutCheck } from "./layout-check.mjs";
import { artifactsDir } from "./browser.mjs";
import { DE, LARGE_JOB_MESSAGES } from "./large-job.mjs";
import * as fx from "./fixtures.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const SIZES = [[110, 1080], [110, 750], [1920, 110], [1920, 1080]];

const messages = [
  ...fx.initialLoad(fx.config({ language: "de" })),
  { _commit: "setTexts", _value: DE },
  ...LARGE_JOB_MESSAGES,
];
const input = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "qx-webkitgtk-")), "page.json");
fs.writeFileSync(input, JSON.stringify({ messages, check: layoutCheck.toString() }));

let failed = false;
for (const [width, height] of SIZES) {
  const png = path.join(artifactsDir(), `webkitgtk-de-home-${width}x${height}.png`);
  const run = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1920x1080x24", "/usr/bin/python3", path.join(here, "webkitgtk-layout.py"), String(width), String(height), input, png],
    { encoding: "utf8", timeout: 60000 });
  const problems = run.stdout.trim().split("\n").at(-1);
  console.log(`${width}x${height}: ${problems} (${png})`);
  if (run.status !== 0) {
    failed = true;
    if (run.stderr.trim()) console.log(run.stderr.trim().split("\n").slice(-5).join("\n"));
  }
}
fs.rmSync(path.dirname(input), { recursive: true, force: true });
process.exit(failed ? 1 : 0);
