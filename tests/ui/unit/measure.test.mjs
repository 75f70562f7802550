// The compact side view: measured solid density against the OK sheet's target per ink and key.
import test from "node:test";
import assert from "node:assert/strict";
import { initialState } from "../../../ui/js/store.js";
import { sideModel, deviationClass, inkColour, okSheetSide } from "../../../ui/js/measure.js";
import * as fx from "../support/fixtures.mjs";

function state(parts) {
  return Object.assign(initialState(), parts);
}
const patch = (Key, InkName, Density, extra = {}) => ({
  Key, InkName, Density, PatchType: "Solid", IsValid: true, UnitNumber: 1, TargetDensity: 0, ...extra,
});

test("28 keys x 6 inks: every ink and key, in the measurement's ink order, deviations against the OK sheet", () => {
  const s = state({ press: fx.press(), okSheet: fx.okSheet(), measurement: { front: fx.measurement(), back: {} } });
  const m = sideModel(s, "front");
  assert.equal(m.keyCount, 28);
  assert.deepEqual(m.inks.map((i) => i.name), fx.INKS);
  assert.equal(m.number, 12);
  for (const ink of m.inks) {
    assert.equal(ink.keys.length, 28);
    for (const k of ink.keys) assert.equal(k.dev, Math.round((k.measured - k.target) * 100) / 100);
  }
  assert.deepEqual(m.inks[0].rgb, [30, 30, 30], "colour from the OK sheet's rgb");
  assert.ok(Math.abs(m.worst) > 0.1);
  assert.deepEqual(sideModel(s, "back").inks, [], "no back measurement: nothing to draw");
});

test("which patches count", () => {
  const patches = [
    patch(1, "cyan", 1.5),
    patch(2, "cyan", 1.6, { IsValid: false }), // dud
    patch(3, "cyan", 1.7, { PatchType: "TVI" }),
    patch(4, "N/A", 1.7),
    patch(0, "cyan", 1.7), // no key
    patch(9, "cyan", 1.7), // beyond the press's keys
    patch(5, "Orange", 1.2, { PatchType: "Spot", TargetDensity: 1.0 }),
    patch(1, "cyan", 1.55), // later patch of the same ink and key wins
  ];
  const s = state({
    press: { keys: 8 },
    okSheet: { density_names: { front: { cyan: [1.4, 1.4, 1.4, 1.4, 1.4, 1.4, 1.4, 1.4] } } },
    measurement: { front: { Side: "Front", Number: 3, Patches: patches }, back: {} },
  });
  const m = sideModel(s, "front");
  assert.deepEqual(m.inks.map((i) => i.name), ["cyan", "Orange"]);
  const cyan = m.inks[0].keys;
  assert.deepEqual(cyan[0], { measured: 1.55, target: 1.4, dev: 0.15, de: 0 });
  assert.deepEqual(cyan.slice(1).filter(Boolean), []);
  assert.deepEqual(m.inks[1].keys[4], { measured: 1.2, target: 1, dev: 0.2, de: 0 }, "the patch's own target when the OK sheet has none");
});

test("no target anywhere: the measured value without a deviation", () => {
  const s = state({ measurement: { front: { Patches: [patch(2, "black", 1.7)] }, back: {} } });
  const m = sideModel(s, "front");
  assert.equal(m.keyCount, 2, "without press keys the highest key sets the width");
  assert.deepEqual(m.inks[0].keys[1], { measured: 1.7, target: null, dev: null, de: 0 });
  assert.equal(m.worst, null);
});

test("a reverse-perfecting press reads the OK sheet's other side", () => {
  const okSheet = { density_names: { front: { black: [2.0] }, back: { black: [1.5] } } };
  const measurement = { front: { Patches: [patch(1, "black", 1.6)] }, back: { Patches: [patch(1, "black", 1.6)] } };
  const plain = state({ press: { keys: 1 }, okSheet, measurement });
  const turned = state({ press: { keys: 1, reverse_perfecting: true }, okSheet, measurement });
  assert.equal(sideModel(plain, "front").inks[0].keys[0].target, 2.0);
  assert.equal(sideModel(turned, "front").inks[0].keys[0].target, 1.5);
  assert.equal(sideModel(turned, "back").inks[0].keys[0].target, 2.0);
  // Problem units come with the OK sheet's side: the same mapping shows them.
  assert.deepEqual(["front", "back"].map((s) => okSheetSide({ reverse_perfecting: true }, s)), ["back", "front"]);
  assert.deepEqual(["front", "back"].map((s) => okSheetSide({}, s)), ["front", "back"]);
});

test("member names are matched without regard to case, as the cockpit reads documents", () => {
  const s = state({
    press: { KEYS: 2 },
    okSheet: { Density_Names: { FRONT: { Cyan: [1.0, 1.0] } } },
    measurement: { front: { patches: [{ key: 2, inkname: "Cyan", density: 1.2, patchtype: "Solid", isvalid: true }] }, back: {} },
  });
  assert.deepEqual(sideModel(s, "front").inks[0].keys[1], { measured: 1.2, target: 1.0, dev: 0.2, de: 0 });
});

test("ink colours: OK sheet, then measurement, then process inks, then the patch, then grey", () => {
  const table = [
    [["Orange", { rgb: { Orange: { R: 250, G: 120, B: 0 } } }, {}, null], [250, 120, 0]],
    [["Orange", {}, { InksRGB: { Orange: { R: 1, G: 2, B: 3 } } }, null], [1, 2, 3]],
    [["Cyan", {}, {}, null], [0, 160, 227]],
    [["Orange", {}, {}, { R: 300, G: -4, B: 9.6 }], [255, 0, 10]],
    [["Orange", {}, {}, null], [128, 128, 128]],
  ];
  for (const [args, want] of table) assert.deepEqual(inkColour(...args), want, JSON.stringify(args));
});

test("deviation classes", () => {
  const table = [[null, "none"], [0, "ok"], [0.05, "ok"], [-0.06, "warn"], [0.1, "warn"], [-0.11, "bad"], [0.5, "bad"]];
  for (const [dev, want] of table) assert.equal(deviationClass(dev), want, String(dev));
});
