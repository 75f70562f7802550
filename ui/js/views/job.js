// An archived job (route qxcockpit/jobs/<id>), read-only: how it ran (dates, sheets, OK sheets,
// state) and per side the ink figures of its latest measurement as the console showed them,
// against the tolerances in force for it; the ways to its trend and patches, and "Use as
// targets" for a job that has ended. Shown for a press of the shop overview (its running job is
// that press's console) it commands nothing.
import { h, clear } from "../dom.js";
import { t, sideLabel } from "../texts.js";
import { sideFigures } from "../figures.js";
import { fmtTime, languageOf } from "../format.js";
import { archivedState, jobRow } from "../jobs-model.js";
import { Op } from "../protocol.js";
import { viewHeader } from "./view-header.js";
import { archivedNote } from "./archived-note.js";
import { inkTable } from "./ink-figures.js";
import { printFiguresView } from "./print-figures-view.js";
import { useAsTargets } from "./use-as-targets.js";
import { verdictLabel } from "./verdict-text.js";

/** @typedef {import("../store.js").Side} Side */

/** @type {Side[]} */
const SIDES = ["front", "back"];

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext & {job: string}} context job: the archived job's id
 * @returns {() => void} takes the view down
 */
export function mountJob(root, { store, bridge, job, press = "" }) {
  const live = store.state;
  const page = h("div", { class: "page report job-view" });
  const body = h("div");
  const targets = useAsTargets(job, live, bridge);
  page.append(body, targets.dialog);
  clear(root);
  root.append(page);
  const archived = () => (live.archivedJob && live.archivedJob.id === job ? live.archivedJob : null);

  function render() {
    clear(body);
    const a = archived();
    if (!a || a.error) {
      body.append(viewHeader(t("Job"), live, "", job, press), archivedNote(a));
      return;
    }
    const state = archivedState(a, live);
    const lang = languageOf(state.config);
    const row = jobRow(a.job, live.jobs ? live.jobs.current : "", new Date());
    const name = row.name || String(state.status.name || job);
    const ran = [fmtTime(row.started, lang), row.ended ? fmtTime(row.ended, lang) : t("Running")].filter(Boolean).join(" – ");
    body.append(
      viewHeader(t("Job"), { ...state, status: { ...state.status, name } }, ran, job, press),
      h("p", { class: "job-facts", "data-testid": "job-facts" },
        `${t("Sheets front / back")}: ${row.sheets.front} / ${row.sheets.back} · ${t("OK sheet front / back")}: ${row.okSheet.front || "–"} / ${row.okSheet.back || "–"}`),
    );
    // The job the cockpit works on, and one whose archive is gone, give no targets; a press of the
    // shop overview takes none from here.
    if (row.state === "ended" && !press) body.append(h("div", { class: "job-actions no-print" }, targets.start), targets.result);
    for (const side of SIDES) {
      const m = sideFigures(state, side);
      // The print figures against the job's own configuration's characteristic.
      const print = printFiguresView(side);
      print.show(state, true);
      const head = `${sideLabel(side)}${m.number ? ` · ${t("Sheet")} ${m.number}` : ""}`;
      body.append(h("section", { class: "job-side", "data-testid": `job-side-${side}`, "data-verdict": m.verdict },
        h("h2", {}, head, m.inks.length ? h("span", { class: `side-verdict verdict-${m.verdict}` }, ` · ${verdictLabel(m.verdict)}`) : null),
        m.inks.length
          ? h("div", { class: "table-wrap", tabindex: "0", role: "region", "aria-label": head }, inkTable(m, lang, side))
          : h("p", { class: "empty-note" }, t("No measurement of this side yet.")),
        print.box));
    }
  }

  const unsubscribe = store.subscribe((changed) => {
    if (changed === "texts") targets.renderTexts();
    if (["archivedJob", "jobs", "texts", "config"].includes(changed)) render();
    if (changed === "useAsTargets") targets.update();
  });
  targets.renderTexts();
  render();
  bridge.call(Op.LoadArchivedJob, job);
  return unsubscribe;
}
