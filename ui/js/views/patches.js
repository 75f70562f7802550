// The measurement's patches of one side (route qxcockpit/measurement/front or /back, an archived
// job's qxcockpit/jobs/<id>/measurement/…): every patch in a table, sortable by any column,
// filtered by ink and patch type; prints as the side's colour record. "Export CGATS": the shown
// measurement as a CGATS.17 file (the desktop asks where to save it, served by the headless
// bridge the browser downloads it; not for a press of the shop overview, which serves no files).
import { h, clear, setText, button, downloadFrom } from "../dom.js";
import { t, T, inkLabel, patchTypeLabel } from "../texts.js";
import { member } from "../measure.js";
import { fmt, languageOf } from "../format.js";
import { patchRows, sortRows, filterRows, choices } from "../patches-model.js";
import { archivedState } from "../jobs-model.js";
import { Op } from "../protocol.js";
import { downloadUrl } from "../bridge.js";
import { viewHeader } from "./view-header.js";
import { archivedNote } from "./archived-note.js";

/** @typedef {import("../patches-model.js").PatchRow} PatchRow */
/** @typedef {import("../patches-model.js").Column} Column */

/** @type {[Column, string][]} */
const HEADS = [
  ["key", T("Key")], ["ink", T("Ink")], ["type", T("Patch type")], ["density", T("Density")],
  ["target", T("Target")], ["diff", T("Difference")], ["lab", T("L*a*b*")], ["targetLab", T("Target L*a*b*")],
  ["de", T("ΔE00")], ["valid", T("Valid")],
];

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext & {side: import("../store.js").Side, job?: string}} context job: an archived job's id
 * @returns {() => boolean} takes the view down
 */
export function mountPatches(root, { store, bridge, side, job = "", press = "" }) {
  const live = store.state;
  // An archived job's documents, asked for unless they are here already.
  const archived = () => (live.archivedJob && live.archivedJob.id === job ? live.archivedJob : null);
  if (job && !archived()) bridge.call(Op.LoadArchivedJob, job);
  /** @type {{sort: Column, descending: boolean, ink: string, type: string}} */
  const view = { sort: "key", descending: false, ink: "", type: "" };
  const page = h("div", { class: "page report patches", "data-side": side });
  clear(root);
  root.append(page);

  // `id`: "measurement_12" of the job on press, "<job id>/measurement_12" of an archived job.
  /** @param {string} id */
  function exportCgats(id) {
    if (bridge.mode === "socket") downloadFrom(downloadUrl(location, "cgats", id));
    else bridge.call(Op.ExportCgats, id);
  }

  /**
   * @param {PatchRow} r
   * @param {string} lang
   */
  function cells(r, lang) {
    const labText = (/** @type {number[] | null} */ v) => (v ? v.map((x) => fmt(x, 1, lang)).join(" / ") : "–");
    return [
      h("td", { class: "num" }, r.key > 0 ? String(r.key) : "–"),
      // A long name from a scan is cut, the table kept on the screen: the full name in the title.
      h("td", { class: "name", title: inkLabel(r.ink) || null }, inkLabel(r.ink) || "–"),
      h("td", {}, patchTypeLabel(r.type) || "–"),
      h("td", { class: "num" }, fmt(r.density, 2, lang)),
      h("td", { class: "num" }, fmt(r.target, 2, lang)),
      h("td", { class: "num" }, fmt(r.diff, 2, lang, true)),
      h("td", { class: "num lab" }, labText(r.lab)),
      h("td", { class: "num lab" }, labText(r.targetLab)),
      h("td", { class: "num" }, fmt(r.de, 1, lang)),
      h("td", { class: r.valid ? "valid" : "invalid" }, r.valid ? `✓ ${t("Yes")}` : `✗ ${t("No")}`),
    ];
  }

  function render() {
    const t0 = performance.now();
    const title = side === "front" ? t("Patches front") : t("Patches back");
    const a = archived();
    clear(page);
    if (job && (!a || a.error)) {
      page.append(viewHeader(title, live, "", job, press), archivedNote(a));
      return;
    }
    const state = a ? archivedState(a, live) : live;
    const lang = languageOf(state.config);
    const all = patchRows(state, side);
    const m = state.measurement[side] || {};
    const number = Number(member(m, "RealNumber")) || Number(member(m, "Number")) || 0;
    page.append(viewHeader(title, state, number ? `${t("Sheet")} ${number}` : "", job, press));
    if (!all.length) {
      page.append(h("p", { class: "empty-note", "data-testid": "no-patches" }, t("No measurement of this side yet.")));
      return;
    }
    /** @type {(id: string, label: string, values: string[], named: (v: string) => string, current: string, onChange: (v: string) => void) => HTMLLabelElement} */
    const select = (id, label, values, named, current, onChange) => {
      const el = h("select", { id, "data-testid": id },
        h("option", { value: "", selected: current === "" }, t("All")),
        values.map((v) => h("option", { value: v, selected: v === current }, named(v))));
      el.addEventListener("change", () => onChange(el.value));
      return h("label", { class: "field" }, h("span", {}, t(label)), el);
    };
    const rows = sortRows(filterRows(all, view), view.sort, view.descending);
    const id = String(member(m, "_id") ?? "");
    const exportButton = /^measurement_\d+$/.test(id) && !press
      ? button(t("Export CGATS"), () => exportCgats(job ? `${job}/${id}` : id),
        { class: "no-print", "data-testid": "export-cgats", title: t("The measured values as a CGATS.17 file for colour tools") })
      : null;
    page.append(h("div", { class: "filters no-print-controls" },
      select("filter-ink", T("Ink"), choices(all, "ink"), inkLabel, view.ink, (v) => { view.ink = v; render(); }),
      select("filter-type", T("Patch type"), choices(all, "type"), patchTypeLabel, view.type, (v) => { view.type = v; render(); }),
      h("span", { class: "count", "data-testid": "patch-count" }, `${rows.length} / ${all.length} ${t("patches listed")}`),
      exportButton));
    const head = h("tr", {}, HEADS.map(([col, label]) => {
      const active = view.sort === col;
      return h("th", { scope: "col", "aria-sort": active ? (view.descending ? "descending" : "ascending") : "none" },
        button(`${t(label)}${active ? (view.descending ? " ▼" : " ▲") : ""}`, () => {
          view.descending = view.sort === col ? !view.descending : false;
          view.sort = col;
          render();
        }, { class: "sort", "data-testid": `sort-${col}` }));
    }));
    const body = h("tbody");
    for (const r of rows) body.append(h("tr", { class: r.valid ? "" : "invalid-row" }, cells(r, lang)));
    page.append(h("div", { class: "table-wrap" }, h("table", { class: "data-table", "data-testid": "patch-table" }, h("thead", {}, head), body)));
    performance.measure("qx-render-patches", { start: t0 });
  }

  const unsubscribe = store.subscribe((changed) => {
    // An archived job's view follows only its own documents.
    const shown = job ? ["archivedJob", "texts", "config"] : ["measurement", "okSheet", "press", "config", "texts", "status"];
    if (shown.includes(changed)) render();
  });
  render();
  return unsubscribe;
}
