// The settings, key status and targets views' editing models; the page-wide settings (language,
// text size) and the names shown in the operator's language.
import test from "node:test";
import assert from "node:assert/strict";
import {
  editableConfig, readField, aliasEditor, aliasDocument, aliasProblems, mergeIncomingConfig, savePayload, CONFIG_FIELDS,
} from "../../../ui/js/settings-model.js";
import { pressUnits, keyStatusDraft, targetsDraft, keysPerRow } from "../../../ui/js/press-model.js";
import { textScale } from "../../../ui/js/page-settings.js";
import { setTexts, inkLabel, patchTypeLabel } from "../../../ui/js/texts.js";
import * as fx from "../support/fixtures.mjs";

test("the configuration gets every field, keeps what is stored and what the page does not know", () => {
  const c = editableConfig({ _id: "config-cockpit", _rev: "2-a", orientation: "horizontal", extra_member: { a: 1 } });
  assert.equal(c.orientation, "horizontal");
  assert.equal(c.transparency, 65);
  assert.equal(c.enable_press_sync, true, "a configuration without the member takes it as on");
  assert.deepEqual(c.extra_member, { a: 1 });
  assert.deepEqual([c.folders, c.buttons], [[], []]);
  for (const [name] of CONFIG_FIELDS) assert.ok(name in c, name);
  // Save sends every field: a default other than the cockpit's would change how long jobs are kept.
  assert.deepEqual([c.press_id, c.archive_keep_days, c.archive_max_size_mb], ["", 365, 20480]);
  assert.deepEqual([c.text_size, c.alarm_enabled, c.print_characteristic], [100, true, "FOGRA51"]);
  assert.equal(editableConfig({})._id, "config-cockpit");
});

test("field input is checked before it reaches the document", () => {
  const table = [
    ["int", "2500", {}, { value: 2500 }],
    ["int", " 12 ", {}, { value: 12 }],
    ["int", "2.5", {}, "error"],
    ["int", "", {}, "error"],
    ["int", "abc", {}, "error"],
    ["int", "101", { max: 100 }, "error"],
    ["int", "-1", { min: 0 }, "error"],
    ["float", "1,5", {}, { value: 1.5 }],
    ["float", "1.25", { min: 0.5, max: 4 }, { value: 1.25 }],
    ["text", "10.0.0.9", {}, { value: "10.0.0.9" }],
    ["bool", true, {}, { value: true }],
  ];
  for (const [kind, raw, extra, want] of table) {
    const got = readField(kind, raw, extra);
    if (want === "error") assert.ok(got.error, `${kind} ${raw}`);
    else assert.deepEqual(got, want, `${kind} ${raw}`);
  }
});

test("alias document round trip: simple aliases, scan rules, and members kept as they are", () => {
  const doc = {
    _id: "aliases", _rev: "4-x", CYAN: "cyan", "P 185": "Pantone 185 C", "SPOT %NUMBER%": "spot", weird: 5,
    "-dynamic": { "SPOT |x| C": { prefix: "P", suffix: "C", fixed_result: "" } },
  };
  const ed = aliasEditor(doc);
  assert.deepEqual(ed.simple, [{ from: "CYAN", to: "cyan" }, { from: "P 185", to: "Pantone 185 C" }]);
  assert.deepEqual(ed.rules, [{ rule: "SPOT |x| C", prefix: "P", suffix: "C", fixed_result: "" }]);
  assert.deepEqual(aliasDocument(ed), doc);
  ed.simple.push({ from: " HKS 13 ", to: "HKS 13 K" }, { from: "", to: "" });
  ed.rules = [];
  const out = aliasDocument(ed);
  assert.equal(out["HKS 13"], "HKS 13 K");
  assert.equal("-dynamic" in out, false);
  assert.equal(out["SPOT %NUMBER%"], "spot");
});

test("a stored list of pattern rules is kept unchanged; a missing document gets its id", () => {
  const rules = [{ pattern: "SPOT [n]", groups: { n: { type: "numeric", action: "keep" } } }];
  const ed = aliasEditor({ _id: "aliases", "-dynamic": rules });
  assert.deepEqual(ed.rules, []);
  assert.deepEqual(aliasDocument(ed)["-dynamic"], rules);
  assert.deepEqual(aliasDocument(aliasEditor({})), { _id: "aliases" });
});

test("alias problems that would corrupt the document", () => {
  const problems = (simple, rules = []) => aliasProblems({ simple, rules, kept: {}, patternRules: null });
  assert.deepEqual(problems([{ from: "a", to: "b" }, { from: "", to: "" }], [{ rule: "SPOT |x| C" }]), []);
  assert.equal(problems([{ from: "Cyan", to: "x" }, { from: "CYAN ", to: "y" }]).length, 1, "same name twice");
  assert.equal(problems([{ from: "", to: "cyan" }]).length, 1);
  assert.equal(problems([{ from: "_id", to: "x" }]).length, 1);
  assert.equal(problems([{ from: "x", to: "spot" }]).length, 1);
  assert.equal(problems([], [{ rule: "SPOT x C" }]).length, 1, "rule without placeholder");
});

test("a configuration arriving during editing", () => {
  const draft = editableConfig(fx.config());
  draft.language = "de";
  const incoming = fx.config({ _rev: "4-new", buttons: [...fx.config().buttons, { name: "osk", exe_path: "/usr/bin/onboard", restore_title: "" }] });
  const merged = mergeIncomingConfig(draft, incoming, true);
  assert.equal(merged.language, "de", "edits stay");
  assert.equal(merged._rev, "4-new", "the new revision is taken");
  assert.deepEqual(merged.buttons.map((b) => b.name), ["Viewer", "osk"], "a button the cockpit added is taken");
  assert.equal(mergeIncomingConfig(draft, incoming, false).language, "en", "a clean draft takes it all");
});

test("Save sends the configuration, and the alias document only when it was edited", () => {
  const config = editableConfig({ ...fx.config(), _commit: "cockpit/LoadSettings" });
  const ed = aliasEditor(fx.aliasDoc());
  assert.deepEqual(Object.keys(savePayload(config, ed, false)), ["currentConfig"]);
  const both = savePayload(config, ed, true);
  assert.deepEqual(Object.keys(both), ["currentConfig", "aliasDoc"]);
  assert.equal(both.currentConfig._id, "config-cockpit");
  assert.equal("_commit" in both.currentConfig, false);
  assert.equal(both.aliasDoc._id, "aliases");
});

test("press units for key status and targets", () => {
  const press = fx.press();
  const units = pressUnits(press);
  assert.deepEqual(units.map((u) => u.unit), [1, 2, 3, 4, 5, 6, 7, 8], "the empty unit 9 is left out");
  assert.ok(units.every((u) => u.keys === 28));
  const keys = keyStatusDraft(press);
  assert.deepEqual(keys[1].slice(0, 3), [0, 0, 1], "stored key status is taken");
  assert.ok(keys[2].every((v) => v === 1), "units without stored status have every key in use");
  const noKeys = pressUnits({ front: [{ unit: 2, name: "cyan", zonesettingsx: [0, 0, 0] }, { unit: 2, name: "x" }] });
  assert.deepEqual(noKeys, [{ unit: 2, name: "cyan", side: "front", keys: 3 }], "zones count the keys; a unit once");
});

test("key status rows: as few as fit, of one length but the last, key 1 first", () => {
  // [keys, as many as fit in a row, keys per row]
  for (const [count, fit, perRow] of [[28, 40, 28], [28, 26, 14], [28, 27.9, 14], [40, 13, 10], [29, 10, 10], [28, 0.4, 1], [0, 10, 1]]) {
    assert.equal(keysPerRow(count, fit), perRow, `${count} keys, ${fit} fit`);
  }
});

test("the text size: the configured percent as a factor, within the settings' bounds", () => {
  // [text_size, factor]
  for (const [size, factor] of [[100, 1], [150, 1.5], ["200", 2], [20, 0.5], [900, 3], [undefined, 1], ["big", 1], [0, 1], [-50, 1]]) {
    assert.equal(textScale(size === undefined ? {} : { text_size: size }), factor, String(size));
  }
});

test("process inks and patch types in the operator's language, spot colours as they are", () => {
  setTexts({ Yellow: "Gelb", Black: "Schwarz", Solid: "Vollton", Paper: "Papier" });
  try {
    assert.deepEqual(["yellow", "BLACK", "Cyan", "PANTONE 485 C", "", null].map(inkLabel), ["Gelb", "Schwarz", "Cyan", "PANTONE 485 C", "", ""]);
    assert.deepEqual(["Solid", "paper", "Mystery"].map(patchTypeLabel), ["Vollton", "Papier", "Mystery"]);
  } finally {
    setTexts({});
  }
});

test("targets: one entry per unit number from 1, values from the press document's unit list", () => {
  const press = {
    front: [{ unit: 1, name: "black" }, { unit: 3, name: "cyan" }],
    unit_nonperfecting: [{ regulation_strength: 80, bestmatchmode: 1 }, {}, { regulation_strength: 0 }],
    unit_perfecting: [{ regulation_strength: 10 }],
  };
  assert.deepEqual(targetsDraft(press), [
    { unit: 1, name: "black", colorcontrol_adjustment: 80, bestmatchmode: 1 },
    { unit: 2, name: "", colorcontrol_adjustment: 100, bestmatchmode: 0 },
    { unit: 3, name: "cyan", colorcontrol_adjustment: 0, bestmatchmode: 0 },
  ]);
  assert.equal(targetsDraft({ ...press, perfector_position: 2 })[0].colorcontrol_adjustment, 10);
  assert.deepEqual(targetsDraft({}), []);
});
