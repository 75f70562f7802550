// The archived jobs' model: the routes and their ids, the list's rows (newest first, how each job
// stands), the filter by name and day, an archived job's documents as the console's State.
import test from "node:test";
import assert from "node:assert/strict";
import { jobRoute, jobHash, isJobId, jobRows, filterJobs, archivedState } from "../../../ui/js/jobs-model.js";
import { initialState } from "../../../ui/js/store.js";
import { sideFigures } from "../../../ui/js/figures.js";
import { fmtTime } from "../../../ui/js/format.js";
import * as fx from "../support/fixtures.mjs";

// Local days and times in a zone an hour off UTC: a job started at 23:30 UTC ran on the next day.
process.env.TZ = "Europe/Berlin";

const ID = "ostrel-job-halden-20261213-220400-job-2-3fa9";
const NOW = new Date("2026-12-15T10:00:00Z");

function doc(id, extra = {}) {
  return {
    _id: id, type: "job", database: id, press_id: "halden", name: id, created: "", started: "2026-12-10T08:00:00Z", ended: "2026-12-10T09:00:00Z",
    state: "ended", sheets: { front: 12, back: 10 },
    ok_sheets: { front: { number: 3, time: "2026-12-10T09:10:00" }, back: { number: 0, time: "" } },
    summary: {
      front: [{ ink: "Black", de_max: 2.1, de_mean: 1.2, within_share: 0.92, sheets: 12 }, { ink: "Cyan", de_max: 4.4, de_mean: 2, within_share: 0.5, sheets: 12 }],
      back: [],
    },
    verdict: { front: "out", back: "none" },
    ...extra,
  };
}

test("job routes: the views, and ids that are database names only", () => {
  const cases = [
    ["qxcockpit/jobs", { view: "list" }],
    [`qxcockpit/jobs/${ID}`, { view: "job", id: ID }],
    [`qxcockpit/jobs/${ID}/trend`, { view: "trend", id: ID }],
    [`qxcockpit/jobs/${ID}/report`, { view: "report", id: ID }],
    ["qxcockpit/jobs/current/report", { view: "report", id: "current" }],
    [`qxcockpit/jobs/${ID}/measurement/front`, { view: "patches", id: ID, side: "front" }],
    [`qxcockpit/jobs/${ID}/measurement/back`, { view: "patches", id: ID, side: "back" }],
    // CouchDB allows these in a name; the id stays one segment of the route.
    ["qxcockpit/jobs/a_b$c(d)e+f-g", { view: "job", id: "a_b$c(d)e+f-g" }],
    ["qxcockpit/jobs/a%2Fb/trend", { view: "trend", id: "a/b" }],
    [`qxcockpit/jobs/a${"x".repeat(237)}`, { view: "job", id: `a${"x".repeat(237)}` }],
    // Not a database name, not a view, not a jobs route.
    [`qxcockpit/jobs/a${"x".repeat(238)}`, null],
    ["qxcockpit/jobs/", null],
    ["qxcockpit/jobs/Ostrel-job", null],
    ["qxcockpit/jobs/1job", null],
    ["qxcockpit/jobs/_users", null],
    ["qxcockpit/jobs/job%20two", null],
    ["qxcockpit/jobs/job%3Cimg%20src%3Dx%3E", null],
    ["qxcockpit/jobs/<b>job</b>", null],
    ["qxcockpit/jobs/%E0%A4%A", null],
    [`qxcockpit/jobs/${ID}/patches`, null],
    [`qxcockpit/jobs/${ID}/measurement/side`, null],
    [`qxcockpit/jobs/${ID}/trend/more`, null],
    [`qxcockpit/jobs/${ID}/report/pdf`, null],
    ["qxcockpit/jobs/Current/report", null],
    ["qxcockpit/jobsx", null],
    ["qxcockpit/home", null],
  ];
  for (const [path, expected] of cases) assert.deepEqual(jobRoute(path), expected, path);
  for (const id of [ID, "a/b", "a$(+)_-z"]) {
    assert.deepEqual(jobRoute(jobHash(id, "measurement/back").slice(2)), { view: "patches", id, side: "back" }, id);
  }
  assert.equal(isJobId(42), false);
});

test("rows: newest first, how each job stands, its sheets, OK sheets and verdicts", () => {
  const rows = jobRows([
    doc("job-old", { started: "2026-11-01T08:00:00Z" }),
    doc("job-no-start", { started: "" }),
    doc("job-live", { started: "2026-12-14T08:00:00Z", ended: "", state: "running" }),
    doc("Not-A-Database"),
    "not a document",
    doc("job-removed", { started: "2026-01-05T08:00:00Z", state: "removed", removed: { at: "2026-12-14T06:00:00Z", reason: "older than 365 days" } }),
    doc("job-deleted", { started: "2026-12-12T08:00:00Z", state: "ended", archive_missing: true }),
    doc("job-mid", { started: "2026-12-13T08:00:00Z", verdict: { front: "within", back: "bogus" }, sheets: {}, summary: {} }),
  ], "job-live", NOW);
  assert.deepEqual(rows.map((r) => [r.id, r.state]), [
    ["job-live", "current"], ["job-mid", "ended"], ["job-deleted", "missing"], ["job-old", "ended"],
    ["job-removed", "removed"], ["job-no-start", "ended"],
  ]);
  const old = rows.find((r) => r.id === "job-old");
  assert.deepEqual([old.sheets, old.okSheet, old.verdict, old.deMax], [
    { front: 12, back: 10 }, { front: 3, back: 0 }, { front: "out", back: "none" }, { front: 4.4, back: null },
  ]);
  const mid = rows.find((r) => r.id === "job-mid");
  assert.deepEqual([mid.sheets, mid.verdict, mid.deMax], [{ front: 0, back: 0 }, { front: "within", back: "none" }, { front: null, back: null }]);
  assert.deepEqual(rows.find((r) => r.id === "job-removed").removed, { at: "2026-12-14T06:00:00Z", reason: "older than 365 days" });
  // The live job is current even when its document still says it ended.
  assert.equal(jobRows([doc("job-a")], "job-a", NOW)[0].state, "current");
});

test("filter: a piece of the name in any case or of a day it ran on, a day from the date field", () => {
  const rows = jobRows([
    doc("job-a", { name: "Catalogue Spring", started: "2026-12-10T08:00:00Z", ended: "2026-12-10T09:00:00Z" }),
    // 23:30 UTC is 00:30 on the 14th here; it ended the 15th.
    doc("job-b", { name: "Brochure 4711", started: "2026-12-13T23:30:00Z", ended: "2026-12-15T01:00:00Z" }),
    doc("job-c", { name: "catalogue autumn", started: "2026-12-14T10:00:00Z", ended: "", state: "running" }),
  ], "job-c", NOW);
  const ids = (filter) => filterJobs(rows, filter).map((r) => r.id);
  const cases = [
    [{}, ["job-c", "job-b", "job-a"]],
    [{ text: "  CATALOGUE " }, ["job-c", "job-a"]],
    [{ text: "4711" }, ["job-b"]],
    [{ text: "2026-12-14" }, ["job-c", "job-b"]],
    [{ text: "2026-12-1" }, ["job-c", "job-b", "job-a"]],
    [{ text: "2026-12-13" }, []],
    [{ day: "2026-12-14" }, ["job-c", "job-b"]],
    [{ day: "2026-12-15" }, ["job-c", "job-b"]],
    [{ day: "2026-12-11" }, []],
    [{ day: "2026-12-10", text: "catalogue" }, ["job-a"]],
    [{ text: "nothing like it" }, []],
  ];
  for (const [filter, expected] of cases) assert.deepEqual(ids(filter), expected, JSON.stringify(filter));
});

test("dates and times show in the local zone in the operator's language", () => {
  assert.equal(fmtTime("2026-12-13T23:30:00Z", "de"), "14.12.2026, 00:30");
  assert.equal(fmtTime("", "de"), "");
  assert.equal(fmtTime("yesterday", "en"), "yesterday");
});

test("an archived job's documents give the console's figures, with its tolerances and the page's language", () => {
  const archived = {
    id: ID, job: doc(ID), status: fx.status("Old job"), okSheet: fx.okSheet(), press: fx.press(),
    config: fx.config({ language: "en", tolerance_delta_e_cmy: 1.5 }), measurementFront: fx.measurement(), measurementBack: {}, error: "",
  };
  const live = Object.assign(initialState(), { texts: { Front: "Schöndruck" }, config: fx.config({ language: "de" }) });
  const state = archivedState(archived, live, { rows: [], error: "" });
  assert.equal(state.config.language, "de");
  assert.equal(state.config.tolerance_delta_e_cmy, 1.5);
  assert.deepEqual([state.texts, state.status.name, state.trend], [live.texts, "Old job", { rows: [], error: "" }]);
  const direct = Object.assign(initialState(), {
    config: archived.config, press: archived.press, okSheet: archived.okSheet, measurement: { front: archived.measurementFront, back: {} },
  });
  assert.deepEqual(sideFigures(state, "front").inks, sideFigures(direct, "front").inks);
  assert.equal(sideFigures(state, "front").tolerances.cmy, 1.5);
  assert.deepEqual(sideFigures(state, "back").inks, []);
});
