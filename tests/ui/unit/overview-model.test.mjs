// The shop overview's model: the tiles read from "overview/SetTiles" (the overview program's
// order kept, what the page cannot carry left out), the press routes, and a tile at a moment of
// the page's clock: ages, staleness and its reason, the inks grouped by verdict.
import test from "node:test";
import assert from "node:assert/strict";
import {
  readOverview, pressRoute, pressHash, momentOf, ageSeconds, durationParts, staleAt, inkGroups, shownSides, runningJob, tileOf,
} from "../../../ui/js/overview-model.js";
import { routesOf } from "../../../ui/js/jobs-model.js";
import { initialState, reduce } from "../../../ui/js/store.js";
import { setTexts } from "../../../ui/js/texts.js";
import { durationText } from "../../../ui/js/views/overview.js";
import { summaryInkReason } from "../../../ui/js/views/verdict-text.js";
import { shopTiles, pressTile, NOW, DUPLICATE_NOTICE, jobOf } from "../support/overview-fixtures.mjs";
import fs from "node:fs";

const DE = JSON.parse(fs.readFileSync(new URL("../../../ui/lang/de.json", import.meta.url), "utf8"));

test("the tiles as the overview program sends them, in its order", () => {
  const state = initialState();
  assert.equal(reduce(state, shopTiles(20)), "overview");
  const o = state.overview;
  assert.deepEqual(o.presses.map((p) => p.press), Array.from({ length: 20 }, (_, i) => `h${String(i + 1).padStart(2, "0")}`));
  assert.deepEqual(o.presses.slice(0, 5).map((p) => p.attention), ["out", "stale", "stale", "stale", "ok"]);
  assert.deepEqual([o.now, o.staleAfter, o.central, o.error], [NOW, 300, "https://central.example:6984", ""]);
  const first = o.presses[0];
  assert.deepEqual(first.job, { id: jobOf(1), name: "J16-0801 Catalogue spring", state: "running" });
  assert.deepEqual(first.sides.front.inks.at(-1), { ink: "PANTONE 485 C", deMax: 4.8, deMean: 2.88, verdict: "out" });
  assert.deepEqual(o.presses[2].stale, { seconds: 1200, reason: "duplicate", text: DUPLICATE_NOTICE });
  assert.equal(o.presses[4].job, null);
  assert.equal(tileOf(o, "h07").pressName, "Halden 7");
  assert.equal(tileOf(o, "h99"), null);
});

test("what the page cannot read is left out or taken as nothing, never guessed", () => {
  const o = readOverview({
    now: NOW, stale_after_seconds: -1,
    presses: [
      pressTile(1, { press: "../etc" }), // no press slug: nothing could open it
      pressTile(2, { press: "H2" }), // upper case is no press slug either
      { press: "h3", sides: { front: { sheet: "12", verdict: "bad", inks: [{ ink: "black", de_max: "1.2", verdict: "?" }, { de_max: 1 }] } }, stale: { reason: "?" }, attention: "panic" },
      "h4",
    ],
  });
  assert.equal(o.staleAfter, 300, "a limit that is no number: the program's default");
  assert.deepEqual(o.presses.map((p) => p.press), ["h3"]);
  const [p] = o.presses;
  assert.deepEqual(p.sides.front, { sheet: 0, time: "", verdict: "none", inks: [{ ink: "black", deMax: null, deMean: null, verdict: "none" }] });
  assert.deepEqual(p.sides.back, { sheet: 0, time: "", verdict: "none", inks: [] });
  assert.deepEqual(p.stale, { seconds: 0, reason: "no data", text: "" });
  assert.equal(p.attention, "ok");
  assert.deepEqual(readOverview(null), { now: "", staleAfter: 300, central: "", error: "", presses: [] });
});

test("press routes: the console, the running job's trend, the jobs routes; nothing else", () => {
  const job = "ostrel-job-h05-20261214-060000-j16";
  const cases = [
    ["qxcockpit/presses/h05", { press: "h05", view: "console" }],
    ["qxcockpit/presses/halden-8", { press: "halden-8", view: "console" }],
    ["qxcockpit/presses/h05/trend", { press: "h05", view: "trend" }],
    ["qxcockpit/presses/h05/jobs", { press: "h05", view: "jobs", job: { view: "list" } }],
    [`qxcockpit/presses/h05/jobs/${job}`, { press: "h05", view: "jobs", job: { view: "job", id: job } }],
    [`qxcockpit/presses/h05/jobs/${job}/report`, { press: "h05", view: "jobs", job: { view: "report", id: job } }],
    ["qxcockpit/presses/h05/jobs/current/report", { press: "h05", view: "jobs", job: { view: "report", id: "current" } }],
    [`qxcockpit/presses/h05/jobs/${job}/measurement/back`, { press: "h05", view: "jobs", job: { view: "patches", id: job, side: "back" } }],
    ["qxcockpit/presses/H05", null],
    ["qxcockpit/presses/-h05", null],
    ["qxcockpit/presses/h05/settings", null],
    ["qxcockpit/presses/h05/jobs/<img>", null],
    ["qxcockpit/presses/", null],
    [`qxcockpit/presses/${"a".repeat(41)}`, null],
    ["qxcockpit/jobs", null],
  ];
  for (const [path, want] of cases) assert.deepEqual(pressRoute(path), want, path);
  // The links of a press's views stay among its routes; the cockpit's are as they were.
  const r = routesOf("h05");
  assert.deepEqual([r.home, r.jobs, r.job("ostrel-job-a/b", "report")], ["#/qxcockpit/presses/h05", "#/qxcockpit/presses/h05/jobs", "#/qxcockpit/presses/h05/jobs/ostrel-job-a%2Fb/report"]);
  const c = routesOf();
  assert.deepEqual([c.home, c.jobs, c.job(job)], ["#/qxcockpit/home", "#/qxcockpit/jobs", `#/qxcockpit/jobs/${job}`]);
  assert.equal(pressHash("h05", "trend"), "#/qxcockpit/presses/h05/trend");
});

test("ages grow from the message's now by the page's own clock", () => {
  const o = readOverview(shopTiles(6));
  const sheet = o.presses[0].sides.front.time; // 37 s before now
  assert.equal(ageSeconds(sheet, momentOf(o, 0)), 37);
  assert.equal(ageSeconds(sheet, momentOf(o, 7 * 60 * 1000)), 457);
  assert.equal(ageSeconds(sheet, momentOf(o, -5000)), 37, "a clock set back gives no younger sheet");
  assert.equal(ageSeconds("", momentOf(o, 0)), null);
  assert.equal(ageSeconds(sheet, momentOf(readOverview({ now: "" }), 0)), null, "no time in the message: no age");
  const cases = [[0, [[0, "s"]]], [59, [[59, "s"]]], [60, [[1, "min"]]], [412, [[6, "min"]]], [3600, [[1, "h"]]], [3720, [[1, "h"], [2, "min"]]],
    [86400, [[1, "d"]]], [90000, [[1, "d"], [1, "h"]]]];
  for (const [s, parts] of cases) assert.deepEqual(durationParts(s), parts, String(s));
});

test("stale: the program's judgement growing on the page's clock, a fresh press turning stale by its newest data", () => {
  const o = readOverview(shopTiles(6));
  const [, replication, duplicate, noData, , fresh] = o.presses;
  assert.deepEqual(staleAt(replication, o, 0), { seconds: 412, reason: "replication", text: "unauthorized: the password was changed" });
  assert.equal(staleAt(replication, o, 7 * 60 * 1000).seconds, 832);
  assert.equal(staleAt(duplicate, o, 0).reason, "duplicate");
  assert.equal(staleAt(noData, o, 0).reason, "no data");
  // Press 6's newest data is 72 s old: within the 300 s limit until 228 s more have passed.
  assert.equal(staleAt(fresh, o, 228 * 1000), null);
  assert.deepEqual(staleAt(fresh, o, 229 * 1000), { seconds: 301, reason: "no data", text: "" });
  assert.equal(staleAt({ ...fresh, newest: "" }, o, 3600 * 1000), null, "without a time nothing is judged");
});

test("a side's inks grouped by verdict, the worst first; the sides a tile shows", () => {
  const o = readOverview(shopTiles(6));
  const groups = inkGroups(o.presses[0].sides.front).map((g) => [g.verdict, g.inks.map((i) => i.ink)]);
  assert.deepEqual(groups, [["out", ["PANTONE 485 C"]], ["close", ["cyan"]], ["within", ["black", "magenta", "yellow"]]]);
  assert.deepEqual(inkGroups(o.presses[4].sides.front), []);
  assert.deepEqual(shownSides(o.presses[0]), ["front", "back"]);
  assert.deepEqual(shownSides(o.presses[4]), ["front"], "a press without a back shows none");
  assert.equal(runningJob(o.presses[0]), jobOf(1));
  assert.equal(runningJob(o.presses[4]), "", "no job");
  assert.equal(runningJob({ ...o.presses[0], job: { id: "Not a database", name: "", state: "" } }), "");
});

test("the tile's words: durations and the inks' reasons, in English and German", () => {
  const inks = [[{ verdict: "out", deMax: 4.84 }, "Colour off: ΔE00 4.8", "Farbe abweichend: ΔE00 4,8"],
    [{ verdict: "close", deMax: 3 }, "Close to the limit: ΔE00 3.0", "Nahe an der Grenze: ΔE00 3,0"],
    [{ verdict: "within", deMax: 1.2 }, "Within tolerance: ΔE00 1.2", "In Toleranz: ΔE00 1,2"],
    [{ verdict: "none", deMax: null }, "No solids", "Keine Volltöne"]];
  try {
    for (const [ink, en] of inks) assert.equal(summaryInkReason(ink, "en"), en);
    assert.equal(durationText(3720), "1 h 2 min");
    setTexts(DE);
    for (const [ink, , de] of inks) assert.equal(summaryInkReason(ink, "de"), de);
    assert.equal(durationText(3720), "1 Std. 2 Min.");
  } finally {
    setTexts({});
  }
});
