// The console's print figures: tone value increase per ink and tint against the print
// characteristic's aims (tone values as the colorimetry library computes them from densities),
// grey balance against the paper-relative aim, paper white, and the characteristic chosen.
import test from "node:test";
import assert from "node:assert/strict";
import { initialState } from "../../../ui/js/store.js";
import { toneValue, printFigures, verdictOf } from "../../../ui/js/print-figures.js";
import { printAims, tviAim, PRINT_CHARACTERISTICS } from "../../../ui/js/print-characteristics.js";
import { archivedState } from "../../../ui/js/jobs-model.js";
import * as fx from "../support/fixtures.mjs";

const near = (a, b, msg, eps = 1e-9) => assert.ok(Math.abs(a - b) < eps, `${msg}: ${a} != ${b}`);
const state = (patches, config = {}) =>
  Object.assign(initialState(), { config, measurement: { front: { Inks: ["cyan", "magenta", "black"], Patches: patches }, back: {} } });
const solid = (InkName, Density, extra = {}) => ({ Key: 1, InkName, PatchType: "Solid", IsValid: true, Density, ...extra });
const tint = (InkName, TVIPosition, Density, extra = {}) => ({ Key: 2, InkName, PatchType: "TVI", TVIPosition, IsValid: true, Density, ...extra });
const lab = (PatchType, L, a, b, extra = {}) => ({ Key: 3, InkName: PatchType === "Paper" ? "paper" : "cmy", PatchType, IsValid: true, LAB: { L, a, b }, ...extra });
// The density of a tint with this tone value (percent) on a solid of density s, paper-relative.
const densityFor = (tone, s) => -Math.log10(1 - (tone / 100) * (1 - 10 ** -s));

test("tone values as the colorimetry library gives them (tests/colorimetry/tvi_test.cpp)", () => {
  // [paper, solid, tint, Yule-Nielsen factor, point, the library's "value" = |point − tone|]
  const cases = [
    [0.1, 1.5, 0.6, 1, 50, "21.21"],
    [0.1, 1.5, 0.6, 2, 50, "4.67"],
    [0.1, 1.5, 0.6, 0, 50, "21.21"], // a factor of 0 is taken as 1
    [0.1, 0.1, 0.6, 1, 50, "50.00"], // solid equal to paper: tone 0
    [0.1, 1.5, 0.1, 1, 50, "50.00"], // a tint as light as the paper
  ];
  for (const [paper, s, t, n, point, value] of cases) {
    assert.equal(Math.abs(point - toneValue(paper, s, t, n)).toFixed(2), value, `${paper} ${s} ${t} n=${n}`);
  }
  // Paper-relative densities (the paper reads 0) give the same tone as the library's pair.
  near(toneValue(0, 1.4, 0.5), toneValue(0.1, 1.5, 0.6), "paper-relative");
});

test("tone value increase per ink and tint against the characteristic's aims", () => {
  const aim40 = 13 * 4 * 0.4 * 0.6; // FOGRA51 cyan at 40 %: curve A through 13 at 50 %
  const cases = [
    { name: "within", patches: [solid("cyan", 1.4), tint("cyan", 40, densityFor(40 + aim40 + 1, 1.4))], tvi: aim40 + 1, verdict: "within" },
    { name: "close to the limit (beyond 80 % of ±4)", patches: [solid("cyan", 1.4), tint("cyan", 40, densityFor(40 + aim40 - 3.5, 1.4))], tvi: aim40 - 3.5, verdict: "close" },
    { name: "above the tolerance", patches: [solid("cyan", 1.4), tint("cyan", 40, densityFor(40 + aim40 + 4.5, 1.4))], tvi: aim40 + 4.5, verdict: "out" },
    { name: "below the tolerance", patches: [solid("cyan", 1.4), tint("cyan", 40, densityFor(40 + aim40 - 6, 1.4))], tvi: aim40 - 6, verdict: "out" },
    {
      // Tints 0.4 and 0.6 (mean 0.5), solids 1.3 and 1.5 (mean 1.4): the library's 71.21 at 50 %.
      name: "several patches of a tint and several solids averaged",
      patches: [solid("cyan", 1.3), solid("cyan", 1.5, { Key: 5 }), tint("cyan", 50, 0.4), tint("cyan", 50, 0.6, { Key: 6 })],
      tint: 50, tvi: 21.21, eps: 0.005, verdict: "out", count: 2,
    },
    {
      name: "invalid patches left out",
      patches: [solid("cyan", 1.4), solid("cyan", 0.2, { IsValid: false }), tint("cyan", 40, densityFor(40 + aim40, 1.4)), tint("cyan", 40, 1.1, { IsValid: false })],
      tvi: aim40, verdict: "within", count: 1,
    },
  ];
  for (const c of cases) {
    const m = printFigures(state(c.patches), "front");
    assert.deepEqual(m.inks.map((i) => i.name), ["cyan"], c.name);
    const x = m.inks[0].tints[0];
    assert.equal(x.tint, c.tint ?? 40, c.name);
    near(/** @type {number} */ (x.tvi), c.tvi, `${c.name}: TVI`, c.eps ?? 1e-6);
    near(x.aim, tviAim(printAims("FOGRA51"), false, x.tint), `${c.name}: aim`);
    near(/** @type {number} */ (x.deviation), c.tvi - x.aim, `${c.name}: deviation`, c.eps ?? 1e-6);
    assert.equal(x.verdict, c.verdict, c.name);
    assert.equal(m.verdict, c.verdict, `${c.name}: the block's verdict`);
    if (c.count) assert.equal(x.patches, c.count, `${c.name}: patches`);
  }
});

test("inks and tints: order, black's curve, an ink without a solid", () => {
  const m = printFigures(state([
    solid("black", 1.8), tint("black", 80, 1.0), tint("black", 40, 0.4),
    tint("magenta", 40, 0.3), // no magenta solid
    solid("cyan", 1.4), tint("cyan", 40, 0.35),
    tint("cyan", 0, 0.1), tint("cyan", 100, 1.4), tint("N/A", 40, 0.3), // no tint: left out
  ]), "front");
  assert.deepEqual(m.inks.map((i) => [i.name, i.tints.map((x) => x.tint)]), [["cyan", [40]], ["magenta", [40]], ["black", [40, 80]]], "the measurement's ink order, tints ascending");
  near(m.inks[2].tints[1].aim, 16 * 4 * 0.8 * 0.2, "black: curve B");
  const magenta = m.inks[1];
  assert.equal(magenta.solid, null);
  assert.deepEqual([magenta.tints[0].tone, magenta.tints[0].tvi, magenta.tints[0].deviation, magenta.tints[0].verdict, magenta.verdict], [null, null, null, "none", "none"]);
});

test("grey balance against the paper's share left at the grey's tone", () => {
  const cases = [
    {
      name: "measured paper",
      patches: [lab("Paper", 95, 1, -4), lab("Paper", 95, 1, -4, { Key: 9 }), lab("Gray", 58, 0.2, -1, { TVIPosition: 50 }), lab("Gray", 58, 1, -3, { TVIPosition: 50 })],
      // aim (100 − 50) · paper / 100 = 0.5 / −2; mean 0.6 / −2
      want: { tone: 50, patches: 2, a: 0.6, b: -2, aimA: 0.5, aimB: -2, da: 0.1, db: 0, dCh: 0.1, verdict: "within" }, paper: "measured",
    },
    {
      name: "no paper patch: the characteristic's paper white (FOGRA39 0 / −2)",
      config: { print_characteristic: "FOGRA39" },
      patches: [lab("Gray", 40, 1.2, -2.0, { TVIPosition: 25 })],
      // aim 0.75 · (0, −2) = 0 / −1.5
      want: { tone: 25, patches: 1, a: 1.2, b: -2, aimA: 0, aimB: -1.5, da: 1.2, db: -0.5, dCh: 1.3, verdict: "close" }, paper: "aim",
    },
    {
      name: "far off, invalid and toneless greys left out",
      patches: [lab("Gray", 58, 3, 1, { TVIPosition: 50 }), lab("Gray", 58, -9, -9, { TVIPosition: 50, IsValid: false }), lab("Gray", 58, -9, -9, { TVIPosition: 0 })],
      want: { tone: 50, patches: 1, a: 3, b: 1, aimA: 0.5, aimB: -2, da: 2.5, db: 3, dCh: Math.hypot(2.5, 3), verdict: "out" }, paper: "aim",
    },
  ];
  for (const c of cases) {
    const m = printFigures(state(c.patches, c.config), "front");
    assert.equal(m.grey.length, 1, c.name);
    for (const [k, v] of Object.entries(c.want)) {
      if (typeof v === "number") near(m.grey[0][k], v, `${c.name}: ${k}`, 1e-9);
      else assert.equal(m.grey[0][k], v, `${c.name}: ${k}`);
    }
    assert.equal(m.greyPaper, c.paper, c.name);
  }
});

test("paper white: the mean of the valid paper patches against the characteristic's paper", () => {
  const patches = [lab("Paper", 95.5, 0.5, -3), lab("Paper", 94.5, 1.5, -1), lab("Paper", 80, 9, 9, { IsValid: false }), lab("Paper", 0, 0, 0)];
  const cases = [
    ["FOGRA51", { dL: 0, da: 0, db: 2 }, "close"], // b* 2 of ±2: beyond 80 %
    ["FOGRA39", { dL: 0, da: 1, db: 0 }, "within"],
  ];
  for (const [id, d, verdict] of cases) {
    const p = printFigures(state(patches, { print_characteristic: id }), "front").paper;
    assert.ok(p, id);
    assert.equal(p.patches, 2, `${id}: the invalid one and the one without L*a*b* left out`);
    assert.deepEqual(p.lab, { L: 95, a: 1, b: -2 });
    for (const k of /** @type {const} */ (["dL", "da", "db"])) near(p[k], d[k], `${id} ${k}`);
    assert.equal(p.verdict, verdict, id);
  }
  assert.equal(printFigures(state([lab("Paper", 99, 1, -4)]), "front").paper?.verdict, "out", "L* 4 above ±3");
});

test("a measurement without tint, grey or paper patches", () => {
  for (const front of [fx.measurement(), {}, { Patches: "none" }]) {
    const s = Object.assign(initialState(), { measurement: { front, back: {} } });
    const m = printFigures(s, "front");
    assert.deepEqual([m.inks, m.grey, m.paper, m.verdict], [[], [], null, "none"]);
  }
});

test("the characteristic: the configured one, an unknown id the default", () => {
  const patches = [solid("cyan", 1.4), tint("cyan", 50, 0.5), solid("black", 1.8), tint("black", 50, 0.6)];
  const aims = (config) => printFigures(state(patches, config), "front").inks.map((i) => i.tints[0].aim);
  assert.deepEqual(aims({ print_characteristic: "FOGRA51" }), [13, 16]);
  assert.deepEqual(aims({ print_characteristic: "FOGRA52" }), [19, 22]);
  assert.deepEqual(aims({ print_characteristic: "FOGRA39" }), [14, 17]);
  for (const config of [{}, { print_characteristic: "GRACoL" }, { print_characteristic: 51 }, { print_characteristic: "" }]) {
    assert.equal(printFigures(state(patches, config), "front").aims.id, PRINT_CHARACTERISTICS[0][0], JSON.stringify(config));
  }
  assert.deepEqual(printAims("FOGRA39").paper, { L: 95, a: 0, b: -2 });
  // Against the tolerance: 3.2 is 80 % of 4.
  assert.deepEqual([verdictOf(3.2, 4), verdictOf(-3.3, 4), verdictOf(4, 4), verdictOf(-4.01, 4), verdictOf(null, 4)], ["within", "close", "close", "out", "none"]);
});

test("an archived job: its own configuration's characteristic", () => {
  const patches = [solid("cyan", 1.4), tint("cyan", 50, 0.5)];
  const live = Object.assign(initialState(), { config: { language: "en", print_characteristic: "FOGRA51" } });
  const job = {
    id: "ostrel-job-x", job: {}, status: {}, okSheet: {}, press: {}, error: "",
    config: { print_characteristic: "FOGRA39" }, measurementFront: { Patches: patches }, measurementBack: {},
  };
  const m = printFigures(archivedState(job, live), "front");
  assert.equal(m.aims.id, "FOGRA39");
  assert.equal(m.inks[0].tints[0].aim, 14);
});
