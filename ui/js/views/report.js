// A job's colour report (route qxcockpit/jobs/<id>/report; id "current" for the job on press):
// what a print buyer or an audit is shown. The job's verdict in one line, the job's facts and
// tolerances, per side the OK sheet against the reference, the production variation, the sheets
// outside it, the print figures and two charts. Asks LoadJobReport on opening; the figures are
// the cockpit's (report-model.js reads them). Prints on A4 and Letter (css/cockpit.css). Shown for a
// press of the shop overview: its links among the press's routes, printing but no download (the
// overview serves no files).
import { h, clear, button } from "../dom.js";
import { t, sideLabel } from "../texts.js";
import { languageOf } from "../format.js";
import { Op } from "../protocol.js";
import { downloadUrl } from "../bridge.js";
import { routesOf, CURRENT_JOB } from "../jobs-model.js";
import { reportProblem, verdictLine, trendSeries, distribution, printTables, list } from "../report-model.js";
import { trendSvg, distributionSvg } from "../report-charts.js";
import { printFigureTables } from "./print-figures-view.js";
import { factsBlock, okTable, variationTable, outsideTable } from "./report-tables.js";

/** @typedef {import("../store.js").Doc} Doc */
/** @typedef {import("../store.js").Side} Side */

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext & {job: string}} context job: the job's id or "current"
 * @returns {() => void} takes the view down
 */
export function mountReport(root, { store, bridge, job, press = "" }) {
  const state = store.state;
  const routes = routesOf(press);
  const page = h("div", { class: "page report report-view" });
  // This job's answer: one for another job (a late answer to a view left) is not drawn.
  /** @type {import("../store.js").JobReportAnswer | null} */
  let answer = null;
  const take = () => {
    const a = state.jobReport;
    if (!a || a.id !== job || a === answer) return false;
    answer = a;
    return true;
  };
  // A press's "current" may be another press's answer still in the store: only a new one counts.
  if (!press) take();
  clear(root);
  root.append(page);

  // The desktop asks where to save it; served by the headless bridge the browser downloads it.
  function downloadPdf() {
    if (bridge.mode !== "socket") {
      bridge.call(Op.SaveReportPdf, job);
      return;
    }
    const link = h("a", { href: downloadUrl(location, "report-pdf", job), download: "", hidden: true });
    document.body.append(link);
    link.click();
    link.remove();
  }

  /**
   * @param {string} name the job's name, "" while none is known
   * @returns {HTMLElement}
   */
  function header(name) {
    const links = job === CURRENT_JOB
      ? [[t("Console"), routes.home], [t("Jobs"), routes.jobs]]
      : [[t("Jobs"), routes.jobs], [t("Job"), routes.job(job)]];
    return h("header", { class: "view-head" },
      h("div", { class: "view-title" },
        h("h1", {}, t("Colour report")),
        h("div", { class: "view-job", "data-testid": "view-job" }, name || (job === CURRENT_JOB ? t("Current job") : job))),
      h("nav", { class: "view-nav no-print" },
        links.map(([label, href]) => h("a", { class: "view-link", href }, label)),
        press ? null : button(t("Download PDF"), downloadPdf, { "data-testid": "download-pdf" }),
        button(t("Print"), () => globalThis.print(), { "data-testid": "print" })));
  }

  /**
   * @param {Doc} s a side of the report
   * @param {Doc} r the report
   * @param {string} lang
   * @returns {HTMLElement}
   */
  function sideSection(s, r, lang) {
    const side = /** @type {Side} */ (s.side);
    const name = sideLabel(side);
    const ok = s.ok_sheet || {};
    const print = s.print || {};
    const section = h("section", { class: "report-side", "data-testid": `report-side-${side}`, "aria-label": name },
      h("h2", {}, name),
      h("h3", {}, t("OK sheet against the reference"), Number(ok.number) > 0 ? ` · ${t("Sheet")} ${ok.number}` : ""),
      Number(ok.number) > 0 ? okTable(s, lang) : h("p", { class: "print-note", "data-testid": `ok-none-${side}` }, t("No OK sheet saved")),
      h("h3", {}, t("Production variation")),
      list(s.variation).length ? variationTable(s, lang) : h("p", { class: "print-note", "data-testid": `variation-none-${side}` }, t("No production sheets after the OK sheet")),
      h("h3", {}, t("Sheets outside the tolerance")),
      outsideTable(s, lang),
      h("h3", {}, t("Print figures"), Number(print.sheet) > 0 ? ` · ${t("Sheet")} ${print.sheet}` : ""),
      ...(Number(print.sheet) > 0 ? printFigureTables(printTables(print, r.tolerances || {}), lang, side) : [h("p", { class: "print-note" }, t("No sheet"))]));
    const series = trendSeries(s, r.tolerances || {});
    // The spot colours' own colours: the job's OK sheet where the page has it.
    const okSheet = job === CURRENT_JOB ? state.okSheet : state.archivedJob && state.archivedJob.id === job ? state.archivedJob.okSheet : null;
    if (series.some((x) => x.points.length)) {
      const label = `${name}: ${t("ΔE00 against the OK sheet per production sheet")}`;
      const d = distribution(s);
      section.append(
        h("figure", { class: "report-figure", "data-testid": `report-trend-${side}` },
          trendSvg(series, { lang, label, tolerance: t("ΔE00 tolerance"), sheet: t("Sheet"), okSheet }), h("figcaption", {}, label)));
      if (d.bins) section.append(h("figure", { class: "report-figure", "data-testid": `report-distribution-${side}` },
          distributionSvg(d, { lang, label: `${name}: ${t("Production ΔE00 distribution")}`, sheets: t("Sheets"), okSheet }),
          h("figcaption", {}, `${name}: ${t("Production ΔE00 distribution")}`)));
    }
    return section;
  }

  function render() {
    const t0 = performance.now();
    clear(page);
    const r = answer && answer.report;
    const problem = answer ? answer.error || reportProblem(r) : "";
    if (!answer || problem || !r) {
      page.append(header(""), answer
        ? h("p", { class: "error-note", role: "alert", "data-testid": "report-error" }, `${t("The report could not be made")}: ${problem}`)
        : h("p", { class: "empty-note", "data-testid": "report-loading" }, t("Loading…")));
      return;
    }
    const lang = languageOf(state.config);
    const line = verdictLine(r, lang);
    page.append(h("div", {},
      header(String(r.name || "")),
      h("p", { class: `report-verdict job-${line.verdict}`, "data-testid": "report-verdict", "data-verdict": line.verdict }, line.text),
      h("section", { class: "report-head", "aria-label": t("Job") }, factsBlock(r, lang)),
      list(r.sides).map((s) => sideSection(s, r, lang)),
      list(r.sides).length ? null : h("p", { class: "print-note" }, t("no sheets measured"))));
    performance.measure("qx-render-report", { start: t0 });
  }

  const unsubscribe = store.subscribe((changed) => {
    if (changed === "jobReport" ? take() : changed === "texts" || changed === "config") render();
  });
  render();
  bridge.call(Op.LoadJobReport, job);
  return unsubscribe;
}
