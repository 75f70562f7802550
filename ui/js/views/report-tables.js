// The report view's tables, the cockpit's figures as they are: the job's facts (job, customer,
// press, sheets and OK sheet per side, the tolerances and where they come from), per side the
// OK sheet against the reference, the production variation and the sheets outside it.
import { h } from "../dom.js";
import { t, T, inkLabel, sideLabel } from "../texts.js";
import { fmt, fmtTime } from "../format.js";
import { VERDICTS } from "../figures.js";
import { list, verdictCode } from "../report-model.js";
import { figureTable } from "./print-figures-view.js";

/** @typedef {import("../store.js").Doc} Doc */
/** @typedef {import("../store.js").Side} Side */

/** @type {Record<string, string>} */
const SOURCES = { "job-config": T("the job's own configuration"), "config-cockpit": T("the cockpit's configuration") };

// A verdict as a symbol and a word; "none" is a figure not assessed, not "No solids".
/**
 * @param {unknown} code
 * @returns {HTMLTableCellElement}
 */
function verdictCell(code) {
  const verdict = verdictCode(code);
  const v = VERDICTS[verdict];
  const words = verdict === "none" ? `– ${t("Not assessed")}` : `${v.symbol} ${t(v.text)}`;
  return h("td", { class: `verdict verdict-${verdict}` }, words);
}

const num = (/** @type {string} */ text) => h("td", { class: "num" }, text);
/** @type {(name: unknown) => HTMLTableCellElement} */
const inkHead = (name) => h("th", { scope: "row", title: inkLabel(name) }, inkLabel(name));

/**
 * @param {Doc} r the report
 * @param {string} lang
 * @returns {HTMLElement[]}
 */
export function factsBlock(r, lang) {
  const tol = r.tolerances || {};
  const f2 = (/** @type {unknown} */ v) => fmt(Number(v), 2, lang);
  /** @type {[string, string][]} */
  const facts = [
    [T("Job"), r.name || r.job_id],
    [T("Customer"), r.customer],
    [T("Press"), r.press_name || r.press_id],
    [T("Print condition"), r.print_condition],
    [T("Paper"), r.paper],
    [T("Printed"), [fmtTime(r.first_time, lang), fmtTime(r.last_time, lang)].filter(Boolean).join(" – ")],
    [T("Report made"), fmtTime(r.created, lang)],
  ];
  const dl = h("dl", { class: "report-facts", "data-testid": "report-facts" },
    facts.filter(([, value]) => value).map(([label, value]) => h("div", {}, h("dt", {}, t(label)), h("dd", {}, String(value)))));
  const sides = list(r.sides).map((s) => {
    const ok = s.ok_sheet || {};
    const okText = Number(ok.number) > 0
      ? [`${t("Sheet")} ${ok.number}`, fmtTime(ok.time, lang), ok.saved_by ? `${t("saved by")} ${ok.saved_by}` : "", ok.measured ? "" : t("not measured")].filter(Boolean).join(" · ")
      : t("No OK sheet saved");
    return h("tr", { "data-testid": `report-sheets-${s.side}` }, h("th", { scope: "row" }, sideLabel(s.side)),
      num(fmt(s.sheets, 0, lang)), num(fmt(s.production_sheets, 0, lang)),
      h("td", {}, fmtTime(s.first_time, lang)), h("td", {}, fmtTime(s.last_time, lang)), h("td", { class: "ok-sheet" }, okText));
  });
  const tolRows = [
    h("tr", {}, h("th", { scope: "row" }, t("OK sheet against the reference")),
      num(f2(tol.ok_delta_e_cmy)), num(f2(tol.ok_delta_e_black)), num(f2(tol.ok_delta_e_spot)), num(`±${fmt(Number(tol.ok_density), 2, lang)}`), num("–")),
    h("tr", {}, h("th", { scope: "row" }, t("Production variation")),
      num(f2(tol.variation_delta_e_cmy)), num(f2(tol.variation_delta_e_black)), num(f2(tol.variation_delta_e_spot)), num("–"),
      num(`${fmt(Number(tol.variation_required_share) * 100, 0, lang)} %`)),
  ];
  const label = SOURCES[tol.source];
  const source = [label ? t(label) : String(tol.source ?? ""), tol.standard, tol.print_characteristic].filter(Boolean).join(" · ");
  return [
    dl,
    figureTable("report-sheets", t("Sheets per side"), [t("Side"), t("Sheets"), t("Production sheets"), t("First sheet"), t("Last sheet"), t("OK sheet")], sides),
    figureTable("report-tolerances", t("Tolerances applied"),
      [t("Tolerances applied"), "ΔE00 CMY", `ΔE00 ${t("Black")}`, `ΔE00 ${t("Spot")}`, t("Density"), t("Sheets within")], tolRows),
    h("p", { class: "print-note", "data-testid": "report-tolerance-source" }, `${t("Tolerances from")}: ${source}`),
  ];
}

/**
 * @param {Doc} s a side of the report
 * @param {string} lang
 * @returns {HTMLElement}
 */
export function okTable(s, lang) {
  // L*a*b* may break between its coordinates on paper.
  const labCell = (/** @type {string} */ text) => h("td", { class: "num lab" }, text);
  const f2 = (/** @type {unknown} */ v) => fmt(Number(v), 2, lang);
  const lab = (/** @type {any} */ v) => `${f2(v?.L)} / ${f2(v?.a)} / ${f2(v?.b)}`;
  const side = /** @type {Side} */ (s.side);
  const rows = list(s.ok_inks).map((i) => h("tr", { class: `verdict-${verdictCode(i.verdict)}`, "data-testid": `ok-${side}-${i.ink}` },
    inkHead(i.ink),
    num(fmt(i.solids, 0, lang)),
    labCell(i.has_target_lab ? lab(i.target_lab) : "–"),
    labCell(lab(i.measured_lab)),
    num(i.has_target_lab ? f2(i.delta_e00) : "–"),
    num(`${f2(i.delta_e00_max)} (${t("Key")} ${i.delta_e00_max_key})`),
    num(Number(i.target_density) > 0 ? f2(i.target_density) : "–"),
    num(f2(i.measured_density)),
    num(Number(i.target_density) > 0 ? fmt(Number(i.density_difference), 2, lang, true) : "–"),
    num(f2(i.tolerance)),
    verdictCell(i.verdict)));
  return figureTable(`ok-${side}`, `${sideLabel(side)}: ${t("OK sheet against the reference")}`,
    [t("Ink"), t("Solids"), `${t("Target")} L*a*b*`, `${t("Measured")} L*a*b*`, "ΔE00", `${t("Largest")} ΔE00`, `${t("Target")} D`, "D", `${t("Difference")} D`, t("ΔE00 tolerance"), t("Verdict")], rows);
}

/**
 * @param {Doc} s a side of the report
 * @param {string} lang
 * @returns {HTMLElement}
 */
export function variationTable(s, lang) {
  const f2 = (/** @type {unknown} */ v) => fmt(Number(v), 2, lang);
  const pct = (/** @type {unknown} */ v) => `${fmt(Number(v) * 100, 0, lang)} %`;
  const side = /** @type {Side} */ (s.side);
  const rows = list(s.variation).map((v) => h("tr", { class: `verdict-${verdictCode(v.verdict)}`, "data-testid": `variation-${side}-${v.ink}` },
    inkHead(v.ink),
    num(fmt(v.sheets, 0, lang)),
    num(f2(v.delta_e00_mean)),
    num(f2(v.delta_e00_p68)),
    num(f2(v.delta_e00_p95)),
    num(`${f2(v.delta_e00_max)} (${t("Sheet")} ${v.delta_e00_max_sheet})`),
    num(`${fmt(Number(v.density_mean), 2, lang)} ± ${fmt(Number(v.density_sd), 2, lang)}`),
    num(f2(v.tolerance)),
    num(`${pct(v.within_share)} / ${pct(v.required_share)}`),
    verdictCell(v.verdict)));
  return figureTable(`variation-${side}`, `${sideLabel(side)}: ${t("Production variation")}`,
    [t("Ink"), t("Sheets"), `${t("Mean")} ΔE00`, t("68th percentile"), t("95th percentile"), `${t("Largest")} ΔE00`, t("Density"), t("ΔE00 tolerance"), t("Within / required"), t("Verdict")], rows);
}

// Per ink one row: how many production sheets fell outside and which, each with its ΔE00 (a
// long job's hundreds of sheets stay one row per ink, on screen and on paper).
/**
 * @param {Doc} s a side of the report
 * @param {string} lang
 * @returns {HTMLElement}
 */
export function outsideTable(s, lang) {
  const side = /** @type {Side} */ (s.side);
  const rows = list(s.variation).filter((v) => list(v.outside).length).map((v) => h("tr", { "data-testid": `outside-${side}-${v.ink}` },
    inkHead(v.ink),
    num(`${fmt(list(v.outside).length, 0, lang)} / ${fmt(Number(v.sheets), 0, lang)}`),
    h("td", { class: "sheet-list" }, list(v.outside).map((o) => `${o.sheet} (${fmt(Number(o.delta_e00), 2, lang)})`).join(" · ")),
    num(fmt(Number(v.tolerance), 2, lang))));
  if (!rows.length) return h("p", { class: "print-note", "data-testid": `outside-none-${side}` }, t("No sheet outside the tolerance"));
  return figureTable(`outside-${side}`, `${sideLabel(side)}: ${t("Sheets outside the tolerance")}`,
    [t("Ink"), t("Sheets"), `${t("Sheet")} (ΔE00)`, t("ΔE00 tolerance")], rows);
}
