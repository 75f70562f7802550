// What the console tells an operator 1.5 m away, sheet after sheet of a job: which keys to turn
// and which way, why an ink or a side is not within tolerance, the solids' ΔE00 per key on the
// chart, and the alarm until it is acknowledged, in the console and the vertical bar.
import test from "node:test";
import assert from "node:assert/strict";
import { openPage } from "../support/session.mjs";
import * as fx from "../support/fixtures.mjs";

const TARGETS = fx.okSheet().density_names.front;
// A front sheet of the fixtures' job: every ink on target with ΔE00 1.0, but for the changes
// {ink: {key: [density difference, ΔE00]}}.
function sheet(number, changes = {}) {
  const Patches = [];
  for (const [u, ink] of fx.INKS.entries()) {
    for (let key = 1; key <= fx.KEYS; key++) {
      const [dev, de] = (changes[ink] && changes[ink][key]) || [0, 1.0];
      const target = TARGETS[ink][key - 1];
      Patches.push({ Key: key, UnitNumber: u + 1, InkName: ink, PatchType: u < 4 ? "Solid" : "Spot", IsValid: true,
        Density: Math.round((target + dev) * 100) / 100, TargetDensity: target, DeltaE2000: de });
    }
  }
  return { _id: `measurement_${number}`, type: "measurement", Inks: fx.INKS, Number: number, Side: "Front", Patches };
}
const keys = (from, to, value) => Object.fromEntries(Array.from({ length: to - from + 1 }, (_, i) => [from + i, value]));
const scan = (s, doc) => s.push({ ...doc, _commit: "cockpit/LoadMeasurementFront" }, { side: "Front", _action: "cockpit/FlashNewData" });
const texts = (page, id) => page.getByTestId(id).locator("li").evaluateAll((all) => all.map((li) => li.getAttribute("aria-label") || li.textContent));

test("a job as the printer runs it: verdicts with their reason, keys to turn, the alarm", async (t) => {
  const s = await openPage({ width: 1280, height: 800 });
  const { page } = s;
  t.after(() => s.close());
  const alarm = page.getByTestId("alarm");

  await t.test("the sheet found on load does not alarm: the operator saw it before", async () => {
    assert.equal(await alarm.isVisible(), false);
  });

  await t.test("in tolerance: nothing to do", async () => {
    await scan(s, sheet(20));
    assert.equal(await page.getByTestId("verdict-front").textContent(), "✓ Within tolerance");
    assert.equal(await page.getByTestId("reason-front").isVisible(), false);
    assert.equal(await page.getByTestId("actions-front").isVisible(), false);
    assert.equal(await alarm.isVisible(), false);
  });

  await t.test("one key slightly off: keys to adjust, named, with direction and amount", async () => {
    await scan(s, sheet(21, { cyan: { 14: [0.11, 1.5] } }));
    assert.equal(await page.getByTestId("verdict-front").textContent(), "↕ Adjust keys");
    assert.equal(await page.getByTestId("reason-front").textContent(), "Cyan: 1 key to adjust");
    assert.deepEqual(await texts(page, "actions-front"), ["Cyan ▼ Key 14, +0.11 D"]);
    assert.equal(await page.getByTestId("actions-front").locator("li").first().isVisible(), true, "in view, not squeezed away");
    const row = page.getByTestId("ink-front-cyan");
    assert.equal(await row.getAttribute("data-verdict"), "adjust");
    assert.match(await row.locator("td.verdict").textContent(), /1 key to adjust: 14/);
    // The mean is on target: it is not coloured as the key is.
    assert.match(await row.locator("td.diff").getAttribute("class"), /\bd-within\b/);
    assert.equal(await alarm.isVisible(), true, "a key beyond the alarm");
    assert.ok(Number(await alarm.getAttribute("data-sounded")) >= 1);
    assert.match(await alarm.getAttribute("aria-label"), /Ink out of tolerance: Cyan/);
    await s.screenshot("operator-one-key");
  });

  await t.test("acknowledged: quiet while the same ink stays off; an ink leaving anew alarms again", async () => {
    await alarm.click();
    assert.equal(await alarm.isVisible(), false);
    await scan(s, sheet(22, { cyan: { 14: [0.12, 1.5] } }));
    assert.equal(await alarm.isVisible(), false);
    // Drift: yellow keys 8–14 short of ink, magenta heavy, the spot ink shifting in hue.
    await scan(s, sheet(23, {
      cyan: { 14: [0.12, 1.5] },
      yellow: keys(8, 14, [-0.2, 2.9]),
      magenta: keys(20, 22, [0.15, 2.2]),
      "Pantone 185 C": keys(1, fx.KEYS, [0.04, 7.4]),
    }));
    assert.equal(await alarm.isVisible(), true);
    assert.match(await alarm.getAttribute("aria-label"), /Ink out of tolerance: Pantone 185 C, Magenta, Yellow\./);
    assert.equal(await page.getByTestId("verdict-front").textContent(), "✗ Out of tolerance");
    assert.equal(await page.getByTestId("reason-front").textContent(),
      "Pantone 185 C: Colour off (ΔE00 7.4) · Cyan: 1 key to adjust · Magenta: 3 keys to adjust · Yellow: 7 keys to adjust");
    assert.deepEqual(await texts(page, "actions-front"), [
      "Cyan ▼ Key 14, +0.12 D", "Magenta ▼ Keys 20–22, +0.15 D", "Yellow ▲ Keys 8–14, -0.20 D",
    ]);
    // The spot ink's density sees nothing; the chart marks its ΔE00 on every key.
    assert.equal(await page.getByTestId("chart-front").getAttribute("data-de-out"), String(fx.KEYS));
    assert.equal(await page.getByTestId("ink-front-Pantone 185 C").getAttribute("data-verdict"), "out");
    await s.screenshot("operator-drift");
    // Everything back within, then the same ink off again: a new alarm.
    await alarm.click();
    await scan(s, sheet(24));
    assert.equal(await alarm.isVisible(), false);
    await scan(s, sheet(25, { yellow: keys(8, 9, [-0.2, 2.9]) }));
    assert.equal(await alarm.isVisible(), true);
    await alarm.click();
  });

  await t.test("the alarm's setting off: no mark, no sound", async () => {
    await s.push({ ...fx.config({ alarm_enabled: false }), _commit: "cockpit/LoadSettings" });
    await scan(s, sheet(26, { black: keys(1, 3, [0.3, 6]) }));
    assert.equal(await alarm.isVisible(), false);
    assert.equal(await page.getByTestId("reason-front").textContent(), "Black: Colour off (ΔE00 6.0)");
  });
});

test("the vertical bar: the largest runs of keys to turn, the alarm in view", async () => {
  const s = await openPage({ width: 110, height: 1000 });
  try {
    const { page } = s;
    await scan(s, sheet(29));
    await scan(s, sheet(30, { yellow: { ...keys(8, 14, [-0.2, 2.9]), 20: [0.11, 1] }, magenta: keys(2, 3, [0.3, 2]), cyan: { 5: [0.12, 1] }, black: { 9: [-0.13, 1] } }));
    const shown = await page.getByTestId("actions-front").locator("li").allTextContents();
    assert.deepEqual(shown, ["▼2–3 +0.30", "▲8–14 -0.20", "▲9 -0.13", "+2"]);
    assert.match(await page.getByTestId("actions-front").getAttribute("title"), /Cyan ▼ Key 5, \+0.12 D/);
    assert.equal(await page.getByTestId("alarm").isVisible(), true);
    const box = await page.getByTestId("alarm").boundingBox();
    assert.ok(box.y + box.height <= 1000 && box.width <= 110, JSON.stringify(box));
    await s.screenshot("operator-vertical-bar");
  } finally {
    await s.close();
  }
});
