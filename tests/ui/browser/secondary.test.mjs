// The key status and targets windows in chromium.
import test from "node:test";
import assert from "node:assert/strict";
import { openPage } from "../support/session.mjs";
import { KEYS } from "../support/fixtures.mjs";

test("key status: toggling keys and saving sends SaveKeyStatus per unit", async (t) => {
  const s = await openPage({ route: "qxcockpit/keys", width: 1200, height: 750 });
  t.after(() => s.close());
  const { page, cockpit } = s;
  assert.equal(await page.locator("section.unit").count(), 8);
  const key = (unit, k) => page.locator(`section[data-unit="${unit}"] [data-key="${k}"]`);
  assert.equal(await key(1, 1).getAttribute("aria-pressed"), "false", "stored status shown");
  await key(2, 5).click();
  await key(1, 1).click();
  assert.equal(await key(2, 5).getAttribute("aria-pressed"), "false");
  await page.locator('section[data-unit="3"]').getByRole("button", { name: "All keys off" }).click();
  await s.screenshot("key-status");
  await page.getByTestId("save").click();
  const call = await cockpit.waitForCall("SaveKeyStatus");
  const sent = JSON.parse(call.p1);
  assert.deepEqual(Object.keys(sent), ["1", "2", "3", "4", "5", "6", "7", "8"]);
  assert.ok(Object.values(sent).every((keys) => keys.length === KEYS));
  assert.deepEqual(sent[1].slice(0, 3), [1, 0, 1]);
  assert.equal(sent[2][4], 0);
  assert.equal(sent[2].filter((v) => v === 0).length, 1);
  assert.ok(sent[3].every((v) => v === 0));
  assert.deepEqual(s.errors, []);
});

test("targets: adjustments and best match per unit go out with SaveTargets", async (t) => {
  const s = await openPage({ route: "qxcockpit/density", width: 1200, height: 750 });
  t.after(() => s.close());
  const { page, cockpit } = s;
  await page.getByTestId("more-1").click();
  await page.getByTestId("more-1").click();
  await page.getByTestId("less-2").click();
  assert.equal(await page.getByTestId("adjustment-1").textContent(), "120 %");
  await page.getByTestId("bestmatch-3").selectOption("1");
  // Every select says what it sets (a screen reader reads the unit with it).
  assert.equal(await page.getByRole("combobox", { name: "Best match · Unit 3" }).count(), 1);
  await page.getByTestId("save").click();
  const call = await cockpit.waitForCall("SaveTargets");
  const sent = JSON.parse(call.p1);
  assert.equal(sent.length, 8);
  assert.deepEqual(sent.map((u) => u.unit), [1, 2, 3, 4, 5, 6, 7, 8]);
  assert.deepEqual(sent[0], { unit: 1, name: "black", colorcontrol_adjustment: 120, bestmatchmode: 0 });
  assert.equal(sent[1].colorcontrol_adjustment, 90);
  assert.equal(sent[2].bestmatchmode, 1);
  await page.getByTestId("cancel").click();
  await cockpit.waitForCall("CancelWindow");
  assert.deepEqual(s.errors, []);
});
