// The shop overview as `qxcockpit overview` sends it ("overview/SetTiles"), for the page's tests
// and benchmark: a shop of presses in the overview program's order (an ink out first, then the
// stale presses, then the rest, each group by press id), and the page opened on a route of the
// overview against the recording bridge, its clock under the test's hand (playwright's clock).
import { startCockpit } from "./cockpit.mjs";
import { launch } from "./browser.mjs";
import { EN } from "./session.mjs";
import * as fx from "./fixtures.mjs";

// The overview program's clock when it sent the tiles.
export const NOW = "2026-12-14T07:30:00Z";
const at = (secondsBefore) => new Date(Date.parse(NOW) - secondsBefore * 1000).toISOString().replace(/\.000Z$/, "Z");
const PROCESS = ["black", "cyan", "magenta", "yellow"];
export const DUPLICATE_NOTICE = 'Press id "H03" is published to the central server by another cockpit already: give each press its own "press_id" in "config-cockpit".';

const two = (n) => String(n).padStart(2, "0");
export const pressOf = (n) => `h${two(n)}`;
export const jobOf = (n) => `ostrel-job-h${two(n)}-20261214-060000-j16-08${two(n)}-catalogue`;

// One press's side: its latest sheet `sheet` measured `age` seconds before NOW, its inks' largest
// ΔE00 (an ink's verdict by the ink's tolerance: 3.5, black 5.0).
function side(sheet, age, inks) {
  const verdictOf = (ink, de) => {
    const tol = ink === "black" ? 5 : 3.5;
    return de > tol ? "out" : de > 0.8 * tol ? "close" : "within";
  };
  const list = inks.map(([ink, de]) => ({ ink, de_max: de, de_mean: +(de * 0.6).toFixed(2), verdict: verdictOf(ink, de) }));
  const order = ["none", "within", "close", "out"];
  const verdict = list.reduce((w, i) => (order.indexOf(i.verdict) > order.indexOf(w) ? i.verdict : w), list.length ? "within" : "none");
  return { sheet, time: sheet ? at(age) : "", verdict, inks: list };
}

// Press n (1 …): a running job on both sides, CMYK within; `extra` replaces members.
export function pressTile(n, extra = {}) {
  const age = 30 + n * 7;
  const de = (i) => +(0.6 + ((n + i) % 5) * 0.3).toFixed(1);
  return {
    press: pressOf(n), press_id: `H${two(n)}`, press_name: `Halden ${n}`,
    job: { id: jobOf(n), name: `J16-08${two(n)} Catalogue spring`, state: "running" },
    sides: { front: side(100 + n, age, PROCESS.map((ink, i) => [ink, de(i)])), back: side(90 + n, age + 20, PROCESS.map((ink, i) => [ink, de(i + 2)])) },
    loop_status: { front: "KeysUpdated_Upper", back: "KeysNotUpdated_Lower", time: at(age) },
    newest: at(age), stale: null, attention: "ok",
    ...extra,
  };
}

// A shop of `count` presses (at least 5): press 1 with an ink out, 2–4 stale (the replication
// failing, another cockpit publishing as 3, no data for 20 minutes), 5 without a job, the rest
// running within tolerance.
export function shopTiles(count = 20, extra = {}) {
  const presses = [];
  for (let n = 1; n <= count; n++) {
    if (n === 1) {
      presses.push(pressTile(n, {
        attention: "out",
        sides: {
          front: side(101, 37, [["black", 1.2], ["cyan", 3.0], ["magenta", 0.9], ["yellow", 1.1], ["PANTONE 485 C", 4.8]]),
          back: side(91, 57, PROCESS.map((ink) => [ink, 0.8])),
        },
      }));
    } else if (n === 2) {
      presses.push(pressTile(n, { attention: "stale", stale: { seconds: 412, reason: "replication", text: "unauthorized: the password was changed" } }));
    } else if (n === 3) {
      presses.push(pressTile(n, { attention: "stale", stale: { seconds: 1200, reason: "duplicate", text: DUPLICATE_NOTICE } }));
    } else if (n === 4) {
      presses.push(pressTile(n, { attention: "stale", stale: { seconds: 3720, reason: "no data", text: "" }, newest: at(3720) }));
    } else if (n === 5) {
      presses.push(pressTile(n, { job: null, sides: { front: side(0, 0, []), back: side(0, 0, []) }, loop_status: { front: "", back: "", time: "" } }));
    } else {
      presses.push(pressTile(n));
    }
  }
  return { _commit: "overview/SetTiles", now: NOW, stale_after_seconds: 300, central: "https://central.example:6984", error: "", presses, ...extra };
}

// The page as `qxcockpit overview` serves it: on InitialLoad the tiles, the configuration's
// language and its texts. `on`: the overview's answers to the page's reads. The page's clock is
// playwright's (installed before the page loads), so that a test moves it on; clock false leaves
// the browser's own (the benchmark's timings).
export async function openOverview({ route = "qxcockpit/overview", width = 1920, height = 1080, tiles = shopTiles(), texts = EN, language = "en", on = {}, clock = true } = {}) {
  const cockpit = await startCockpit();
  cockpit.on("InitialLoad", (_call, c) => {
    c.push({ ...fx.config({ language }), _commit: "cockpit/LoadSettings" });
    c.push({ _commit: "setTexts", _value: texts });
    c.push(tiles);
  });
  for (const [name, fn] of Object.entries(on)) cockpit.on(name, fn);
  let browser;
  try {
    browser = await launch({ width, height });
    if (clock) await browser.page.clock.install({ time: new Date("2026-12-14T08:00:00Z") });
    await browser.page.goto(cockpit.pageUrl(route));
    await browser.page.waitForFunction(() => globalThis.qxCockpit?.store.state.overview !== null);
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
    async push(...msgs) {
      const before = await page.evaluate(() => globalThis.qxCockpit.store.state.seq);
      for (const m of msgs) cockpit.push(m);
      await page.waitForFunction((n) => globalThis.qxCockpit.store.state.seq >= n, before + msgs.length, { timeout: 5000 });
    },
    async close() {
      await browser.close();
      await cockpit.close();
    },
  };
}
