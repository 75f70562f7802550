// Per-ink figures and verdicts, the measurement's patch table and the job's trend, as the
// operator page computes them from the documents the cockpit sends.
import test from "node:test";
import assert from "node:assert/strict";
import { initialState } from "../../../ui/js/store.js";
import { sideFigures, inkFigures, tolerances, TOLERANCE_DEFAULTS } from "../../../ui/js/figures.js";
import { patchRows, sortRows, filterRows, choices } from "../../../ui/js/patches-model.js";
import { trendModel, okSheetNumber, isMakeReady } from "../../../ui/js/trend-model.js";
import { fmt, languageOf } from "../../../ui/js/format.js";
import { trendRows } from "../support/trend-view.mjs";
import * as fx from "../support/fixtures.mjs";

const state = (parts) => Object.assign(initialState(), parts);
const solid = (Key, InkName, Density, DeltaE2000, extra = {}) => ({
  Key, InkName, Density, DeltaE2000, PatchType: "Solid", IsValid: true, UnitNumber: 1, TargetDensity: 0, ...extra,
});
const close = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-9, `${msg}: ${a} != ${b}`);

test("the sample job: every ink's figures equal those computed from its solids", () => {
  const s = state({ press: fx.press(), okSheet: fx.okSheet(), measurement: { front: fx.measurement(), back: {} } });
  const m = sideFigures(s, "front");
  assert.deepEqual(m.inks.map((i) => i.name), fx.INKS);
  const patches = fx.measurement().Patches;
  const targets = fx.okSheet().density_names.front;
  for (const ink of m.inks) {
    const mine = patches.filter((p) => p.InkName === ink.name);
    const mean = (f) => mine.reduce((a, p) => a + f(p), 0) / mine.length;
    close(ink.figures.density, mean((p) => p.Density), `${ink.name} density`);
    close(ink.figures.target, mean((p) => targets[ink.name][p.Key - 1]), `${ink.name} target`);
    close(ink.figures.diff, mean((p) => p.Density - targets[ink.name][p.Key - 1]), `${ink.name} difference`);
    close(ink.figures.deMean, mean((p) => p.DeltaE2000), `${ink.name} ΔE00 mean`);
    assert.equal(ink.figures.deMax, Math.max(...mine.map((p) => p.DeltaE2000)), `${ink.name} ΔE00 largest`);
    assert.equal(ink.figures.solids, 28);
  }
  assert.equal(m.verdict, "out", "the wave puts keys beyond the alarm");
});

test("verdicts: the largest ΔE00 against the ink's tolerance and the worst key against the density limits", () => {
  const tol = tolerances({});
  const key = (dev, de) => ({ measured: 1.5 + dev, target: 1.5, dev, de });
  const table = [
    // ink, keys, ΔE verdict, density verdict, verdict
    ["cyan", [key(0, 2.8)], "within", "within", "within"],
    ["cyan", [key(0, 2.81)], "close", "within", "close"],
    ["magenta", [key(0, 3.5)], "close", "within", "close"],
    ["yellow", [key(0, 3.51)], "out", "within", "out"],
    ["black", [key(0, 4.9)], "close", "within", "close"],
    ["black", [key(0, 3.9)], "within", "within", "within"],
    ["black", [key(0, 5.1)], "out", "within", "out"],
    ["PANTONE 485 C", [key(0, 3.6)], "out", "within", "out"],
    ["cyan", [key(0.05, 1), key(-0.05, 1)], "within", "within", "within"],
    ["cyan", [key(0.06, 1), key(0, 1)], "within", "close", "close"],
    ["cyan", [key(-0.1, 1)], "within", "close", "close"],
    // A key beyond the alarm with the colour within: keys to turn, not an ink out of tolerance.
    ["cyan", [key(0.02, 1), key(-0.11, 1)], "within", "out", "adjust"],
    ["cyan", [key(0.02, 3.6), key(-0.11, 1)], "out", "out", "out"],
    ["cyan", [{ measured: 1.5, target: null, dev: null, de: 1 }], "within", "none", "within"],
    ["cyan", [], "none", "none", "none"],
  ];
  for (const [name, keys, de, density, verdict] of table) {
    const f = inkFigures(name, keys, tol);
    assert.deepEqual([f.deVerdict, f.densityVerdict, f.verdict], [de, density, verdict], `${name} ${JSON.stringify(keys)}`);
  }
  assert.equal(inkFigures("cyan", [key(0.02, 1), key(-0.11, 1), key(0.2, 1)], tol).keysOut, 2);
});

test("tolerances come from the configuration; missing, zero or unreadable members take the defaults", () => {
  assert.deepEqual(tolerances({}), { cmy: 3.5, black: 5, spot: 3.5, density: 0.05, alarm: 0.1 });
  assert.deepEqual(
    tolerances({ tolerance_delta_e_cmy: 2.5, tolerance_delta_e_black: 4, TOLERANCE_DELTA_E_SPOT: "3", tolerance_density: 0.04, tolerance_density_alarm: 0.08 }),
    { cmy: 2.5, black: 4, spot: 3, density: 0.04, alarm: 0.08 });
  assert.deepEqual(tolerances({ tolerance_delta_e_cmy: 0, tolerance_delta_e_black: "x", tolerance_density: -1 }), tolerances({}));
  assert.equal(tolerances({ tolerance_density: 0.2, tolerance_density_alarm: 0.1 }).alarm, 0.2, "the alarm never lies inside the band");
  assert.equal(TOLERANCE_DEFAULTS.tolerance_delta_e_black, 5.0);
  // A tighter setting turns the same measurement's verdict.
  const s = state({ config: { tolerance_delta_e_cmy: 1 }, measurement: { front: { Patches: [solid(1, "cyan", 1.45, 1.2, { TargetDensity: 1.45 })] }, back: {} } });
  assert.equal(sideFigures(s, "front").inks[0].figures.verdict, "out");
});

test("edge cases: no OK sheet, an ink without solids, invalid patches, a spot ink, reverse perfecting", () => {
  const cases = [
    {
      name: "no OK sheet yet: the patches' own targets",
      parts: { measurement: { front: { Patches: [solid(1, "cyan", 1.5, 1, { TargetDensity: 1.4 }), solid(2, "cyan", 1.3, 2, { TargetDensity: 1.4 })] }, back: {} } },
      want: { cyan: { target: 1.4, diff: 0, deMean: 1.5, deMax: 2, verdict: "close" } },
    },
    {
      name: "no target at all: density without a difference",
      parts: { measurement: { front: { Patches: [solid(1, "cyan", 1.5, 1)] }, back: {} } },
      want: { cyan: { target: null, diff: null, densityVerdict: "none", verdict: "within" } },
    },
    {
      name: "an ink of the measurement without solids",
      parts: { measurement: { front: { Inks: ["cyan", "Orange"], Patches: [solid(1, "cyan", 1.5, 1, { TargetDensity: 1.5 }), solid(1, "Orange", 0.4, 9, { PatchType: "TVI" })] }, back: {} } },
      want: { cyan: { verdict: "within" }, Orange: { solids: 0, density: null, deMax: null, verdict: "none" } },
    },
    {
      name: "invalid patches do not count",
      parts: { measurement: { front: { Patches: [solid(1, "cyan", 1.5, 1, { TargetDensity: 1.5 }), solid(2, "cyan", 3, 40, { IsValid: false, TargetDensity: 1.5 })] }, back: {} } },
      want: { cyan: { solids: 1, density: 1.5, deMax: 1, verdict: "within" } },
    },
    {
      name: "a spot ink: its Spot patches under the spot tolerance",
      parts: { config: { tolerance_delta_e_spot: 2 }, measurement: { front: { Patches: [solid(3, "PANTONE 485 C", 1.2, 2.5, { PatchType: "Spot", TargetDensity: 1.2 })] }, back: {} } },
      want: { "PANTONE 485 C": { solids: 1, deTolerance: 2, verdict: "out" } },
    },
    {
      name: "reverse perfecting: the front measurement against the OK sheet's back",
      parts: {
        press: { keys: 2, reverse_perfecting: true },
        okSheet: { density_names: { front: { black: [2, 2] }, back: { black: [1.6, 1.6] } } },
        measurement: { front: { Patches: [solid(1, "black", 1.6, 1)] }, back: {} },
      },
      want: { black: { target: 1.6, diff: 0, verdict: "within" } },
    },
  ];
  for (const c of cases) {
    const m = sideFigures(state(c.parts), "front");
    for (const [ink, want] of Object.entries(c.want)) {
      const got = m.inks.find((i) => i.name === ink);
      assert.ok(got, `${c.name}: ${ink} shown`);
      for (const [k, v] of Object.entries(want)) {
        if (typeof v === "number") close(got.figures[k], v, `${c.name}: ${ink} ${k}`);
        else assert.equal(got.figures[k], v, `${c.name}: ${ink} ${k}`);
      }
    }
  }
});

test("the trend view's rows give the same figures as the page for every sheet", () => {
  // The map function the cockpit installs, run over a job's measurements, against the page's
  // own figures of each measurement (the OK sheet then holds that sheet's targets).
  const docs = [];
  for (let n = 10; n < 20; n++) docs.push(fx.measurement(n, "Front", n));
  docs.push({ ...fx.measurement(12, "Back", 3), _id: "measurement_10012", Number: 10012, RealNumber: 12 });
  docs[3].Patches[0].IsValid = false; // a dud on sheet 13
  const rows = trendRows(docs);
  const s = state({ press: fx.press(), status: { ok_sheet_number_front: 11 }, trend: { rows, error: "" } });
  const model = trendModel(s);
  const [front, back] = model.sides;
  assert.deepEqual([front.first, front.last, front.sheets, front.ok], [10, 19, 10, 11], "the whole job, its OK sheet named");
  assert.deepEqual([back.first, back.last, back.sheets], [12, 12, 1], "the back sheet under its number as scanned");
  for (const doc of docs.filter((d) => d.Side === "Front")) {
    const page = sideFigures(state({ press: fx.press(), measurement: { front: doc, back: {} } }), "front");
    for (const ink of page.inks) {
      const p = front.inks.find((i) => i.name === ink.name).points.find((q) => q.sheet === doc.Number);
      close(p.deMean, Math.round(ink.figures.deMean * 1e4) / 1e4, `sheet ${doc.Number} ${ink.name} ΔE00 mean`);
      close(p.deMax, ink.figures.deMax, `sheet ${doc.Number} ${ink.name} ΔE00 largest`);
      close(p.diff, Math.round(ink.figures.diff * 1e4) / 1e4, `sheet ${doc.Number} ${ink.name} difference`);
      assert.ok(Math.abs(p.worst - ink.figures.worstDev) < 0.005, `sheet ${doc.Number} ${ink.name} worst key (the page's to 2 decimals)`);
    }
  }
  assert.equal(front.inks.find((i) => i.name === "black").deTolerance, 5);
  // The latest sheets only.
  const latest = trendModel(s, { last: 3 }).sides[0];
  assert.deepEqual([latest.first, latest.last, latest.sheets], [17, 19, 3]);
  assert.deepEqual(latest.inks[0].points.map((p) => p.sheet), [17, 18, 19]);
  // Without an OK sheet every sheet; rows of another shape are left out.
  const all = trendModel(state({ trend: { rows: [...rows, { key: "x" }, null, { key: ["front", "7"], value: {} }], error: "" } }));
  assert.equal(all.sides[0].sheets, 10);
  assert.deepEqual(trendModel(state({})).sides.map((x) => x.sheets), [0, 0]);
});

test("the trend: a single sheet, the worst key beside the mean, old rows, make-ready and the OK sheet, the latest sheets", () => {
  // Yellow on target but keys 8–14, 0.20 under it: the mean of 28 keys says −0.05.
  const yellow = (n, side = "Front") => ({
    _id: `measurement_${n}`, type: "measurement", Number: n, Side: side, Timestamp: "t",
    Patches: Array.from({ length: fx.KEYS }, (_, i) => solid(i + 1, "yellow", i >= 7 && i <= 13 ? 1.2 : 1.4, 1, { TargetDensity: 1.4 })),
  });
  const sheets = (from, to, side) => Array.from({ length: to - from + 1 }, (_, i) => yellow(from + i, side));
  const oldRow = { key: ["front", 4], value: { n: 4, inks: [["yellow", 28, 1.4, 28, -0.01, 1, 2]] } };
  const cases = [
    { name: "one sheet", docs: [yellow(7)], status: {}, want: { front: { ok: 0, sheets: [7], makeReady: [] } } },
    { name: "no OK sheet: no make-ready", docs: sheets(1, 5), status: {}, want: { front: { ok: 0, sheets: [1, 2, 3, 4, 5], makeReady: [] } } },
    {
      name: "the OK sheet in the middle: make-ready before it",
      docs: sheets(1, 5), status: { ok_sheet_number_front: 3 },
      want: { front: { ok: 3, sheets: [1, 2, 3, 4, 5], makeReady: [1, 2] } },
    },
    {
      name: "production begun before the OK sheet: make-ready ends where the instrument said",
      docs: sheets(1, 6), status: { production_number_front: 3, ok_sheet_number_front: 5 },
      want: { front: { ok: 5, production: 3, sheets: [1, 2, 3, 4, 5, 6], makeReady: [1, 2] } },
    },
    {
      name: "the latest sheets: the OK sheet kept though before them",
      docs: sheets(1, 5), status: { ok_sheet_number_front: 3 }, last: 2,
      want: { front: { ok: 3, sheets: [4, 5], makeReady: [] } },
    },
    {
      name: "reverse perfecting: each side's OK sheet filed under the other side",
      docs: [...sheets(1, 4), ...sheets(1, 4, "Back").map((d) => ({ ...d, Number: d.Number + 10000, RealNumber: d.Number }))],
      press: { reverse_perfecting: true }, status: { ok_sheet_number_front: 2, ok_sheet_number_back: 10003 },
      want: { front: { ok: 3, sheets: [1, 2, 3, 4], makeReady: [1, 2] }, back: { ok: 2, sheets: [1, 2, 3, 4], makeReady: [1] } },
    },
  ];
  for (const c of cases) {
    const model = trendModel(state({ press: c.press ?? {}, status: c.status, trend: { rows: trendRows(c.docs), error: "" } }), { last: c.last });
    for (const [side, want] of Object.entries(c.want)) {
      const got = model.sides.find((x) => x.side === side);
      const points = got.inks[0].points;
      assert.equal(got.ok, want.ok, `${c.name}: ${side} OK sheet`);
      assert.equal(got.production, want.production ?? 0, `${c.name}: ${side} production`);
      assert.deepEqual(points.map((p) => p.sheet), want.sheets, `${c.name}: ${side} a point per sheet`);
      assert.deepEqual([got.first, got.last, got.sheets], [want.sheets[0], want.sheets.at(-1), want.sheets.length], `${c.name}: ${side} range`);
      assert.deepEqual(points.filter((p) => isMakeReady(got, p.sheet)).map((p) => p.sheet), want.makeReady, `${c.name}: ${side} make-ready`);
      for (const p of points) {
        close(p.diff, -0.05, `${c.name}: mean difference`);
        close(p.worst, -0.2, `${c.name}: worst difference`);
        assert.equal(p.worstKey, 8, `${c.name}: the first of the keys farthest off`);
      }
    }
  }
  // A row of a view from before the worst key: its figures, no worst key.
  const [p] = trendModel(state({ trend: { rows: [oldRow], error: "" } })).sides[0].inks[0].points;
  assert.deepEqual(p, { sheet: 4, deMean: 1, deMax: 2, diff: -0.01, worst: null, worstKey: null });
  // An ink without a target has no worst key.
  const [row] = trendRows([{ ...yellow(1), Patches: [solid(1, "yellow", 1.2, 1)] }]);
  assert.equal(JSON.stringify(row.value.inks[0].slice(4)), "[null,1,1,null,null]");
});

test("the OK sheet number of a side follows the press's turning and the back's filing", () => {
  const status = { ok_sheet_number_front: 5, ok_sheet_number_back: 10007 };
  assert.equal(okSheetNumber(state({ status }), "front"), 5);
  assert.equal(okSheetNumber(state({ status }), "back"), 7);
  assert.equal(okSheetNumber(state({ status, press: { reverse_perfecting: true } }), "front"), 7);
});

test("the patch table: every patch, the target rule, sorting and filters", () => {
  const patches = [
    solid(2, "cyan", 1.5, 1.2, { LAB: { L: 55, a: -37, b: -50 }, TargetLAB: { L: 55, a: -36, b: -49 } }),
    solid(1, "cyan", 1.4, 2.2, { TargetDensity: 1.3 }),
    solid(1, "black", 1.9, 0.4, { IsValid: false, TargetDensity: 1.8 }),
    { Key: 1, InkName: "paper", PatchType: "Paper", IsValid: true, Density: 0.05 },
    { Key: 3, InkName: "cyan", PatchType: "TVI", IsValid: true, Density: 0.6, TargetDensity: 0.55, DeltaE2000: 3 },
  ];
  const s = state({
    press: { keys: 3 },
    okSheet: { density_names: { front: { cyan: [1.45, 1.45, 1.45] } } },
    measurement: { front: { Patches: patches }, back: {} },
  });
  const rows = patchRows(s, "front");
  assert.equal(rows.length, 5, "every patch, valid or not");
  assert.equal(rows[0].target, 1.45, "a solid takes the OK sheet's target");
  close(rows[0].diff, 0.05, "difference");
  assert.deepEqual(rows[0].lab, [55, -37, -50]);
  assert.equal(rows[2].target, 1.8, "an invalid solid keeps its own target");
  assert.equal(rows[3].target, null, "paper has none");
  assert.equal(rows[4].target, 0.55, "a tone value patch its own");
  assert.equal(rows[2].valid, false);

  const order = (col, desc) => sortRows(rows, col, desc).map((r) => r.index);
  assert.deepEqual(order("key"), [1, 2, 3, 0, 4], "stable among equal keys");
  assert.deepEqual(order("key", true), [4, 0, 1, 2, 3]);
  assert.deepEqual(order("target"), [4, 0, 1, 2, 3], "missing values last");
  assert.deepEqual(order("target", true), [2, 0, 1, 4, 3], "missing values last either way");
  assert.deepEqual(order("ink"), [2, 0, 1, 4, 3]);
  assert.deepEqual(order("valid"), [2, 0, 1, 3, 4]);
  assert.deepEqual(filterRows(rows, { ink: "cyan" }).map((r) => r.index), [0, 1, 4]);
  assert.deepEqual(filterRows(rows, { ink: "cyan", type: "Solid" }).map((r) => r.index), [0, 1]);
  assert.deepEqual(choices(rows, "type"), ["Paper", "Solid", "TVI"]);
  assert.deepEqual(patchRows(s, "back"), []);
});

test("numbers follow the language setting", () => {
  const table = [
    [[1.456, 2, "en"], "1.46"], [[1.456, 2, "de"], "1,46"], [[0.034, 2, "de", true], "+0,03"],
    [[-0.001, 2, "en", true], "0.00"], [[3.25, 1, "en"], "3.3"], [[null, 1, "en"], "–"], [[NaN, 1], "–"],
    [[1234.5, 1, "de"], "1234,5"],
  ];
  for (const [args, want] of table) assert.equal(fmt(...args), want, JSON.stringify(args));
  assert.deepEqual(["de", "de_DE", "", "../x", undefined].map((l) => languageOf({ language: l })), ["de", "de-DE", "en", "en", "en"]);
});
