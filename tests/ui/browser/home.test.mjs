// The cockpit bar in chromium: loading, status per side, transfer, a scan arriving, loop
// attention, problem units, layouts, and the render time of a 28-key 6-ink update.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openPage, timeMeasurementUpdates } from "../support/session.mjs";
import { artifactsDir } from "../support/browser.mjs";
import * as fx from "../support/fixtures.mjs";

const text = (page, id) => page.getByTestId(id).textContent();
const visible = (page, id) => page.getByTestId(id).isVisible();

test("the cockpit bar, vertical", async (t) => {
  const s = await openPage({ width: 110, height: 1000 });
  const { page, cockpit } = s;
  t.after(() => s.close());

  await t.test("loads, calls InitialLoad and shows the job", async () => {
    assert.equal(await text(page, "job-name"), "Job 4711 <b>brochure</b>", "markup in a job name stays text");
    assert.equal(await page.locator("[data-testid=job-name] b").count(), 0);
    assert.equal(await text(page, "sheet-counter"), "Counter 1234");
    assert.equal(await text(page, "sheet-front"), "Sheet 12");
    assert.equal(await text(page, "transfer-upper"), "Transfer upper");
    const chart = page.getByTestId("chart-front");
    assert.deepEqual([await chart.getAttribute("data-inks"), await chart.getAttribute("data-keys")], ["6", "28"]);
    const inked = await chart.evaluate((c) => {
      const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] < 600) n++;
      return n / (d.length / 4);
    });
    assert.ok(inked > 0.05, `the chart shows the measurement (${inked})`);
    // Every page call is one of the cockpit's operations, sent as texts.
    for (const c of cockpit.calls) assert.deepEqual([typeof c.p1, typeof c.p2], ["string", "string"]);
  });

  await t.test("status lamps and texts per side", async () => {
    const table = [
      ["cockpit/SetStatusFront", "KeysUpdated_Upper", "front", "ok", "Keys updated"],
      ["cockpit/SetStatusBack", "KeysNotUpdated_Lower", "back", "bad", "Keys not updated"],
      ["cockpit/SetStatusFront", "ValidScanData_Upper", "front", "valid", "Scan accepted"],
      ["cockpit/SetStatusBack", "Pending", "back", "pending", "Processing scan"],
      ["cockpit/SetStatusFront", "", "front", "idle", "Waiting for scan"],
      ["cockpit/SetStatusBack", "<img src=x onerror=alert(1)>", "back", "idle", "<img src=x onerror=alert(1)>"],
    ];
    for (const [commit, value, side, lamp, shown] of table) {
      await s.push({ _commit: commit, _value: value });
      assert.equal(await text(page, `status-${side}`), shown, value);
      assert.equal(await page.locator(`section[data-side=${side}]`).getAttribute("data-lamp"), lamp, value);
    }
    assert.equal(await page.locator("section img").count(), 0);
  });

  await t.test("transfer upper reaches the cockpit; the done event shows", async () => {
    const button = page.getByTestId("transfer-upper");
    await button.click();
    const call = await cockpit.waitForCall("TransferUpper");
    assert.deepEqual([call.p1, call.p2], ["", ""]);
    assert.match(await button.getAttribute("class"), /\bsent\b/);
    await s.push({ _event: "TransferIsDone", _value: "Upper" });
    assert.match(await button.getAttribute("class"), /\bdone\b/);
    // The back has no scan yet: its button says so and sends nothing, until the back's first scan.
    const lower = page.getByTestId("transfer-lower");
    assert.equal(await lower.getAttribute("aria-disabled"), "true");
    assert.equal(await lower.getAttribute("title"), "Transfer lower: Nothing to transfer before this side's first scan");
    assert.equal(await page.getByTestId("empty-back").isVisible(), false, "the bar has no room for the words: the status says it");
    await lower.click({ force: true });
    await page.waitForTimeout(200);
    assert.equal(cockpit.calls.filter((c) => c.name === "TransferLower").length, 0);
    await s.push({ ...fx.measurement(12, "Back"), _commit: "cockpit/LoadMeasurementBack" });
    assert.equal(await lower.getAttribute("aria-disabled"), "false");
    await lower.click();
    await cockpit.waitForCall("TransferLower");
    await s.push({ _commit: "cockpit/LoadMeasurementBack" });
  });

  await t.test("a scan arrives: start notice, pending, new measurement, flash", async () => {
    await s.push({ _event: "MeasurementStartDetected", _value: "" });
    assert.equal(await visible(page, "scan-started"), true);
    await s.push(
      { _commit: "cockpit/SetStatusFront", _value: "Pending" },
      { ...fx.status(), sheet_counter_front: 13, _commit: "cockpit/LoadStatus" },
      { ...fx.measurement(13, "Front", 4), _commit: "cockpit/LoadMeasurementFront" },
      { side: "Front", _action: "cockpit/FlashNewData" },
    );
    assert.equal(await text(page, "sheet-front"), "Sheet 13");
    assert.match(await page.locator("section[data-side=front]").getAttribute("class"), /\bflash\b/);
    assert.equal(await visible(page, "scan-started"), false);
    await s.push({ _commit: "cockpit/SetStatusFront", _value: "ValidScanData" });
    assert.equal(await text(page, "status-front"), "Scan accepted");
  });

  await t.test("loop attention, problem units, sheet counter error", async () => {
    await s.push({ _commit: "cockpit/SetLoopAttention" });
    assert.equal(await visible(page, "loop-attention"), true);
    await page.getByTestId("loop-attention").click();
    await cockpit.waitForCall("OpenLoop");
    await s.push({ _commit: "cockpit/ClearLoopAttention" });
    assert.equal(await visible(page, "loop-attention"), false);

    await s.push({ side: "front", units: [5, 6], _action: "cockpit/NotifyProblemUnits" });
    assert.equal(await text(page, "problems-front"), "Unknown inks on unit 5, 6");
    assert.equal(await visible(page, "problems-back"), false);

    await s.push({ _commit: "cockpit/SetSheetCounter", _value: '{"isError":true,"value":0}' });
    assert.equal(await text(page, "sheet-counter"), "Sheet counter error");
    await s.push({ _commit: "cockpit/SetSheetCounter", _value: '{"isError":false,"value":1240}' });
  });

  await t.test("unknown and malformed messages change nothing", async () => {
    const before = await page.locator("main").innerHTML();
    cockpit.push("not json at all");
    cockpit.push("[1,2,3]");
    await s.push({ _commit: "cockpit/NoSuchThing", _value: "x" }, { _action: "Nope" }, { _event: "Nope", _value: "" });
    assert.equal(await page.locator("main").innerHTML(), before);
    assert.deepEqual(s.errors, []);
  });

  await t.test("actions and the menu call the cockpit", async () => {
    // Served by the headless bridge, the secondary routes open in a window of their own.
    for (const [op, route] of [["OpenSettings", "settings"], ["OpenTargets", "density"], ["OpenKeyStatus", "keys"]]) {
      const popup = page.waitForEvent("popup");
      await page.getByTestId(`action-${op}`).click();
      await cockpit.waitForCall(op);
      const win = await popup;
      const url = new URL(win.url());
      assert.equal(url.hash, `#/qxcockpit/${route}`);
      assert.equal(url.searchParams.get("token"), cockpit.token);
      await win.close();
    }
    await page.getByTestId("more").click();
    await page.getByRole("button", { name: "Report" }).click();
    const report = await cockpit.waitForCall("OpenReportJob");
    assert.deepEqual(JSON.parse(report.p1), { name: "Job 4711 <b>brochure</b>" });
    await page.getByTestId("more").click();
    await page.getByRole("button", { name: "Viewer" }).click();
    const app = await cockpit.waitForCall("OpenOtherApp");
    assert.deepEqual(JSON.parse(app.p1), fx.config().buttons[0]);
  });

  await t.test("screenshot and reload", async () => {
    await s.push({ _commit: "cockpit/SetStatusFront", _value: "KeysUpdated_Upper" }, { _commit: "cockpit/SetStatusBack", _value: "" });
    await page.evaluate(() => document.querySelectorAll(".flash").forEach((e) => e.classList.remove("flash")));
    await s.screenshot("home-vertical");
    const loads = cockpit.calls.filter((c) => c.name === "InitialLoad").length;
    await page.reload();
    await cockpit.waitForCall("InitialLoad", { count: loads + 1 });
  });
});

test("the cockpit bar, horizontal, and the render time of a measurement update", async (t) => {
  const s = await openPage({ width: 1280, height: 110, config: fx.config({ orientation: "horizontal", transfer_upper_text: "Upper ⇧" }) });
  const { page } = s;
  t.after(() => s.close());
  assert.equal(await page.locator(".home.horizontal").count(), 1);
  assert.equal(await page.getByTestId("transfer-upper").textContent(), "Upper ⇧");
  // Every control can be hit with a finger.
  const small = await page.evaluate(() => [...document.querySelectorAll("button:not([hidden])")]
    .filter((b) => b.offsetParent && (b.offsetHeight < 40 || b.offsetWidth < 40)).map((b) => b.textContent));
  assert.deepEqual(small, []);
  await s.push({ _commit: "cockpit/SetStatusFront", _value: "KeysUpdated_Upper" }, { _commit: "cockpit/SetStatusBack", _value: "Pending" });
  await s.screenshot("home-horizontal");

  // Render time: a 28-key, 6-ink measurement as the cockpit commits it, 30 times over the
  // socket (the page's own measure around the update: model and both charts drawn) ...
  const runs = 30;
  await page.evaluate(() => performance.clearMeasures("qx-render-measurement"));
  for (let i = 0; i < runs; i++) await s.push({ ...fx.measurement(100 + i, "Front", i), _commit: "cockpit/LoadMeasurementFront" });
  const script = await page.evaluate(() => performance.getEntriesByName("qx-render-measurement").map((e) => e.duration));
  // ... and from taking the message to style and layout done (forced), in the page.
  const frame = await timeMeasurementUpdates(page, runs, 500);
  const stats = (xs) => {
    const v = xs.slice().sort((a, b) => a - b);
    return { runs: v.length, median: +v[v.length >> 1].toFixed(2), max: +v.at(-1).toFixed(2) };
  };
  const figure = { update: "28 keys x 6 inks, front side", script_ms: stats(script), parse_script_layout_ms: stats(frame) };
  fs.writeFileSync(path.join(artifactsDir(), "render-time.json"), JSON.stringify(figure, null, 2));
  t.diagnostic(`render time ${JSON.stringify(figure)}`);
  console.log(`render time of a 28-key 6-ink update: ${JSON.stringify(figure)}`);
  assert.equal(script.length, runs);
  assert.deepEqual(s.errors, []);
});

test("the operator's notices: shown as text while they last, gone when they end", async (t) => {
  const s = await openPage({ width: 1280, height: 800 });
  const { page } = s;
  t.after(() => s.close());
  assert.equal(await visible(page, "notices"), false);
  const disk = "no space left on the device of /log/pending: the scan stays in /scans until there is room: <b>a.svf</b>";
  const database = "The database server is not answering; scans wait in the pending folder.";
  await s.push({ _commit: "cockpit/SetNotices", _value: [{ key: "scan-disk", text: disk }, { key: "database", text: database }] });
  assert.equal(await visible(page, "notices"), true);
  assert.deepEqual(await page.getByTestId("notices").locator("li").allTextContents(), [disk, database]);
  await s.screenshot("notices");
  // Nothing of the view lies under them: the transfer buttons stay above.
  const list = await page.getByTestId("notices").boundingBox();
  const buttons = await page.locator("#app button").evaluateAll((all) => all.map((b) => b.getBoundingClientRect().bottom));
  assert.ok(buttons.length > 0 && buttons.every((bottom) => bottom <= list.y + 0.5), `${buttons} above ${list.y}`);
  await s.push({ _commit: "cockpit/SetNotices", _value: [{ key: "database", text: database }] });
  assert.deepEqual(await page.getByTestId("notices").locator("li").allTextContents(), [database]);
  await s.push({ _commit: "cockpit/SetNotices", _value: [] });
  assert.equal(await visible(page, "notices"), false);
});
