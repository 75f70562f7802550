// The settings page's editing model: configuration fields with their defaults and checks,
// the alias document as editable rows, and what Save sends. Pure (tested under node).
import { T } from "./texts.js";
import { member } from "./measure.js";
import { TOLERANCE_DEFAULTS as TD } from "./figures.js";
import { PRINT_CHARACTERISTICS } from "./print-characteristics.js";

/** @typedef {import("./store.js").Doc} Doc */
/** @typedef {"text" | "select" | "float" | "int" | "bool"} FieldKind */
/** A number field's bounds, a text field's suggestions (a datalist's id). @typedef {{min?: number, max?: number, step?: number, list?: string}} FieldLimits */
/** A select field's options: [value, label]. @typedef {[string, string][]} FieldOptions */
/** @typedef {[name: string, kind: FieldKind, label: string, def: unknown, extra?: FieldLimits | FieldOptions]} ConfigField */
/** What a field's input reads as: its value, or the error's text key. @typedef {{value: unknown, error?: undefined} | {error: string, value?: undefined}} FieldResult */
/** @typedef {{from: string, to: string}} SimpleAlias */
/** @typedef {{rule: string, prefix: string, suffix: string, fixed_result: string}} AliasRule */
/**
 * The alias document as the settings edit it: simple aliases, the rules of "-dynamic", a
 * stored list of pattern rules (null: none) and every other member as it is.
 * @typedef {{kept: Doc, simple: SimpleAlias[], rules: AliasRule[], patternRules: unknown[] | null}} AliasEditor
 */

export const SCAN_TYPES = ["SVF", "XRite XML", "TDF", "ITX Scan Trigger", "Bodoni XML", "ExPresso XML"];

// [member, kind, label, default, extra]
/** @type {ConfigField[]} */
export const CONFIG_FIELDS = [
  ["language", "text", T("Language"), "en"],
  ["style", "select", T("Window style"), "appbar", [["appbar", T("Docked at the edge")], ["floating", T("Floating window")]]],
  ["orientation", "select", T("Orientation"), "vertical", [["vertical", T("Right edge (vertical)")], ["horizontal", T("Bottom edge (horizontal)")]]],
  ["dpi_scaling_factor", "float", T("Scaling factor"), 1, { min: 0.5, max: 4, step: 0.05 }],
  ["active_monitor", "int", T("Display number"), 0, { min: 0, max: 16 }],
  ["transparency", "int", T("Transparency when floating (%)"), 65, { min: 0, max: 100 }],
  ["floating_left", "int", T("Floating window left"), 0, {}],
  ["floating_top", "int", T("Floating window top"), 0, {}],
  ["transfer_upper_text", "text", T("Label of the upper transfer button"), ""],
  ["transfer_lower_text", "text", T("Label of the lower transfer button"), ""],
  ["transfer_together_interval_ms", "int", T("Both transfer buttons count together within (ms)"), 2500, { min: 0, max: 60000 }],
  ["sheet_counter_enabled", "bool", T("Sheet counter in use"), false],
  ["sheet_counter_ip", "text", T("Sheet counter address"), ""],
  ["sheet_counter_interval", "int", T("Sheet counter polling interval (ms)"), 0, { min: 0 }],
  ["enable_press_sync", "bool", T("Tell the closed loop when a scan starts"), true],
  ["reverse_front", "bool", T("Reverse the key order of front scans"), false],
  ["reverse_back", "bool", T("Reverse the key order of back scans"), false],
  ["tolerance_delta_e_cmy", "float", T("Largest ΔE00 of a cyan, magenta or yellow solid"), TD.tolerance_delta_e_cmy, { min: 0.1, max: 50 }],
  ["tolerance_delta_e_black", "float", T("Largest ΔE00 of a black solid"), TD.tolerance_delta_e_black, { min: 0.1, max: 50 }],
  ["tolerance_delta_e_spot", "float", T("Largest ΔE00 of a spot colour solid"), TD.tolerance_delta_e_spot, { min: 0.1, max: 50 }],
  ["tolerance_density", "float", T("Density on target within ±"), TD.tolerance_density, { min: 0.01, max: 1 }],
  ["tolerance_density_alarm", "float", T("Density alarm beyond ±"), TD.tolerance_density_alarm, { min: 0.01, max: 2 }],
  ["press_id", "text", T("Press name in the archive's database names (empty: from the press document or this computer)"), ""],
  ["archive_keep_days", "int", T("Keep archived jobs for (days, 0: no limit)"), 365, { min: 0, max: 36500 }],
  ["archive_max_size_mb", "int", T("Largest size of this press's archives (MB, 0: no limit)"), 20480, { min: 0, max: 100000000 }],
  ["text_size", "int", T("Text size (%)"), 100, { min: 50, max: 300 }],
  ["alarm_enabled", "bool", T("Sound and flash when an ink leaves tolerance"), true],
  ["print_characteristic", "select", T("Print characteristic"), PRINT_CHARACTERISTICS[0][0], PRINT_CHARACTERISTICS],
  // The job report's production variation (defaults: ISO 12647-2:2013; the cockpit's own are in
  // cockpit/database/documents.h).
  ["tolerance_variation_delta_e_cmy", "float", T("Production: largest ΔE00 of a cyan, magenta or yellow solid against the OK sheet"), 2.8, { min: 0.1, max: 50 }],
  ["tolerance_variation_delta_e_black", "float", T("Production: largest ΔE00 of a black solid against the OK sheet"), 3.0, { min: 0.1, max: 50 }],
  ["tolerance_variation_delta_e_spot", "float", T("Production: largest ΔE00 of a spot colour solid against the OK sheet"), 2.8, { min: 0.1, max: 50 }],
  ["variation_required_share", "float", T("Production: sheets that must stay within (%)"), 68, { min: 1, max: 100 }],
  // The shop's central server this press's jobs are replicated to (cockpit/central/).
  ["central_url", "text", T("Central server address for the shop's overview of all presses (empty: not published)"), ""],
];

/** @type {(v: unknown) => any} */
const clone = (v) => JSON.parse(JSON.stringify(v ?? {}));

// A working copy of the configuration with every field present (defaults where missing).
/**
 * @param {unknown} config "config-cockpit"
 * @returns {Doc & {folders: Doc[], buttons: Doc[]}}
 */
export function editableConfig(config) {
  const c = clone(config);
  if (!c._id) c._id = "config-cockpit";
  for (const [name, , , def] of CONFIG_FIELDS) if (member(c, name) === undefined) c[name] = def;
  for (const list of ["folders", "buttons"]) if (!Array.isArray(c[list])) c[list] = [];
  return c;
}

// Reads a field's input text; answers {value} or {error}.
/**
 * @param {FieldKind} kind
 * @param {unknown} raw the input's text (a checkbox: checked)
 * @param {FieldLimits} [extra]
 * @returns {FieldResult}
 */
export function readField(kind, raw, extra = {}) {
  if (kind === "bool") return { value: raw === true };
  if (kind === "text" || kind === "select") return { value: String(raw ?? "") };
  const s = String(raw ?? "").trim().replace(",", ".");
  if (s === "") return { error: T("A number is needed") };
  const n = Number(s);
  if (!Number.isFinite(n)) return { error: T("A number is needed") };
  if (kind === "int" && !Number.isInteger(n)) return { error: T("A whole number is needed") };
  if (extra.min !== undefined && n < extra.min) return { error: T("Too small") };
  if (extra.max !== undefined && n > extra.max) return { error: T("Too large") };
  return { value: n };
}

// The alias document as rows: simple aliases, the scan-import rules of "-dynamic" (an
// object: rule text -> prefix, suffix, fixed result) and everything else kept as it is
// (compiled pattern keys valued "spot", a "-dynamic" list of pattern rules).
/**
 * @param {unknown} doc the alias document
 * @returns {AliasEditor}
 */
export function aliasEditor(doc) {
  /** @type {AliasEditor} */
  const ed = { kept: {}, simple: [], rules: [], patternRules: null };
  for (const [name, value] of Object.entries(doc || {})) {
    if (name === "_commit") continue;
    if (name === "-dynamic") {
      if (Array.isArray(value)) ed.patternRules = clone(value);
      else if (value && typeof value === "object") {
        for (const [rule, r] of Object.entries(value)) {
          const s = (/** @type {string} */ k) => String(member(r, k) ?? "");
          ed.rules.push({ rule, prefix: s("prefix"), suffix: s("suffix"), fixed_result: s("fixed_result") });
        }
      }
    } else if (name !== "_id" && name !== "_rev" && typeof value === "string" && value !== "spot") {
      ed.simple.push({ from: name, to: value });
    } else {
      ed.kept[name] = clone(value);
    }
  }
  return ed;
}

/**
 * @param {AliasEditor} ed
 * @returns {Doc}
 */
export function aliasDocument(ed) {
  /** @type {Doc} */
  const doc = { _id: ed.kept._id || "aliases" };
  for (const [k, v] of Object.entries(ed.kept)) if (k !== "_id") doc[k] = v;
  for (const { from, to } of ed.simple) if (from.trim() !== "") doc[from.trim()] = to;
  if (ed.patternRules) doc["-dynamic"] = ed.patternRules;
  else if (ed.rules.length) {
    /** @type {Record<string, {prefix: string, suffix: string, fixed_result: string}>} */
    const dyn = {};
    for (const r of ed.rules) {
      if (r.rule.trim() === "") continue;
      dyn[r.rule] = { prefix: r.prefix, suffix: r.suffix, fixed_result: r.fixed_result };
    }
    doc["-dynamic"] = dyn;
  }
  return doc;
}

// Problems of the configuration as a whole that keep it from being saved.
/**
 * @param {unknown} config
 * @returns {string[]} text keys
 */
export function configProblems(config) {
  const on = Number(member(config, "tolerance_density"));
  const alarm = Number(member(config, "tolerance_density_alarm"));
  return on > alarm ? [T("The density alarm must lie beyond the on-target tolerance")] : [];
}

// Problems that keep the alias document from being saved.
/**
 * @param {AliasEditor} ed
 * @returns {string[]} text keys
 */
export function aliasProblems(ed) {
  /** @type {string[]} */
  const problems = [];
  const seen = new Set();
  for (const { from, to } of ed.simple) {
    const key = from.trim().toLowerCase();
    if (key === "") {
      if (to.trim() !== "") problems.push(T("An alias needs the instrument's ink name"));
      continue;
    }
    if (key === "_id" || key === "_rev" || key === "-dynamic") problems.push(T("This ink name is reserved"));
    if (to === "spot") problems.push(T("The cockpit name spot is reserved"));
    if (seen.has(key)) problems.push(T("An ink name is listed twice"));
    seen.add(key);
  }
  for (const r of ed.rules) {
    if (r.rule.trim() !== "" && !/\|.*\||%.*%/.test(r.rule)) problems.push(T("A rule needs a placeholder between two | or two %"));
  }
  return [...new Set(problems)];
}

// A configuration arriving while the operator edits: a clean draft takes it as it is; an
// edited one keeps the edits, takes the new revision and any program button added meanwhile
// (the cockpit saves those itself).
/**
 * @param {Doc} draft
 * @param {Doc} incoming
 * @param {boolean} dirty
 * @returns {Doc & {folders: Doc[], buttons: Doc[]}}
 */
export function mergeIncomingConfig(draft, incoming, dirty) {
  if (!dirty) return editableConfig(incoming);
  const merged = clone(draft);
  if (incoming._rev) merged._rev = incoming._rev;
  const have = new Set(merged.buttons.map((/** @type {Doc} */ b) => String(member(b, "exe_path") ?? "")));
  const buttons = member(incoming, "buttons");
  if (Array.isArray(buttons)) {
    for (const b of buttons) if (!have.has(String(member(b, "exe_path") ?? ""))) merged.buttons.push(clone(b));
  }
  return merged;
}

/**
 * @param {Doc} config
 * @param {AliasEditor} aliasEd
 * @param {boolean} aliasDirty
 * @returns {{currentConfig: Doc, aliasDoc?: Doc}} SaveSettings' parameter
 */
export function savePayload(config, aliasEd, aliasDirty) {
  /** @type {{currentConfig: Doc, aliasDoc?: Doc}} */
  const payload = { currentConfig: clone(config) };
  delete payload.currentConfig._commit;
  if (aliasDirty) payload.aliasDoc = aliasDocument(aliasEd);
  return payload;
}
