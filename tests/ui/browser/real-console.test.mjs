// The console and the trend against the real `qxcockpit --headless` in German: sample scans of
// several sheets dropped into the watched folder; the figures shown equal those computed from
// the stored documents; the trend, read from the database's view, follows each new scan.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startRealCockpit, TOP } from "../support/cockpit.mjs";
import { launch } from "../support/browser.mjs";
import { layoutProblems } from "../support/layout-check.mjs";
import { initialState } from "../../../ui/js/store.js";
import { sideFigures, VERDICTS } from "../../../ui/js/figures.js";
import { inkReason } from "../../../ui/js/views/verdict-text.js";
import { fmt } from "../../../ui/js/format.js";
import { setTexts, inkLabel } from "../../../ui/js/texts.js";

const SAMPLE = fs.readFileSync(path.join(TOP, "tests/data/scans/job_front.svf"), "utf8");
const DE = JSON.parse(fs.readFileSync(path.join(TOP, "ui/lang/de.json"), "utf8"));

test("the real cockpit in German: figures from the stored documents, the trend after several scans", async (t) => {
  const cockpit = await startRealCockpit({ config: { language: "de" } });
  let browser;
  t.after(async () => {
    if (browser) await browser.close();
    await cockpit.close();
  });
  browser = await launch({ width: 1280, height: 800 });
  const { page } = browser;
  const scan = async (sheet) => {
    fs.writeFileSync(path.join(cockpit.scans, `sheet_${sheet}.svf`), SAMPLE.replace(/^SheetNumber:\t12$/m, `SheetNumber:\t${sheet}`));
    await page.waitForFunction((n) => globalThis.qxCockpit.store.state.measurement.front.Number === n, sheet, { timeout: 20000 });
  };

  await page.goto(cockpit.pageUrl("qxcockpit/home"));
  await page.waitForFunction((v) => globalThis.qxCockpit?.store.state.texts.Front === v, DE.Front, { timeout: 15000 });
  await scan(12);
  await scan(13);

  await t.test("the console shows the figures of the stored documents, in German", async () => {
    const doc = async (db, id) => (await cockpit.db("GET", `${db}/${id}`)).body;
    const s = Object.assign(initialState(), {
      config: await doc("ostrel-central", "config-cockpit"),
      press: await doc("ostrel-central", "press-halden"),
      okSheet: await doc("ostrel-cockpit-scans", "oksheet"),
      measurement: { front: await doc("ostrel-cockpit-scans", "measurement_13"), back: {} },
    });
    setTexts(DE); // the process inks named in German
    const want = sideFigures(s, "front").inks.map((i) => [
      inkLabel(i.name), fmt(i.figures.density, 2, "de"), fmt(i.figures.target, 2, "de"), fmt(i.figures.diff, 2, "de", true),
      String(i.figures.keysOut), fmt(i.figures.deMean, 1, "de"), fmt(i.figures.deMax, 1, "de"),
      `${VERDICTS[i.figures.verdict].symbol} ${inkReason(i.figures, "de")}`,
    ]);
    setTexts({});
    assert.ok(want.length >= 4, JSON.stringify(want));
    const shown = await page.locator("[data-testid=ink-table-front] tbody tr").evaluateAll((rows) =>
      rows.map((r) => [...r.children].map((c) => c.textContent.trim())));
    assert.deepEqual(shown, want);
    assert.match(want[0][1], /,/, "German decimals");
    assert.deepEqual(await layoutProblems(page), []);
  });

  await t.test("the trend comes from the database and follows a new scan", async () => {
    await page.evaluate(() => (location.hash = "#/qxcockpit/trend"));
    const cyan = page.locator("canvas.trend-chart").first();
    await page.waitForFunction(() => document.querySelector("canvas.trend-chart")?.dataset.points === "2", null, { timeout: 15000 });
    await scan(14);
    await page.waitForFunction(() => document.querySelector("canvas.trend-chart")?.dataset.points === "3", null, { timeout: 15000 });
    const design = await cockpit.db("GET", "ostrel-cockpit-scans/_design/job");
    assert.ok(design.body.views.trend, "the job design document carries the trend view");
    const rows = (await cockpit.db("GET", "ostrel-cockpit-scans/_design/job/_view/trend")).body.rows;
    assert.deepEqual(rows.map((r) => r.key), [["front", 12], ["front", 13], ["front", 14]]);
    const first = rows[2].value.inks[0];
    setTexts(DE);
    const ink = inkLabel(first[0]);
    setTexts({});
    await cyan.focus();
    await page.keyboard.press("End");
    const tip = await page.locator("figure.trend-ink .trend-tip").first().textContent();
    const worst = first[8] === null ? "" : `, ${DE["Worst key"]} ${first[8]} ${fmt(first[7], 2, "de", true)}`;
    assert.equal(tip, `${DE.Sheet} 14 · ${ink}: ${DE["ΔE00 largest"]} ${fmt(first[6], 1, "de")}, ${DE["ΔE00 mean"]} ${fmt(first[5], 1, "de")}, ${DE.Difference} ${fmt(first[4], 2, "de", true)}${worst}`);
    assert.deepEqual(await layoutProblems(page), []);
  });
});
