// The jobs view in Debian's chromium (playwright-core), against the recording bridge of the page
// tests: the time to draw a list of --jobs archived jobs (default 1000) as LoadJobs brings them
// (the page's measure "qx-render-jobs": rows built and put in; and in the page from taking the
// message text to style and layout done), and the time a search takes to redraw the list.
//   node bench/ui/jobs-view.mjs [--runs 15] [--jobs 1000]
import { openPage, timeStoreUpdates } from "../../tests/ui/support/session.mjs";
import * as fx from "../../tests/ui/support/fixtures.mjs";

const arg = (name, def) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : def;
};
const runs = arg("runs", 15);
const count = arg("jobs", 1000);

const stats = (xs) => {
  const v = xs.slice().sort((a, b) => a - b);
  const at = (q) => +v[Math.min(v.length - 1, Math.floor(q * v.length))].toFixed(2);
  return { runs: v.length, median: at(0.5), p95: at(0.95), max: +v.at(-1).toFixed(2) };
};

const list = fx.jobsList(count);
const text = JSON.stringify(list);
const s = await openPage({ route: "qxcockpit/jobs", width: 1280, height: 800, on: { LoadJobs: (_c, c) => c.push(list) } });
try {
  await s.page.waitForFunction((n) => document.querySelectorAll("[data-testid=jobs-rows] [role=row]").length === n, count, { timeout: 30000 });
  await s.page.evaluate(() => performance.clearMeasures("qx-render-jobs"));
  const frame = await timeStoreUpdates(s.page, [text], runs);
  const script = await s.page.evaluate(() => performance.getEntriesByName("qx-render-jobs").map((e) => e.duration));
  // A search typed into the box: filter and redraw, alternating between a narrow and no filter.
  const search = await s.page.evaluate(async (times) => {
    const box = /** @type {HTMLInputElement} */ (document.querySelector("[data-testid=jobs-search]"));
    const out = [];
    for (let i = 0; i < times; i++) {
      const t0 = performance.now();
      box.value = i % 2 ? "" : "job 1";
      box.dispatchEvent(new Event("input"));
      void document.body.offsetHeight;
      out.push(performance.now() - t0);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    }
    return out;
  }, runs * 2);
  const rows = await s.page.locator("[data-testid=jobs-rows] [role=row]").count();
  console.log(JSON.stringify({
    jobs: count, rows_drawn: rows, message_bytes: text.length,
    script_ms: stats(script), parse_script_layout_ms: stats(frame), search_redraw_ms: stats(search),
  }, null, 2));
} finally {
  await s.close();
}
