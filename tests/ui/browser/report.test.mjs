// A job's colour report in chromium against the recording bridge: LoadJobReport with the route's
// id (a late answer for another job ignored), the verdict line in words, the tables' figures as
// the cockpit sent them, the sheets outside the tolerance, the charts, German, a job without an
// OK sheet and a one-sheet job, an error, the printed report on A4 and Letter, Download PDF in
// the desktop and served by the headless bridge, and the ways there.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { artifactsDir, launch } from "../support/browser.mjs";
import { startCockpit } from "../support/cockpit.mjs";
import { openPage, until, EN } from "../support/session.mjs";
import { DE } from "../support/large-job.mjs";
import { layoutProblems } from "../support/layout-check.mjs";
import * as fx from "../support/fixtures.mjs";
import { twoSideReport, noOkSheetReport, oneSheetReport } from "../support/report-fixtures.mjs";

const REPORTS = Object.fromEntries([twoSideReport(), noOkSheetReport(), oneSheetReport()].map((r) => [r.job_id, r]));
const JOB = twoSideReport().job_id;
const route = (id) => `qxcockpit/jobs/${encodeURIComponent(id)}/report`;
const answer = (id) => (REPORTS[id]
  ? { _commit: "cockpit/LoadJobReport", id, report: REPORTS[id] }
  : { _commit: "cockpit/LoadJobReport", id, error: `no archive "${id}"` });
const cells = (page, selector) => page.locator(selector).evaluateAll((rows) => rows.map((r) => [...r.children].map((c) => c.textContent.trim())));
const text = (page, testid) => page.getByTestId(testid).textContent();

// The page's LoadJobReport for that job, once it came.
async function reportCall(cockpit, id) {
  for (let i = 0; i < 100; i++) {
    const call = cockpit.calls.find((c) => c.name === "LoadJobReport" && c.p1 === id);
    if (call) return call;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no LoadJobReport for ${id}; calls: ${cockpit.calls.map((c) => `${c.name}(${c.p1})`).join(", ")}`);
}

async function show(s, id) {
  await s.page.evaluate((r) => (location.hash = `#/${r}`), route(id));
  await until(s.page, () => document.querySelector("[data-testid=report-verdict], [data-testid=report-error]"));
}

test("the colour report", async (t) => {
  const s = await openPage({ route: "qxcockpit/home", width: 1280, height: 900, on: { LoadJobReport: (call, c) => c.push(answer(call.p1)) } });
  const { page, cockpit } = s;
  t.after(() => s.close());

  await t.test("asks for the route's job; an answer for another job is not drawn", async () => {
    const late = twoSideReport();
    await page.evaluate((r) => (location.hash = `#/${r}`), route("ostrel-job-other"));
    await page.waitForSelector("[data-testid=report-error]");
    assert.equal(await text(page, "report-error"), 'The report could not be made: no archive "ostrel-job-other"');
    await page.evaluate((r) => (location.hash = `#/${r}`), route(JOB));
    await reportCall(cockpit, JOB);
    await page.waitForSelector("[data-testid=report-verdict]");
    await s.push({ _commit: "cockpit/LoadJobReport", id: "ostrel-job-other", report: { ...late, name: "Other job" } });
    assert.equal(await text(page, "view-job"), "Brochure 4711 <b>spring</b>");
  });

  await t.test("the verdict line, the job's facts and tolerances", async () => {
    assert.equal(await text(page, "report-verdict"),
      "✘ Does not conform: too few sheets within the tolerance: PANTONE 485 C 75 % < 95 % (Front) · Tone value increase: Cyan 50 % +5.2 (±4.0) (Front)");
    assert.equal(await page.locator("h1").textContent(), "Colour report");
    assert.equal(await text(page, "view-job"), "Brochure 4711 <b>spring</b>");
    assert.equal(await page.locator("#app b").count(), 0, "a name is text, never markup");
    const facts = await page.getByTestId("report-facts").locator("div").evaluateAll((ds) => ds.map((d) => [d.children[0].textContent, d.children[1].textContent]));
    assert.deepEqual(facts.slice(0, 5), [["Job", "Brochure 4711 <b>spring</b>"], ["Customer", "Nordkap Verlag"], ["Press", "Halden 8 (perfector)"],
      ["Print condition", "PSO Coated v3"], ["Paper", "Premium coated 135 g/m²"]]);
    const sheets = await cells(page, "[data-testid=report-sheets] tbody tr");
    assert.deepEqual(sheets.map((r) => [r[0], r[1], r[2]]), [["Front", "20", "8"], ["Back", "20", "8"]]);
    assert.match(sheets[0][5], /^Sheet 12 · .* · saved by M\. Berg$/);
    assert.match(sheets[1][5], /^Sheet 12 · [^·]+$/, "nobody named: no \"saved by\"");
    assert.deepEqual(await cells(page, "[data-testid=report-tolerances] tbody tr"), [
      ["OK sheet against the reference", "3.50", "5.00", "3.50", "±0.05", "–"],
      ["Production variation", "3.50", "5.00", "3.50", "–", "95 %"],
    ]);
    assert.equal(await text(page, "report-tolerance-source"), "Tolerances from: the job's own configuration · ISO 12647-2:2013 · FOGRA51");
  });

  await t.test("per side: the OK sheet, the production variation, the sheets outside, the print figures", async () => {
    const ok = await cells(page, "[data-testid=ok-front] tbody tr");
    assert.deepEqual(ok.map((r) => r[0]), ["Black", "Cyan", "Magenta", "Yellow", "PANTONE 485 C"]);
    assert.deepEqual(ok[4], ["PANTONE 485 C", "14", "50.00 / 10.00 / -20.00", "50.50 / 10.20 / -19.40", "2.72", "3.40 (Key 7)", "1.45", "1.47", "+0.02", "3.50", "✓ Within tolerance"]);
    const variation = await cells(page, "[data-testid=variation-front] tbody tr");
    // PANTONE 485 C over sheets 13–20: 1.5 2.0 2.6 3.0 4.1 3.2 3.9 2.8.
    assert.deepEqual(variation[4], ["PANTONE 485 C", "8", "2.89", "3.20", "4.10", "4.10 (Sheet 17)", "1.46 ± 0.01", "3.50", "75 % / 95 %", "✗ Out of tolerance"]);
    assert.equal(variation[0].at(-1), "✓ Within tolerance");
    const outside = await cells(page, "[data-testid=outside-front] tbody tr");
    assert.deepEqual(outside, [["PANTONE 485 C", "2 / 8", "17 (4.10) · 19 (3.90)", "3.50"]]);
    assert.equal(await text(page, "outside-none-back"), "No sheet outside the tolerance");
    assert.deepEqual(await cells(page, "[data-testid=tvi-front] tbody tr"), [
      ["Cyan", "40 %", "13.0", "12.5", "+0.5", "✓ Within tolerance"],
      ["Cyan", "50 %", "18.2", "13.0", "+5.2", "✗ Out of tolerance"],
      ["Cyan", "80 %", "9.0", "8.3", "+0.7", "✓ Within tolerance"],
      ["Black", "50 %", "16.9", "16.0", "+0.9", "✓ Within tolerance"],
    ]);
    assert.deepEqual(await cells(page, "[data-testid=grey-front] tbody tr"), [["Grey 50 %", "0.8 / -1.4", "0.5 / -2.0", "+0.3", "+0.6", "0.7", "✓ Within tolerance"]]);
    assert.deepEqual(await cells(page, "[data-testid=paper-front] tbody tr"), [["Paper", "94.6 / 0.9 / -3.2", "95.0 / 1.0 / -4.0", "-0.4", "-0.1", "+0.8", "✓ Within tolerance"]]);
  });

  await t.test("the charts: production sheets only, each ink's line named, the tolerance drawn", async () => {
    const trend = page.getByTestId("report-trend-front");
    const series = await trend.locator("g.series").evaluateAll((gs) => gs.map((g) => [g.dataset.ink, Number(g.dataset.points)]));
    assert.deepEqual(series, [["black", 8], ["cyan", 8], ["magenta", 8], ["yellow", 8], ["PANTONE 485 C", 8]]);
    assert.deepEqual(await trend.locator("text.ink-label").allTextContents(), ["Black", "Cyan", "Magenta", "Yellow", "PANTONE 485 C"]);
    assert.deepEqual((await trend.locator("text.tolerance-label").allTextContents()).sort(), ["ΔE00 tolerance 3.5", "ΔE00 tolerance 5.0"]);
    // The two sheets outside are the red dots.
    assert.equal(await trend.locator("circle[fill='#c00000']").count(), 2);
    // Names at the lines' ends do not overlap.
    const boxes = await trend.locator("text.ink-label").evaluateAll((ts) => ts.map((e) => e.getBoundingClientRect()).map((r) => [r.top, r.bottom]).sort((a, b) => a[0] - b[0]));
    for (let i = 1; i < boxes.length; i++) assert.ok(boxes[i][0] >= boxes[i - 1][1] - 1, "ink names apart");
    const bars = await page.getByTestId("report-distribution-front").locator("g.bars").evaluateAll((gs) => gs.map((g) => g.querySelectorAll("rect").length));
    assert.deepEqual(bars, [2, 2, 1, 1, 6], "a bar per bin that has sheets");
    assert.match(await page.getByTestId("report-distribution-front").locator("rect title").first().textContent(), /^Black: \d+ · ΔE00 0\.\d–\d\.\d$/);
    assert.deepEqual(await layoutProblems(page), []);
    assert.deepEqual(s.errors, []);
    await s.screenshot("report", { fullPage: true });
  });

  await t.test("a job without an OK sheet, and a one-sheet job", async () => {
    await show(s, noOkSheetReport().job_id);
    assert.equal(await text(page, "report-verdict"), "– Not assessed: no OK sheet");
    assert.equal(await text(page, "ok-none-front"), "No OK sheet saved");
    assert.equal(await text(page, "variation-none-front"), "No production sheets after the OK sheet");
    assert.equal(await page.getByTestId("report-trend-front").count(), 0, "no production sheets, no chart");
    await show(s, oneSheetReport().job_id);
    assert.equal(await text(page, "report-verdict"), "✔ Conforms");
    assert.deepEqual((await cells(page, "[data-testid=report-sheets] tbody tr"))[0].slice(0, 3), ["Front", "1", "0"]);
    assert.equal(await text(page, "print-none-front"), "No tint, grey or paper patches in this measurement");
    assert.deepEqual(s.errors, []);
  });

  await t.test("German: words and decimal commas", async () => {
    await s.push({ _commit: "setTexts", _value: DE }, { ...fx.config({ language: "de" }), _commit: "cockpit/LoadSettings" });
    await show(s, JOB);
    assert.equal(await text(page, "report-verdict"),
      "✘ Nicht konform: zu wenige Bogen innerhalb der Toleranz: PANTONE 485 C 75 % < 95 % (Schöndruck) · Tonwertzunahme: Cyan 50 % +5,2 (±4,0) (Schöndruck)");
    const variation = await cells(page, "[data-testid=variation-front] tbody tr");
    assert.deepEqual(variation[4].slice(2, 7), ["2,89", "3,20", "4,10", "4,10 (Bogen 17)", "1,46 ± 0,01"]);
    assert.equal((await cells(page, "[data-testid=ok-front] tbody tr"))[0][0], "Schwarz");
    assert.deepEqual(await layoutProblems(page), []);
    await s.push({ _commit: "setTexts", _value: EN }, { ...fx.config(), _commit: "cockpit/LoadSettings" });
  });
});

// The report printed: within the paper's width, a sane number of pages, a side per page break.
test("the printed report fits A4 and Letter", async (t) => {
  const s = await openPage({ route: route(JOB), width: 1280, height: 900, on: { LoadJobReport: (call, c) => c.push(answer(call.p1)) } });
  t.after(() => s.close());
  const { page } = s;
  await page.waitForSelector("[data-testid=report-trend-back]");
  for (const [format, widthMm] of [["A4", 210], ["Letter", 215.9]]) {
    await t.test(format, async () => {
      const pdf = await page.pdf({ format, printBackground: true });
      const file = path.join(artifactsDir(), `report-${format}.pdf`);
      fs.writeFileSync(file, pdf);
      const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [file], { encoding: "utf8" }))[1]);
      assert.ok(pages >= 2 && pages <= 6, `${format}: ${pages} pages`);
      // Nothing wider than the paper between its margins (12 mm each side) in the print layout.
      await page.emulateMedia({ media: "print" });
      await page.setViewportSize({ width: Math.floor(((widthMm - 24) / 25.4) * 96), height: 1000 });
      const wide = await page.evaluate(() => [...document.querySelectorAll("#app *")]
        .filter((e) => e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5 && e.getClientRects().length)
        .map((e) => `${e.tagName}.${e.className?.baseVal ?? e.className} ${e.textContent.slice(0, 30)}`));
      assert.deepEqual(wide, [], `${format}: nothing beyond the margin`);
      assert.equal(await page.locator(".view-nav").isVisible(), false, "no buttons on paper");
      await page.emulateMedia({ media: "screen" });
      await page.setViewportSize({ width: 1280, height: 900 });
      execFileSync("pdftoppm", ["-r", "40", "-png", "-f", "1", "-l", "2", file, path.join(artifactsDir(), `report-${format}`)]);
    });
  }
});

test("Download PDF: the desktop's save dialog, the headless bridge's download", async (t) => {
  await t.test("served by the headless bridge: /download with the job and the token", async () => {
    const s = await openPage({ route: route(JOB), width: 1280, height: 900, on: { LoadJobReport: (call, c) => c.push(answer(call.p1)) } });
    try {
      const { page, cockpit } = s;
      await page.waitForSelector("[data-testid=report-verdict]");
      await page.route("**/download?**", (r) => r.fulfill({ status: 200, contentType: "application/pdf", headers: { "content-disposition": 'attachment; filename="report.pdf"' }, body: "%PDF-1.4\n" }));
      const [download] = await Promise.all([page.waitForEvent("download"), page.getByTestId("download-pdf").click()]);
      const url = new URL(download.url());
      assert.equal(url.pathname, "/download");
      assert.deepEqual(Object.fromEntries(url.searchParams), { what: "report-pdf", id: JOB, token: cockpit.token });
      assert.equal(cockpit.calls.filter((c) => c.name === "SaveReportPdf").length, 0);
    } finally {
      await s.close();
    }
  });

  await t.test("in the desktop: SaveReportPdf with the job's id", async () => {
    const cockpit = await startCockpit();
    const browser = await launch({ width: 1280, height: 900 });
    try {
      const { page } = browser;
      await page.addInitScript(() => {
        window.kestro = { callback: (name, p1, p2) => (window.hostCalls ||= []).push([name, p1, p2]) };
      });
      await page.goto(cockpit.pageUrl("qxcockpit/jobs/current/report"));
      await page.getByTestId("download-pdf").click();
      const calls = await page.evaluate(() => window.hostCalls);
      assert.deepEqual(calls.filter((c) => c[0] !== "InitialLoad"), [["LoadJobReport", "current", ""], ["SaveReportPdf", "current", ""]]);
      assert.equal(cockpit.connections, 0, "nothing through a socket, no download");
    } finally {
      await browser.close();
      await cockpit.close();
    }
  });
});

test("the ways to the report: the console, each job in the jobs view, an archived job", async (t) => {
  const list = fx.jobsList(3);
  const s = await openPage({
    route: "qxcockpit/home", width: 1280, height: 900,
    on: {
      LoadJobs: (_c, c) => c.push(list),
      LoadArchivedJob: (call, c) => c.push({ _commit: "cockpit/LoadArchivedJob", id: call.p1, error: "gone" }),
      LoadJobReport: (call, c) => c.push(call.p1 === "current" ? { ...answer(JOB), id: "current" } : answer(call.p1)),
    },
  });
  t.after(() => s.close());
  const { page, cockpit } = s;
  // The job on press: its spot colour drawn in the OK sheet's own colour.
  await s.push({ ...fx.okSheet(), rgb: { ...fx.okSheet().rgb, "PANTONE 485 C": { R: 218, G: 41, B: 28 } }, _commit: "cockpit/LoadOKSheet" });
  await page.getByTestId("view-report").click();
  await reportCall(cockpit, "current");
  await page.waitForSelector("[data-testid=report-trend-front]");
  assert.equal(await page.locator("[data-testid=report-trend-front] g.series[data-ink='PANTONE 485 C'] polyline").nth(1).getAttribute("stroke"), "rgb(218,41,28)");
  await page.evaluate(() => (location.hash = "#/qxcockpit/jobs"));
  await page.waitForSelector("[data-testid=report-link]");
  const hrefs = await page.getByTestId("report-link").evaluateAll((as) => as.map((a) => decodeURIComponent(a.getAttribute("href"))));
  assert.deepEqual(hrefs, [`#/qxcockpit/jobs/current/report`, `#/qxcockpit/jobs/${list.jobs[1]._id}/report`, `#/qxcockpit/jobs/${list.jobs[2]._id}/report`]);
  await page.getByTestId("report-link").nth(1).click();
  await reportCall(cockpit, list.jobs[1]._id);
  await page.evaluate((h) => (location.hash = h), `#/qxcockpit/jobs/${list.jobs[2]._id}`);
  await page.getByRole("link", { name: "Report", exact: true }).click();
  await reportCall(cockpit, list.jobs[2]._id);
});
