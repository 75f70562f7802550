// "Export CGATS" in the patches view, in chromium against the recording bridge: served by the
// headless bridge the browser downloads /download?what=cgats&id=… with the page's token (the
// shown measurement of the job on press, or of the archived job the view shows); in the desktop
// the cockpit is asked (ExportCgats) and answers with its save dialog.
import test from "node:test";
import assert from "node:assert/strict";
import { startCockpit } from "../support/cockpit.mjs";
import { launch } from "../support/browser.mjs";
import { openPage, EN } from "../support/session.mjs";
import * as fx from "../support/fixtures.mjs";

const JOB = fx.jobsList(2).jobs[1]._id;

// The download as the browser asks for it; the bridge's answer is stood in for.
async function download(page) {
  await page.route(/\/download\?/, (route) => route.fulfill({
    status: 200, body: "CGATS.17\n",
    headers: { "content-type": "text/plain; charset=utf-8", "content-disposition": 'attachment; filename="x-measurement_12-front.txt"' },
  }));
  const [file] = await Promise.all([page.waitForEvent("download"), page.getByTestId("export-cgats").click()]);
  return new URL(file.url());
}

test("served by the headless bridge: the browser downloads the shown measurement", async (t) => {
  const s = await openPage({
    route: "qxcockpit/measurement/front", width: 1280, height: 800,
    on: {
      LoadArchivedJob: (call, c) => c.push({
        _commit: "cockpit/LoadArchivedJob", id: call.p1, job: {}, status: fx.status("Flyer"), okSheet: fx.okSheet(),
        press: fx.press(), config: fx.config(), measurementFront: fx.measurement(7), measurementBack: {},
      }),
    },
  });
  const { page, cockpit } = s;
  t.after(() => s.close());

  await t.test("of the job on press", async () => {
    await page.waitForSelector("[data-testid=patch-table]");
    assert.equal(await page.getByTestId("export-cgats").textContent(), "Export CGATS");
    const url = await download(page);
    assert.equal(url.pathname, "/download");
    assert.deepEqual(Object.fromEntries(url.searchParams), { what: "cgats", id: "measurement_12", token: cockpit.token });
  });

  await t.test("of an archived job", async () => {
    await page.evaluate((hash) => { location.hash = hash; }, `#/qxcockpit/jobs/${JOB}/measurement/front`);
    await cockpit.waitForCall("LoadArchivedJob");
    await page.waitForSelector("[data-testid=patch-table]");
    const url = await download(page);
    assert.equal(url.searchParams.get("id"), `${JOB}/measurement_7`);
    assert.equal(url.searchParams.get("what"), "cgats");
  });

  await t.test("no button without a measurement; nothing asked of the socket", async () => {
    await page.evaluate(() => { location.hash = "#/qxcockpit/measurement/back"; });
    await page.waitForSelector("[data-testid=no-patches]");
    assert.equal(await page.getByTestId("export-cgats").count(), 0);
    assert.equal(cockpit.calls.filter((c) => c.name === "ExportCgats").length, 0);
  });
  assert.deepEqual(s.errors, []);
});

// What the desktop host runs for a message: window.postMessage("<escaped JSON>", "*").
function postScript(msg) {
  const json = JSON.stringify(msg);
  return `window.postMessage("${json.replaceAll("\\", "\\\\").replaceAll('"', '\\"')}", "*")`;
}

test("in the desktop: the cockpit is asked, with the shown measurement", async (t) => {
  const cockpit = await startCockpit(); // only serves the files here
  const browser = await launch({ width: 1280, height: 800 });
  t.after(async () => {
    await browser.close();
    await cockpit.close();
  });
  const { page } = browser;
  await page.addInitScript(() => {
    window.kestro = window.kestro || {};
    window.hostCalls = [];
    kestro.callback = (name, p1, p2) => window.hostCalls.push([name, p1, p2]);
  });
  await page.goto(cockpit.pageUrl("qxcockpit/measurement/front"));
  await page.waitForFunction(() => window.hostCalls.length > 0);
  for (const m of [...fx.initialLoad(), { _commit: "setTexts", _value: EN }]) await page.evaluate(postScript(m));
  await page.waitForSelector("[data-testid=patch-table]");
  let downloads = 0;
  page.on("download", () => downloads++);
  await page.getByTestId("export-cgats").click();
  await page.waitForFunction(() => window.hostCalls.some((c) => c[0] === "ExportCgats"));
  assert.deepEqual(await page.evaluate(() => window.hostCalls.filter((c) => c[0] === "ExportCgats")), [["ExportCgats", "measurement_12", ""]]);
  assert.equal(downloads, 0);
  assert.deepEqual(browser.errors, []);
});
