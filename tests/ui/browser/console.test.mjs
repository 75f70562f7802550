// The console in chromium against the recording bridge: the per-ink figures shown equal those
// computed from the documents, the chart's values on hover and keyboard focus, the patches
// table, the trend following new scans, the German texts and number formats, the tolerance
// settings, printing.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openPage, until } from "../support/session.mjs";
import { artifactsDir } from "../support/browser.mjs";
import { UI_DIR } from "../support/cockpit.mjs";
import { trendRows } from "../support/trend-view.mjs";
import { initialState } from "../../../ui/js/store.js";
import { sideFigures, VERDICTS } from "../../../ui/js/figures.js";
import { fmt } from "../../../ui/js/format.js";
import { setTexts, inkLabel } from "../../../ui/js/texts.js";
import { inkReason } from "../../../ui/js/views/verdict-text.js";
import * as fx from "../support/fixtures.mjs";

const DE = JSON.parse(fs.readFileSync(path.join(UI_DIR, "lang/de.json"), "utf8"));

// What the table must show, computed here from the same documents: the process inks named in
// the language.
function expected(lang, en = true) {
  const s = Object.assign(initialState(), { config: fx.config(), press: fx.press(), okSheet: fx.okSheet(), measurement: { front: fx.measurement(), back: {} } });
  setTexts(en ? {} : DE);
  const rows = sideFigures(s, "front").inks.map((i) => [
    inkLabel(i.name), fmt(i.figures.density, 2, lang), fmt(i.figures.target, 2, lang), fmt(i.figures.diff, 2, lang, true), String(i.figures.keysOut),
    fmt(i.figures.deMean, 1, lang), fmt(i.figures.deMax, 1, lang),
    `${VERDICTS[i.figures.verdict].symbol} ${inkReason(i.figures, lang)}`,
  ]);
  setTexts({});
  return rows;
}

const tableRows = (page) => page.locator("[data-testid=ink-table-front] tbody tr").evaluateAll((rows) =>
  rows.map((r) => [...r.children].map((c) => c.textContent.trim())));

test("the console: figures, chart values, patches", async (t) => {
  const s = await openPage({ width: 1280, height: 800 });
  const { page } = s;
  t.after(() => s.close());

  await t.test("the per-ink table shows what the documents give", async () => {
    assert.deepEqual(await tableRows(page), expected("en"));
    const verdict = await page.getByTestId("verdict-front").textContent();
    assert.match(verdict, /^[✓!↕✗] /, "the side's verdict has a symbol");
    // The ink list may scroll: it is reached by keyboard and named for a screen reader; a side
    // without a scan has none.
    assert.equal(await page.getByRole("region", { name: "Inks" }).count(), 1);
    await s.push({ ...fx.measurement(12, "Back"), _commit: "cockpit/LoadMeasurementBack" });
    await page.getByTestId("inks-back").focus();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "inks-back");
    assert.equal(await page.getByRole("region", { name: "Inks" }).count(), 2);
    await s.push({ _commit: "cockpit/LoadMeasurementBack" });
  });

  await t.test("a key's values on hover and on keyboard focus", async () => {
    const chart = page.getByTestId("chart-front");
    await chart.scrollIntoViewIfNeeded();
    const box = await chart.boundingBox();
    // The geometry the page uses: key 10 of the second ink (cyan).
    const at = await chart.evaluate((c) => {
      const g = { x0: 40 + 6, lane: (c.clientHeight - 13) / 6, cell: (c.clientWidth - 46) / 28 };
      return { x: g.x0 + g.cell * 9.5, y: g.lane * 1.5 };
    });
    await page.mouse.move(box.x + at.x, box.y + at.y);
    const tip = page.getByTestId("chart-tip-front");
    await until(page, () => !document.querySelector("[data-testid=chart-tip-front]").hidden);
    const p = fx.measurement().Patches.find((q) => q.Key === 10 && q.InkName === "cyan");
    const dev = p.Density - 1.45;
    assert.equal(await tip.textContent(), `Cyan · Key 10: Density ${fmt(p.Density, 2)} / 1.45 (${fmt(dev, 2, "en", true)}) · ΔE00 ${fmt(p.DeltaE2000, 1)}`);
    await page.mouse.move(0, 0);
    await chart.focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    assert.match(await tip.textContent(), /^Cyan · Key 2: Density /);
    await s.screenshot("console-chart-focus");
    // A new sheet arrives while the key is looked at: its values show.
    const next = fx.measurement(13, "Front", 4);
    await s.push({ ...next, _commit: "cockpit/LoadMeasurementFront" });
    const q = next.Patches.find((x) => x.Key === 2 && x.InkName === "cyan");
    assert.equal(await tip.textContent(), `Cyan · Key 2: Density ${fmt(q.Density, 2)} / 1.45 (${fmt(q.Density - 1.45, 2, "en", true)}) · ΔE00 ${fmt(q.DeltaE2000, 1)}`);
    await s.push({ ...fx.measurement(), _commit: "cockpit/LoadMeasurementFront" });
    await page.keyboard.press("Tab");
  });

  await t.test("the patches: every patch, sorted and filtered", async () => {
    await page.getByRole("link", { name: "Patches front" }).click();
    await page.waitForSelector("[data-testid=patch-table]");
    const all = fx.measurement().Patches.length;
    assert.equal(await page.getByTestId("patch-count").textContent(), `${all} / ${all} patches listed`);
    await page.getByTestId("filter-ink").selectOption("magenta");
    assert.equal(await page.locator("[data-testid=patch-table] tbody tr").count(), fx.KEYS);
    await page.getByTestId("sort-density").click();
    await page.getByTestId("sort-density").click();
    const densities = await page.locator("[data-testid=patch-table] tbody tr td:nth-child(4)").allTextContents();
    const want = fx.measurement().Patches.filter((q) => q.InkName === "magenta").map((q) => q.Density).sort((a, b) => b - a).map((v) => fmt(v, 2));
    assert.deepEqual(densities, want, "descending by density");
    assert.equal(await page.locator("th[aria-sort=descending]").count(), 1);
    await page.getByTestId("filter-type").selectOption("Paper");
    assert.equal(await page.locator("[data-testid=patch-table] tbody tr").count(), 0);
    await page.getByTestId("filter-ink").selectOption("");
    assert.equal(await page.locator("[data-testid=patch-table] tbody tr").count(), fx.KEYS);
    await page.getByTestId("filter-type").selectOption("");
    await s.screenshot("patches-front", { fullPage: true });
    // Printed: the controls stay off the record.
    await page.emulateMedia({ media: "print" });
    assert.equal(await page.locator(".view-nav").isVisible(), false);
    assert.equal(await page.locator("[data-testid=patch-table]").isVisible(), true);
    fs.writeFileSync(path.join(artifactsDir(), "patches-front.pdf"), await page.pdf({ format: "A4", printBackground: true }));
    await page.emulateMedia({ media: "screen" });
    assert.deepEqual(s.errors, []);
  });
});

test("the trend follows new scans", async (t) => {
  const docs = [fx.measurement(10, "Front", 10)];
  const s = await openPage({
    route: "qxcockpit/trend", width: 1280, height: 800,
    on: { LoadTrend: (_c, c) => c.push({ _commit: "cockpit/LoadTrend", rows: trendRows(docs) }) },
  });
  const { page, cockpit } = s;
  t.after(() => s.close());
  const chart = (ink) => page.getByTestId(`trend-front-${ink}`);
  await page.waitForSelector("[data-testid=trend-front-cyan]");
  // One sheet: a dot on each of the four lines, in the ink's colour in the middle of the chart.
  assert.deepEqual([await chart("cyan").getAttribute("data-points"), await chart("cyan").getAttribute("data-dots")], ["1", "4"]);
  const inkPixels = await chart("cyan").evaluate((canvas) => {
    const [r, g, b] = getComputedStyle(canvas.closest("figure").querySelector(".ink-swatch")).backgroundColor.match(/\d+/g).map(Number);
    const x = Math.round(canvas.width * (44 + (canvas.clientWidth - 52) / 2) / canvas.clientWidth);
    const column = canvas.getContext("2d").getImageData(x, 0, 1, canvas.height).data;
    let n = 0;
    for (let i = 0; i < column.length; i += 4) if (Math.abs(column[i] - r) + Math.abs(column[i + 1] - g) + Math.abs(column[i + 2] - b) < 12) n++;
    return n;
  });
  assert.ok(inkPixels >= 4, `the single sheet's dots show (${inkPixels} pixels of the ink's colour)`);
  // New scans: the page asks again and draws the new sheets.
  const asked = cockpit.calls.filter((c) => c.name === "LoadTrend").length;
  docs.push(fx.measurement(11, "Front", 11), fx.measurement(12, "Front", 12), fx.measurement(13, "Front", 13));
  await s.push({ ...fx.status(), sheet_counter_front: 13, _commit: "cockpit/LoadStatus" }, { ...fx.measurement(13, "Front", 13), _commit: "cockpit/LoadMeasurementFront" });
  await cockpit.waitForCall("LoadTrend", { count: asked + 1 });
  await until(page, () => document.querySelector("[data-testid=trend-front-cyan]")?.dataset.points === "4");
  assert.equal(await chart("cyan").getAttribute("data-ok-mark"), "", "no OK sheet, no mark");
  // The OK sheet: the whole job still, make-ready before the mark.
  await s.push({ ...fx.status(), ok_sheet_number_front: 12, _commit: "cockpit/LoadStatus" });
  await cockpit.waitForCall("LoadTrend", { count: asked + 2 });
  await until(page, () => document.querySelector("[data-testid=trend-front-cyan]")?.dataset.okMark === "OK sheet 12");
  assert.equal(await chart("cyan").getAttribute("data-production-mark"), "", "production began with the OK sheet");
  assert.equal(await chart("cyan").getAttribute("data-points"), "4");
  assert.match(await page.getByTestId("trend-side-front").locator("h2").textContent(), /Sheets 10–13 \(4\) · OK sheet 12/);
  // Keyboard: the values of a sheet, its worst key named; a make-ready sheet says so.
  await chart("cyan").focus();
  await page.keyboard.press("ArrowLeft");
  const tip = () => page.locator("figure:has([data-testid=trend-front-cyan]) .trend-tip").textContent();
  const ink = (sheet) => trendRows(docs).find((r) => r.key[1] === sheet).value.inks.find((i) => i[0] === "cyan");
  const row = ink(12);
  assert.equal(await tip(),
    `Sheet 12 · Cyan: ΔE00 largest ${fmt(row[6], 1)}, ΔE00 mean ${fmt(row[5], 1)}, Difference ${fmt(row[4], 2, "en", true)}, Worst key ${row[8]} ${fmt(row[7], 2, "en", true)}`);
  await page.keyboard.press("ArrowLeft");
  assert.match(await tip(), new RegExp(`^Sheet 11 \\(Make-ready\\) · Cyan: .*, Worst key ${ink(11)[8]} `));
  assert.match(await page.locator("figure:has([data-testid=trend-front-cyan]) figcaption").textContent(), new RegExp(`Worst key ${ink(13)[8]} \\(Sheet 13\\)`));
  await s.screenshot("trend", { fullPage: true });
  await page.emulateMedia({ media: "print" });
  fs.writeFileSync(path.join(artifactsDir(), "trend.pdf"), await page.pdf({ format: "A4", printBackground: true }));
  await page.emulateMedia({ media: "screen" });
  // A failed read says so.
  cockpit.push({ _commit: "cockpit/LoadTrend", rows: [], error: "Resource not found" });
  await page.waitForSelector("[data-testid=trend-error]");
  assert.match(await page.getByTestId("trend-error").textContent(), /The trend could not be read: Resource not found/);
  assert.deepEqual(s.errors, []);
});

test("German: texts and numbers follow the language setting", async (t) => {
  const s = await openPage({ width: 1280, height: 800, config: fx.config({ language: "de" }), texts: DE });
  const { page } = s;
  t.after(() => s.close());
  assert.deepEqual(await tableRows(page), expected("de", false));
  assert.match(await page.locator(".side.front .side-title").textContent(), /Schöndruck/);
  assert.equal(await page.getByTestId("transfer-upper").textContent(), "Oben übertragen");
  // No English text left anywhere on the console.
  const words = await page.locator("#app").evaluate((el) => el.innerText);
  for (const english of ["Density", "Target", "Difference", "Out of tolerance", "Waiting for scan", "Settings", "Patches"]) {
    assert.ok(!words.includes(english), `"${english}" still in English`);
  }
  await s.screenshot("console-de");
  assert.deepEqual(s.errors, []);
});

test("the tolerances are settings: edited, checked and saved", async (t) => {
  const s = await openPage({ route: "qxcockpit/settings", width: 1200, height: 900 });
  const { page, cockpit } = s;
  t.after(() => s.close());
  const field = (id) => page.locator(`[data-field=${id}]`);
  assert.equal(await field("tolerance_delta_e_black").inputValue(), "5", "the default shows");
  await field("tolerance_delta_e_cmy").fill("3,0");
  await field("tolerance_density").fill("0.2");
  await page.getByTestId("save").click();
  assert.match(await page.getByTestId("settings-message").textContent(), /The density alarm must lie beyond the on-target tolerance/);
  assert.equal(cockpit.calls.some((c) => c.name === "SaveSettings"), false);
  await field("tolerance_density").fill("0.04");
  await page.getByTestId("save").click();
  const saved = JSON.parse((await cockpit.waitForCall("SaveSettings")).p1).currentConfig;
  assert.deepEqual([saved.tolerance_delta_e_cmy, saved.tolerance_delta_e_black, saved.tolerance_density, saved.tolerance_density_alarm], [3, 5, 0.04, 0.1]);
  assert.deepEqual(s.errors, []);
});

test("from the bar the patches and the trend open in a window of their own", async (t) => {
  const s = await openPage({ width: 110, height: 1000 });
  const { page, cockpit } = s;
  t.after(() => s.close());
  for (const [label, route] of [["Trend", "qxcockpit/trend"], ["Patches back", "qxcockpit/measurement/back"]]) {
    await page.getByTestId("more").click();
    const popup = page.waitForEvent("popup");
    await page.getByRole("button", { name: label }).click();
    const call = await cockpit.waitForCall("OpenView", { count: route.endsWith("back") ? 2 : 1 });
    assert.equal(call.p1, route);
    const win = await popup;
    assert.equal(new URL(win.url()).hash, `#/${route}`);
    await win.close();
  }
  assert.deepEqual(s.errors, []);
});
