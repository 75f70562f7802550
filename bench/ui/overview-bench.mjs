// The shop overview's figures in Debian's chromium (playwright-core), against the recording bridge
// of the page tests playing `qxcockpit overview`: the time from an "overview/SetTiles" message of
// `--presses` presses (each running a job of `--sheets` sheets per side, 8 inks a side, as the
// tiles carry them: summaries, never the sheets) to layout done, on a full HD wall screen and at
// laptop size; and the page's own measure "qx-render-overview" (the tiles built and fitted).
//   node bench/ui/overview-bench.mjs [--runs 50] [--presses 20] [--sheets 500]
import { openOverview, shopTiles } from "../../tests/ui/support/overview-fixtures.mjs";
import { timeStoreUpdates } from "../../tests/ui/support/session.mjs";
import * as fx from "../../tests/ui/support/fixtures.mjs";

const arg = (name, def) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : def;
};
const runs = arg("runs", 50);
const presses = arg("presses", 20);
const sheets = arg("sheets", 500);

const stats = (xs) => {
  const v = xs.slice().sort((a, b) => a - b);
  const at = (q) => +v[Math.min(v.length - 1, Math.floor(q * v.length))].toFixed(2);
  return { runs: v.length, median: at(0.5), p95: at(0.95), max: +v.at(-1).toFixed(2) };
};

// The shop with every running press at `sheets` sheets a side and the large job's 8 inks.
function message() {
  const tiles = shopTiles(Math.max(5, presses));
  tiles.presses.forEach((p, n) => {
    for (const side of ["front", "back"]) {
      const s = p.sides[side];
      if (!s.sheet) continue;
      s.sheet = sheets - (side === "back" ? 3 : 0);
      s.inks = fx.BIG_INKS.map((ink, i) => {
        const de = +(0.5 + ((n + i) % 9) * 0.5).toFixed(2);
        return { ink, de_max: de, de_mean: +(de * 0.6).toFixed(2), verdict: de > 3.5 ? "out" : de > 2.8 ? "close" : "within" };
      });
    }
  });
  return tiles;
}

async function render(width, height) {
  const tiles = message();
  const text = JSON.stringify(tiles);
  const s = await openOverview({ width, height, tiles, clock: false });
  try {
    await s.page.waitForSelector(".tile");
    await s.page.evaluate(() => performance.clearMeasures("qx-render-overview"));
    // From taking the message text to style and layout done.
    const frame = await timeStoreUpdates(s.page, [text], runs);
    const script = await s.page.evaluate(() => performance.getEntriesByName("qx-render-overview").map((e) => e.duration));
    const shown = await s.page.evaluate(() => ({ tiles: document.querySelectorAll(".tile").length, scrolls: document.scrollingElement.scrollHeight > innerHeight }));
    return { presses: tiles.presses.length, sheets_per_side: sheets, inks_per_side: fx.BIG_INKS.length, message_bytes: text.length, ...shown,
      script_ms: stats(script), parse_script_layout_ms: stats(frame) };
  } finally {
    await s.close();
  }
}

const figures = { wall_1920x1080: await render(1920, 1080), laptop_1366x768: await render(1366, 768) };
console.log(JSON.stringify(figures, null, 2));
