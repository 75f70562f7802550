// One browser test session: the cockpit (support/cockpit.mjs), chromium, and the page on a
// route, filled as the cockpit's InitialLoad fills it.
import fs from "node:fs";
import path from "node:path";
import { startCockpit, UI_DIR } from "./cockpit.mjs";
import { launch, artifactsDir } from "./browser.mjs";
import * as fx from "./fixtures.mjs";

export const EN = JSON.parse(fs.readFileSync(path.join(UI_DIR, "lang/en.json"), "utf8"));

// on: more of the cockpit's answers, operation name -> (call, cockpit) => ..., in place before
// the page loads. texts: the language file sent with InitialLoad.
export async function openPage({ route = "qxcockpit/home", width = 110, height = 1000, config = fx.config(), on = {}, texts = EN } = {}) {
  const cockpit = await startCockpit();
  cockpit.on("InitialLoad", (_call, c) => {
    for (const m of fx.initialLoad(config)) c.push(m);
    c.push({ _commit: "setTexts", _value: texts });
  });
  for (const [name, fn] of Object.entries(on)) cockpit.on(name, fn);
  let browser;
  try {
    browser = await launch({ width, height });
    await browser.page.goto(cockpit.pageUrl(route));
    await cockpit.waitForCall("InitialLoad");
    await browser.page.waitForFunction((front) => globalThis.qxCockpit?.store.state.texts.Front === front, texts.Front);
  } catch (e) {
    if (browser) await browser.close();
    await cockpit.close();
    throw e;
  }
  const { page } = browser;
  return {
    cockpit,
    page,
    errors: browser.errors,
    // Pushes messages (objects) and waits until the page has taken every one of them.
    async push(...msgs) {
      const before = await page.evaluate(() => globalThis.qxCockpit.store.state.seq);
      for (const m of msgs) cockpit.push(m);
      await page.waitForFunction((n) => globalThis.qxCockpit.store.state.seq >= n, before + msgs.length, { timeout: 5000 });
    },
    async screenshot(name, { fullPage = false } = {}) {
      const file = path.join(artifactsDir(), `${name}.png`);
      await page.screenshot({ path: file, fullPage });
      return file;
    },
    async close() {
      await browser.close();
      await cockpit.close();
    },
  };
}

// The page handles socket messages asynchronously: wait until a condition holds.
export function until(page, fn, arg) {
  return page.waitForFunction(fn, arg, { timeout: 5000 });
}

// In the page: each message text applied to the store as the cockpit's message, `times` in all
// (the texts in turn); per update the time from taking the message to style and layout done
// (forced), in ms. Used by the page test and the page benchmark.
export function timeStoreUpdates(page, texts, times = texts.length) {
  return page.evaluate(async ({ texts, times }) => {
    const { store } = globalThis.qxCockpit;
    const out = [];
    for (let i = 0; i < times; i++) {
      const t0 = performance.now();
      store.apply(texts[i % texts.length]);
      void document.body.offsetHeight;
      out.push(performance.now() - t0);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    }
    return out;
  }, { texts, times });
}

// The front measurement shown, `runs` times under new sheet numbers from `firstNumber`, timed as
// timeStoreUpdates does.
export async function timeMeasurementUpdates(page, runs, firstNumber) {
  const base = await page.evaluate(() => globalThis.qxCockpit.store.state.measurement.front);
  const texts = Array.from({ length: runs }, (_, i) =>
    JSON.stringify({ ...base, Number: firstNumber + i, _commit: "cockpit/LoadMeasurementFront" }));
  return timeStoreUpdates(page, texts);
}
