// What the console says of a sheet, as a printer reads it: graded verdicts with their reason,
// the keys to turn per ink with direction and amount, an empty side. The sheets are those of a
// realistic job: a run in tolerance, one key slightly off, yellow keys short of ink, magenta
// heavy, a spot ink shifting in hue.
import test from "node:test";
import assert from "node:assert/strict";
import { initialState } from "../../../ui/js/store.js";
import { sideFigures } from "../../../ui/js/figures.js";
import { keyActions } from "../../../ui/js/key-actions.js";
import { inkReason, sideReason, actionText, actionParts, keyRuns } from "../../../ui/js/views/verdict-text.js";
import { setTexts } from "../../../ui/js/texts.js";

const KEYS = 20;
const INKS = ["cyan", "magenta", "yellow", "black", "PANTONE 485 C"];
const TARGET = 1.5;

// A sheet: every ink on target with ΔE00 1.0, then the given keys changed:
// {ink: {key: [density difference, ΔE00]}}; an ink given as a number has that ΔE00 on every key.
function sheet(changes = {}) {
  const Patches = [];
  for (const ink of INKS) {
    for (let key = 1; key <= KEYS; key++) {
      const c = changes[ink];
      const [dev, de] = typeof c === "number" ? [0.04, c] : (c && c[key]) || [0, 1.0];
      Patches.push({ Key: key, InkName: ink, PatchType: ink.startsWith("PANTONE") ? "Spot" : "Solid", IsValid: true,
        Density: TARGET + dev, TargetDensity: TARGET, DeltaE2000: de });
    }
  }
  return { Number: 48, Inks: INKS, Patches };
}
const keys = (from, to, value) => Object.fromEntries(Array.from({ length: to - from + 1 }, (_, i) => [from + i, value]));
const figures = (m) => sideFigures(Object.assign(initialState(), { measurement: { front: m, back: {} } }), "front");

test("graded verdicts: what is wrong and why, per ink and for the side", () => {
  setTexts({});
  const table = [
    // case, sheet, side verdict, side reason, ink verdicts that differ from "within"
    ["in tolerance", sheet(), "within", "", {}],
    ["one key slightly off: keys to adjust, not out of tolerance", sheet({ cyan: { 14: [0.11, 1.5] } }),
      "adjust", "Cyan: 1 key to adjust", { cyan: "adjust" }],
    ["a spot ink shifting in hue: its colour off, whatever the density", sheet({ "PANTONE 485 C": 7.4 }),
      "out", "PANTONE 485 C: Colour off (ΔE00 7.4)", { "PANTONE 485 C": "out" }],
    ["drift: yellow keys 8–14 short, magenta heavy in 3–4; the colour still within",
      sheet({ yellow: keys(8, 14, [-0.2, 2.9]), magenta: keys(3, 4, [0.15, 2.0]) }),
      "adjust", "Magenta: 2 keys to adjust · Yellow: 7 keys to adjust", { magenta: "adjust", yellow: "adjust" }],
    ["close to the limit by its colour", sheet({ black: 4.6 }), "close", "Black: Close to the limit: ΔE00 4.6 (tolerance 5.0)", { black: "close" }],
    ["close to the limit by a key's density", sheet({ cyan: { 3: [0.07, 1] } }), "close", "Cyan: Close to the limit: Density +0.07 D", { cyan: "close" }],
  ];
  for (const [name, m, verdict, reason, inks] of table) {
    const f = figures(m);
    assert.equal(f.verdict, verdict, name);
    assert.equal(sideReason(f, "en"), reason, name);
    const notWithin = Object.fromEntries(f.inks.filter((i) => i.figures.verdict !== "within").map((i) => [i.name, i.figures.verdict]));
    assert.deepEqual(notWithin, inks, name);
  }
  // The worst ink comes first: a colour off before keys to adjust.
  const both = figures(sheet({ cyan: { 14: [0.11, 1.5] }, "PANTONE 485 C": 7.4 }));
  assert.deepEqual(both.reasons.map((i) => i.name), ["PANTONE 485 C", "cyan"]);
  // An ink's own reason names its keys; one whose colour and keys are off says both.
  assert.equal(inkReason(figures(sheet({ cyan: { 14: [0.11, 1.5] } })).inks[0].figures, "en"), "1 key to adjust: 14");
  const f = figures(sheet({ yellow: keys(8, 9, [-0.25, 4.1]) })).inks.find((i) => i.name === "yellow");
  assert.equal(inkReason(f.figures, "en"), "Colour off: ΔE00 4.1 > 3.5; 2 keys to adjust: 8–9");
});

test("keys to turn: runs of neighbouring keys the same way, with their mean difference", () => {
  setTexts({});
  const m = figures(sheet({
    yellow: { ...keys(8, 11, [-0.2, 2]), 12: [-0.18, 2], 13: [0.04, 1], 14: [-0.3, 3] },
    magenta: { 1: [0.12, 1], 2: [-0.12, 1], 20: [0.11, 1] },
    cyan: { 5: [0.09, 1] }, // beyond the band but not the alarm: nothing to turn yet
  }));
  const texts = keyActions(m, m.tolerances).map((a) => actionText(a, "en"));
  assert.deepEqual(texts, [
    "Magenta ▼ Key 1, +0.12 D",
    "Magenta ▲ Key 2, -0.12 D",
    "Magenta ▼ Key 20, +0.11 D",
    "Yellow ▲ Keys 8–12, -0.20 D",
    "Yellow ▲ Key 14, -0.30 D",
  ]);
  const short = keyActions(m, m.tolerances).map((a) => actionParts(a, "de"));
  assert.deepEqual(short[3], { keys: "▲8–12", amount: "-0,20" }, "the bars' short form, in the operator's language");
  assert.deepEqual(keyActions(figures(sheet()), m.tolerances), []);
  assert.deepEqual([keyRuns([9, 10, 11, 12, 14]), keyRuns([1]), keyRuns([])], ["9–12, 14", "1", ""]);
});

test("a side without a measurement has no verdict, no reason and no keys to turn", () => {
  const f = figures({});
  assert.deepEqual([f.verdict, f.reasons, keyActions(f, f.tolerances), sideReason(f, "en")], ["none", [], [], ""]);
});

test("the reasons in German", () => {
  setTexts({ "Colour off": "Farbe abweichend", "1 key to adjust": "1 Zone zu stellen" });
  const f = figures(sheet({ "PANTONE 485 C": 7.4, cyan: { 14: [0.11, 1.5] } }));
  assert.equal(sideReason(f, "de"), "PANTONE 485 C: Farbe abweichend (ΔE00 7,4) · Cyan: 1 Zone zu stellen");
  assert.equal(inkReason(f.inks.find((i) => i.name === "cyan").figures, "de"), "1 Zone zu stellen: 14");
  setTexts({});
});
