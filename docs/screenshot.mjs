// Takes docs/console.png: the headless cockpit (this build) with the sample press, the press-side
// simulator and the sample scan, the console in Debian's chromium at 1280x800.
//   node docs/screenshot.mjs
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startRealCockpit } from "../tests/ui/support/cockpit.mjs";
import { launch } from "../tests/ui/support/browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const cockpit = await startRealCockpit({ pressSim: true, config: { transfer_upper_text: "Upper", transfer_lower_text: "Lower" } });
let browser;
try {
  browser = await launch({ width: 1280, height: 800 });
  const { page } = browser;
  await page.goto(cockpit.pageUrl("qxcockpit/home"));
  fs.copyFileSync(path.join(here, "../tests/data/scans/job_front.svf"), path.join(cockpit.scans, "job_front.svf"));
  await page.waitForFunction(() => document.querySelector("[data-testid=job-name]")?.textContent === "J16-0815 Catalogue", null, { timeout: 30000 });
  await page.waitForFunction(() => /Keys updated/.test(document.querySelector("[data-testid=status-front]")?.textContent || ""), null, { timeout: 30000 });
  await page.waitForTimeout(1000); // the new-data flash ends
  await page.screenshot({ path: path.join(here, "console.png") });
} finally {
  if (browser) await browser.close();
  await cockpit.close();
}
