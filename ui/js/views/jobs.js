// The archived jobs (route qxcockpit/jobs), newest first: per job its dates, sheets, OK sheets,
// verdict and largest ΔE00 per side, how it stands and a link to its colour report; filtered by
// name and day. The jobs the latest retention pass removed are listed above. Asks the cockpit
// for the list on opening. Shown for a press of the shop overview, its links stay among that
// press's routes and it waits for that press's list.
// A thousand jobs and more: the rows are a grid of fixed columns (no table layout measuring
// every cell), laid out only when scrolled near (content-visibility), built once per list and
// reused by the filter.
import { h, clear, setText } from "../dom.js";
import { t, T } from "../texts.js";
import { fmt, fmtTime, languageOf } from "../format.js";
import { VERDICTS } from "../figures.js";
import { jobRows, filterJobs, routesOf, CURRENT_JOB } from "../jobs-model.js";
import { Op } from "../protocol.js";
import { verdictLabel } from "./verdict-text.js";

/** @typedef {import("../jobs-model.js").JobRow} JobRow */
/** @typedef {import("../jobs-model.js").JobState} JobState */
/** @typedef {import("../figures.js").Verdict} Verdict */

const HEADS = [T("Job"), T("Started"), T("Ended"), T("Sheets front / back"), T("OK sheet front / back"), T("Front"), T("Back"), T("State"), T("Report")];
/** @type {Record<JobState, string>} */
const STATES = { current: T("Current job"), ended: T("Ended"), removed: T("Removed"), missing: T("Archive deleted") };

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext} context
 * @returns {() => void} takes the view down
 */
export function mountJobs(root, { store, bridge, press = "" }) {
  const state = store.state;
  const routes = routesOf(press);
  // The list in the store may be another press's: a press's view waits for its own answer.
  /** @type {import("../store.js").JobsList | null} */
  let list = press ? null : state.jobs;
  const filter = { text: "", day: "" };
  /** @type {JobRow[]} */
  let rows = [];
  /** @type {Map<JobRow, HTMLElement>} the rows built for the list shown */
  let built = new Map();
  const page = h("div", { class: "page report jobs" });
  const title = h("h1");
  const back = h("a", { class: "view-link", href: routes.home });
  const note = h("div", { "data-testid": "jobs-note" });
  const removed = h("section", { class: "removed-jobs", "data-testid": "removed-jobs", hidden: true });
  const search = h("input", { type: "search", id: "jobs-search", "data-testid": "jobs-search", autocomplete: "off" });
  const day = h("input", { type: "date", id: "jobs-day", "data-testid": "jobs-day" });
  const searchLabel = h("span");
  const dayLabel = h("span");
  const shown = h("span", { class: "count", "data-testid": "jobs-count" });
  const headRow = h("div", { class: "job-row head", role: "row" });
  const body = h("div", { "data-testid": "jobs-rows", role: "rowgroup" });
  page.append(
    h("header", { class: "view-head" }, h("div", { class: "view-title" }, title), h("nav", { class: "view-nav no-print" }, back)),
    note,
    removed,
    h("div", { class: "filters no-print" },
      h("label", { class: "field" }, searchLabel, search),
      h("label", { class: "field" }, dayLabel, day),
      shown),
    h("div", { class: "table-wrap" }, h("div", { class: "jobs-table", role: "table", "data-testid": "jobs-table" }, h("div", { role: "rowgroup" }, headRow), body)));
  clear(root);
  root.append(page);

  // A row opens its job wherever it is clicked, not only on the name's link.
  body.addEventListener("click", (e) => {
    const target = /** @type {Element} */ (e.target);
    const el = /** @type {HTMLElement | null} */ (target.closest("[data-href]"));
    if (el && !target.closest("a")) location.hash = /** @type {string} */ (el.dataset.href);
  });
  search.addEventListener("input", () => {
    filter.text = search.value;
    renderRows();
  });
  day.addEventListener("input", () => {
    filter.day = day.value;
    renderRows();
  });

  function renderTexts() {
    setText(title, t("Jobs"));
    setText(back, t("Console"));
    setText(searchLabel, t("Search name or date"));
    setText(dayLabel, t("Ran on"));
    search.placeholder = t("Name or yyyy-mm-dd");
    headRow.replaceChildren(...HEADS.map((label) => h("span", { role: "columnheader" }, t(label))));
  }

  function renderList() {
    clear(note);
    if (!list) note.append(h("p", { class: "empty-note", "data-testid": "jobs-loading" }, t("Loading…")));
    else if (list.error) note.append(h("p", { class: "error-note", role: "alert" }, `${t("The jobs could not be read")}: ${list.error}`));
    rows = list ? jobRows(list.jobs, list.current, new Date()) : [];
    built = new Map();
    const lang = languageOf(state.config);
    const gone = list ? list.removed : [];
    removed.hidden = gone.length === 0;
    clear(removed);
    if (gone.length) {
      removed.append(h("h2", {}, t("Removed by the latest clean-up")),
        h("ul", {}, gone.map((r) => h("li", {}, [r.name || r.id, fmtTime(r.at, lang), r.reason].filter(Boolean).join(" · ")))));
    }
    renderRows();
  }

  // The rows go in as one fragment: one layout for the whole list.
  function renderRows() {
    const t0 = performance.now();
    const lang = languageOf(state.config);
    const words = {
      /** @type {Record<Verdict, string>} */
      verdict: { within: "", close: "", adjust: "", out: "", none: "" },
      /** @type {Record<JobState, string>} */
      state: { current: "", ended: "", removed: "", missing: "" },
      running: t("Running"),
      largest: t("largest ΔE00"),
      deltaE: t("ΔE00"),
      report: t("Report"),
      current: list ? list.current : "",
    };
    for (const k of /** @type {Verdict[]} */ (Object.keys(VERDICTS))) words.verdict[k] = verdictLabel(k);
    for (const [k, label] of /** @type {[JobState, string][]} */ (Object.entries(STATES))) words.state[k] = t(label);
    const shownRows = filterJobs(rows, filter);
    const fragment = document.createDocumentFragment();
    for (const r of shownRows) {
      let el = built.get(r);
      if (!el) {
        el = row(r, lang, words);
        built.set(r, el);
      }
      fragment.append(el);
    }
    body.replaceChildren(fragment);
    setText(shown, `${shownRows.length} / ${rows.length} ${t("jobs listed")}`);
    if (list && !rows.length) body.append(h("p", { class: "empty-note" }, t("No archived jobs yet.")));
    performance.measure("qx-render-jobs", { start: t0 });
  }

  /**
   * @param {JobRow} r
   * @param {string} lang
   * @param {{verdict: Record<Verdict, string>, state: Record<JobState, string>, running: string, largest: string, deltaE: string, report: string, current: string}} words
   */
  function row(r, lang, words) {
    // A removed job's archive, and one deleted by hand, is gone: nothing to open.
    const opens = r.state === "current" || r.state === "ended";
    const href = routes.job(r.id);
    const pair = (/** @type {Record<string, number>} */ v) => `${v.front || "–"} / ${v.back || "–"}`;
    const side = (/** @type {"front" | "back"} */ s) => h("span", { role: "cell", class: `verdict-${r.verdict[s]}`, title: `${words.largest} ${fmt(r.deMax[s], 1, lang)}` },
      h("span", { class: "verdict-word" }, words.verdict[r.verdict[s]]), " · ", h("span", { class: "de-max" }, `${words.deltaE} ${fmt(r.deMax[s], 1, lang)}`));
    const stateText = r.state === "removed"
      ? [words.state.removed, fmtTime(r.removed.at, lang), r.removed.reason].filter(Boolean).join(" · ")
      : words.state[r.state];
    return h("div", { class: `job-row ${r.state}`, role: "row", "data-id": r.id, "data-href": opens ? href : null },
      h("span", { role: "rowheader", class: "jobs-name" }, opens ? h("a", { href }, r.name || r.id) : r.name || r.id),
      h("span", { role: "cell" }, fmtTime(r.started, lang)),
      h("span", { role: "cell" }, r.ended ? fmtTime(r.ended, lang) : r.state === "current" ? words.running : "–"),
      h("span", { role: "cell", class: "num" }, pair(r.sheets)),
      h("span", { role: "cell", class: "num" }, pair(r.okSheet)),
      side("front"),
      side("back"),
      h("span", { role: "cell", class: "job-state" }, stateText),
      // The job on press reports on what is printed now, not on its archive's last copy.
      h("span", { role: "cell" }, opens ? h("a", { class: "report-link", href: routes.job(r.id === words.current ? CURRENT_JOB : r.id, "report"), "data-testid": "report-link" }, words.report) : null));
  }

  const unsubscribe = store.subscribe((changed) => {
    if (changed === "jobs") list = state.jobs;
    if (changed === "jobs" || changed === "config") renderList();
    if (changed === "texts") {
      renderTexts();
      renderList();
    }
  });
  renderTexts();
  renderList();
  bridge.call(Op.LoadJobs);
  return unsubscribe;
}
