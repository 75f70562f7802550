// Debian's chromium driven by playwright-core (from tools/node), headless, with a new empty
// profile; never a downloaded browser.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const toolsDir = path.resolve(here, "../../../tools/node");
export const CHROMIUM = process.env.QX_CHROMIUM || "/usr/bin/chromium";

export const ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

export function artifactsDir() {
  const dir = process.env.QX_ARTIFACTS_DIR || path.join(os.tmpdir(), "qx-ui-artifacts");
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Fails loudly (never skips) when the browser or the driver is missing.
export async function launch({ width, height }) {
  if (!fs.existsSync(CHROMIUM)) {
    throw new Error(`chromium not found at ${CHROMIUM}: install Debian's package "chromium" (scripts/setup does)`);
  }
  let playwright;
  try {
    playwright = createRequire(path.join(toolsDir, "package.json"))("playwright-core");
  } catch (e) {
    throw new Error(`playwright-core not installed in ${toolsDir}: run scripts/setup (${e.message})`);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qx-chromium-"));
  const context = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    viewport: { width, height },
  });
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  return {
    context,
    page,
    errors,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
