// The shop overview in chromium against the recording bridge playing `qxcockpit overview`: the
// tiles of an "overview/SetTiles" message on a full HD wall screen (all 20 presses in view) and at
// laptop sizes, a tile's figures in words, stale presses and their ages growing on the page's clock
// without a call, the central server's error, an empty shop, a tile opening its press's console,
// trend, jobs and report (read-only, every call with the press as p2), the cockpit's routes not
// served, German, and axe-core.
import test from "node:test";
import assert from "node:assert/strict";
import { openOverview, shopTiles, NOW, DUPLICATE_NOTICE, jobOf } from "../support/overview-fixtures.mjs";
import { layoutProblems } from "../support/layout-check.mjs";
import { violations } from "../support/axe.mjs";
import { trendRows } from "../support/trend-view.mjs";
import { DE } from "../support/large-job.mjs";
import { artifactsDir } from "../support/browser.mjs";
import { twoSideReport } from "../support/report-fixtures.mjs";
import * as fx from "../support/fixtures.mjs";
import path from "node:path";

const TILES = shopTiles(20);
const JOBS = fx.jobsList(4);
// What the overview answers for a press's reads, as the cockpit answers its own.
const ANSWERS = {
  LoadArchivedJob: (call, c) => c.push({
    _commit: "cockpit/LoadArchivedJob", id: call.p1, job: { ...fx.jobDoc(7, { _id: call.p1 }), state: "running", ended: "" }, status: fx.status(), okSheet: fx.okSheet(),
    press: fx.press(), config: fx.config(), measurementFront: fx.measurement(), measurementBack: {},
  }),
  LoadArchivedTrend: (call, c) => c.push({ _commit: "cockpit/LoadArchivedTrend", id: call.p1, rows: trendRows([10, 11, 12].map((n) => fx.measurement(n, "Front", n))) }),
  LoadJobs: (_call, c) => c.push(JOBS),
  LoadJobReport: (call, c) => c.push({ _commit: "cockpit/LoadJobReport", id: call.p1, report: twoSideReport() }),
};
const READS = Object.keys(ANSWERS);

const text = (page, testid) => page.getByTestId(testid).evaluate((e) => e.textContent.trim());
const lines = (page, selector) => page.locator(selector).evaluateAll((els) => els.map((e) => e.textContent.trim()));
// A time as the page writes it on a tile, at the message's moment.
const timeOfDay = (page, iso, lang = "en") =>
  page.evaluate(async ({ iso, lang, now }) => (await import("./js/format.js")).fmtTimeOfDay(iso, lang, Date.parse(now)), { iso, lang, now: NOW });

test("the tiles on a full HD wall screen", async (t) => {
  const s = await openOverview({ width: 1920, height: 1080 });
  t.after(() => s.close());
  const { page, cockpit } = s;
  await page.waitForSelector("[data-testid=tile-h20]");

  await t.test("one tile per press in the overview program's order, all 20 in view without scrolling", async () => {
    assert.deepEqual(await page.locator(".tile").evaluateAll((as) => as.map((a) => a.dataset.press)), TILES.presses.map((p) => p.press));
    const fit = await page.evaluate(() => {
      const boxes = [...document.querySelectorAll(".tile")].map((a) => a.getBoundingClientRect());
      return { outside: boxes.filter((r) => r.bottom > innerHeight || r.right > innerWidth).length, scrolls: document.scrollingElement.scrollHeight > innerHeight,
        perRow: boxes.filter((r) => Math.round(r.top) === Math.round(boxes[0].top)).length };
    });
    assert.deepEqual(fit, { outside: 0, scrolls: false, perRow: 5 });
    assert.deepEqual(await layoutProblems(page), []);
    assert.equal(await page.locator("h1").textContent(), "Shop overview");
    assert.equal(await page.locator(".home, [data-testid=notices]:visible, [data-testid^=transfer-]").count(), 0, "no bar, no notices, no transfer");
  });

  await t.test("a tile: the press, its job, per side the latest sheet and its time, the inks by verdict in words, the closed loop", async () => {
    const tile = page.getByTestId("tile-h01");
    assert.equal(await tile.getAttribute("href"), "#/qxcockpit/presses/h01");
    assert.equal(await tile.locator("h2").textContent(), "H01 · Halden 1");
    assert.equal(await tile.locator(".tile-attention").textContent(), "✗ Out of tolerance");
    assert.equal(await tile.locator(".tile-job").textContent(), "J16-0801 Catalogue spring");
    const front = TILES.presses[0].sides.front;
    assert.deepEqual(await lines(page, "[data-testid=tile-h01-front] .tile-side-head"), [`Front · Sheet 101 · ${await timeOfDay(page, front.time)} · 37 s ago`]);
    assert.deepEqual(await lines(page, "[data-testid=tile-h01-front] .ink-group"),
      ["✗ Out of tolerance: PANTONE 485 C 4.8", "! Close to the limit: Cyan 3.0", "✓ Within tolerance: Black 1.2 · Magenta 0.9 · Yellow 1.1"]);
    assert.equal(await tile.locator("[data-ink='PANTONE 485 C']").getAttribute("title"), "PANTONE 485 C: Colour off: ΔE00 4.8");
    assert.deepEqual(await lines(page, "[data-testid=tile-h01-back] .ink-group"), ["✓ Within tolerance: Black 0.8 · Cyan 0.8 · Magenta 0.8 · Yellow 0.8"]);
    assert.equal(await tile.locator(".tile-loop").textContent(), "Closed loop: Front Keys updated · Back Keys not updated");
    // A press without a job: no sheet, no back side, no loop status.
    const idle = page.getByTestId("tile-h05");
    assert.equal(await idle.locator(".tile-job").textContent(), "No job running");
    assert.deepEqual(await idle.locator(".tile-side").evaluateAll((ds) => ds.map((d) => d.textContent)), ["Front · No sheet"]);
    assert.equal(await idle.locator(".tile-loop").textContent(), "Closed loop: Front – · Back –");
  });

  await t.test("stale presses: for how long and why, growing on the page's clock without a call", async () => {
    assert.equal(await text(page, "stale-h02"), "⚠ Stale for 6 min: replication: unauthorized: the password was changed");
    assert.equal(await text(page, "stale-h03"), "⚠ Stale for 20 min: published by another cockpit");
    assert.equal(await page.getByTestId("stale-h03").getAttribute("title"), DUPLICATE_NOTICE);
    assert.equal(await text(page, "stale-h04"), "⚠ Stale for 1 h 2 min: no new data");
    assert.deepEqual(await page.locator(".tile.stale").evaluateAll((as) => as.map((a) => a.dataset.press)), ["h02", "h03", "h04"]);
    assert.equal(await page.getByTestId("stale-h06").isHidden(), true);
    const calls = cockpit.calls.length;
    await page.clock.fastForward("07:00");
    await page.waitForFunction(() => document.querySelector("[data-testid=stale-h02]").textContent.includes("13 min"));
    assert.equal(await text(page, "stale-h02"), "⚠ Stale for 13 min: replication: unauthorized: the password was changed");
    assert.match(await text(page, "tile-h01-front"), /· 7 min ago/);
    // Press 6's newest data (72 s old) is beyond the 300 s limit now.
    assert.equal(await text(page, "stale-h06"), "⚠ Stale for 8 min: no new data");
    assert.equal(cockpit.calls.length, calls, "the ages need no call");
    await page.screenshot({ path: path.join(artifactsDir(), "overview-1920x1080.png") });
    await s.push(TILES);
  });

  await t.test("the central server's error as a banner; an empty shop says so", async () => {
    await s.push({ ...TILES, error: "central.example:6984 does not answer (connection refused)" });
    assert.equal(await text(page, "overview-error"), "The central server cannot be read: central.example:6984 does not answer (connection refused)");
    assert.equal(await page.getByTestId("overview-error").getAttribute("role"), "alert");
    assert.equal(await page.locator(".tile").count(), 20, "the tiles as last read stay");
    await s.push({ ...TILES, presses: [] });
    assert.equal(await page.getByTestId("overview-error").isHidden(), true);
    assert.equal(await text(page, "overview-empty"), "No press publishes to the central server yet.");
    assert.equal(await page.locator(".tile").count(), 0);
    await s.push(TILES);
    assert.equal(await page.getByTestId("overview-empty").isHidden(), true);
  });
  assert.deepEqual(s.errors, []);
});

test("laptop sizes: every tile there, nothing overflowing", async (t) => {
  for (const [width, height] of [[1366, 768], [1280, 800]]) {
    await t.test(`${width}x${height}`, async () => {
      const s = await openOverview({ width, height });
      try {
        await s.page.waitForSelector("[data-testid=tile-h20]");
        assert.equal(await s.page.locator(".tile").count(), 20);
        assert.deepEqual(await layoutProblems(s.page), []);
        await s.page.screenshot({ path: path.join(artifactsDir(), `overview-${width}x${height}.png`), fullPage: true });
        assert.deepEqual(s.errors, []);
      } finally {
        await s.close();
      }
    });
  }
});

test("a tile opens its press: console, trend, jobs and report, read-only, every call for that press", async (t) => {
  const s = await openOverview({ width: 1280, height: 800, on: ANSWERS });
  t.after(() => s.close());
  const { page, cockpit } = s;
  const since = (n) => cockpit.calls.slice(n).map((c) => [c.name, c.p1, c.p2]);
  const hrefs = (selector) => page.locator(selector).evaluateAll((as) => as.map((a) => decodeURIComponent(a.getAttribute("href"))));

  await t.test("the console: the running job's figures, asked for again at a new sheet", async () => {
    const before = cockpit.calls.length;
    await page.getByTestId("tile-h07").click();
    await page.waitForSelector("[data-testid=ink-table-front]");
    assert.equal(await page.evaluate(() => location.hash), "#/qxcockpit/presses/h07");
    assert.deepEqual(since(before), [["LoadArchivedJob", jobOf(7), "h07"]]);
    assert.equal(await text(page, "press-label"), "Press H07 · Halden 7");
    assert.equal(await page.locator("[data-testid=use-as-targets], [data-testid^=transfer-], [data-testid=download-pdf]").count(), 0);
    const next = structuredClone(TILES);
    next.presses[6].sides.front.sheet = 108;
    next.presses[6].sides.front.time = NOW;
    await s.push(next);
    await cockpit.waitForCall("LoadArchivedJob", { count: 2 });
    assert.deepEqual(since(before).at(-1), ["LoadArchivedJob", jobOf(7), "h07"]);
    assert.deepEqual(await layoutProblems(page), []);
  });

  await t.test("the running job's trend", async () => {
    const before = cockpit.calls.length;
    await page.getByTestId("press-trend").click();
    await page.waitForSelector("canvas.trend-chart");
    assert.deepEqual(since(before).filter((c) => c[0] === "LoadArchivedTrend"), [["LoadArchivedTrend", jobOf(7), "h07"]]);
  });

  await t.test("its jobs, one opened, its report: links among the press's routes, nothing that commands", async () => {
    let before = cockpit.calls.length;
    await page.getByTestId("press-jobs").click();
    await page.waitForSelector("[data-testid=jobs-rows] [role=row]");
    assert.deepEqual(since(before), [["LoadJobs", "", "h07"]]);
    const links = await hrefs("#app a[href]");
    assert.deepEqual(links.filter((h) => !h.startsWith("#/qxcockpit/presses/h07") && h !== "#/qxcockpit/overview"), []);
    const ended = JOBS.jobs[1]._id;
    before = cockpit.calls.length;
    await page.locator(`[data-id="${ended}"] [role=cell]`).first().click();
    await page.waitForSelector("[data-testid=ink-table-front]");
    assert.equal(await page.evaluate(() => decodeURIComponent(location.hash)), `#/qxcockpit/presses/h07/jobs/${ended}`);
    assert.deepEqual(since(before), [["LoadArchivedJob", ended, "h07"]]);
    assert.equal(await page.getByTestId("use-as-targets").count(), 0, "an ended job, and still no targets taken from the overview");
    assert.deepEqual((await hrefs(".view-nav a")).filter((h) => !h.startsWith(`#/qxcockpit/presses/h07/jobs`)), []);
    before = cockpit.calls.length;
    await page.locator(".view-nav").getByRole("link", { name: "Report", exact: true }).click();
    await page.waitForSelector("[data-testid=report-verdict]");
    assert.deepEqual(since(before), [["LoadJobReport", ended, "h07"]]);
    assert.equal(await page.getByTestId("download-pdf").count(), 0);
    assert.equal(await page.getByTestId("print").count(), 1);
    assert.deepEqual(await hrefs(".view-nav a"), [`#/qxcockpit/presses/h07/jobs`, `#/qxcockpit/presses/h07/jobs/${ended}`]);
  });

  await t.test("back to the overview; every call was a read for that press", async () => {
    await page.getByTestId("to-overview").click();
    await page.waitForSelector("[data-testid=tile-h20]");
    const others = cockpit.calls.filter((c) => c.name !== "InitialLoad" && !(READS.includes(c.name) && c.p2 === "h07"));
    assert.deepEqual(others, []);
    assert.deepEqual(s.errors, []);
  });
});

test("served as the overview, the cockpit's routes show the tiles: no bar, no settings, no alarm", async () => {
  const s = await openOverview({ route: "qxcockpit/home", width: 1280, height: 800 });
  try {
    await s.page.waitForSelector("[data-testid=tile-h20]");
    assert.equal(await s.page.locator(".home").count(), 0);
    for (const route of ["qxcockpit/settings", "qxcockpit/keys", "qxcockpit/jobs", "qxcockpit/presses/Not-a-press"]) {
      await s.page.evaluate((r) => (location.hash = `#/${r}`), route);
      await s.page.waitForFunction(() => document.body.dataset.route === "overview" && document.querySelector("[data-testid=tiles]"));
      assert.equal(await s.page.locator(".tile").count(), 20, route);
    }
    assert.deepEqual(s.cockpit.calls.map((c) => c.name), ["InitialLoad"]);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test("German: words, times and decimal commas", async () => {
  const s = await openOverview({ width: 1920, height: 1080, texts: DE, language: "de" });
  try {
    const { page } = s;
    await page.waitForSelector("[data-testid=tile-h20]");
    assert.equal(await page.locator("h1").textContent(), "Übersicht aller Maschinen");
    const front = TILES.presses[0].sides.front;
    assert.deepEqual(await lines(page, "[data-testid=tile-h01-front] .tile-side-head"), [`Schöndruck · Bogen 101 · ${await timeOfDay(page, front.time, "de")} · vor 37 Sek.`]);
    assert.deepEqual(await lines(page, "[data-testid=tile-h01-front] .ink-group"),
      ["✗ Außer Toleranz: PANTONE 485 C 4,8", "! Nahe an der Grenze: Cyan 3,0", "✓ In Toleranz: Schwarz 1,2 · Magenta 0,9 · Gelb 1,1"]);
    assert.equal(await text(page, "stale-h02"), "⚠ Seit 6 Min. veraltet: Replikation: unauthorized: the password was changed");
    assert.equal(await text(page, "stale-h03"), "⚠ Seit 20 Min. veraltet: von einem anderen Cockpit veröffentlicht");
    assert.equal(await page.getByTestId("tile-h01").locator(".tile-loop").textContent(), "Regelkreis: Schöndruck Keys updated · Widerdruck Keys not updated".replace("Keys updated", DE["Keys updated"]).replace("Keys not updated", DE["Keys not updated"]));
    await page.screenshot({ path: path.join(artifactsDir(), "overview-de-1920x1080.png") });
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollHeight <= innerHeight), true, "all 20 in view in German too");
    assert.deepEqual(await layoutProblems(page), []);
    await page.screenshot({ path: path.join(artifactsDir(), "overview-de-1920x1080.png") });
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test("no serious accessibility fault on the overview and a press's views", async () => {
  const s = await openOverview({ width: 1280, height: 800, on: ANSWERS });
  try {
    const { page } = s;
    await page.waitForSelector("[data-testid=tile-h20]");
    const problems = (await violations(page)).map((v) => `overview: ${v}`);
    for (const [route, ready] of [["qxcockpit/presses/h07", "[data-testid=ink-table-front]"], ["qxcockpit/presses/h07/jobs", "[data-testid=jobs-rows] [role=row]"],
      [`qxcockpit/presses/h07/jobs/${JOBS.jobs[1]._id}/report`, "[data-testid=report-verdict]"], ["qxcockpit/presses/h05", "[data-testid=press-no-job]"]]) {
      await page.evaluate((r) => (location.hash = `#/${r}`), route);
      await page.waitForSelector(ready);
      for (const v of await violations(page)) problems.push(`${route}: ${v}`);
    }
    assert.deepEqual(problems, []);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});
