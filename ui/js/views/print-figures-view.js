// A side's print figures in the console (print-figures.js): per ink and tint the tone value
// increase against the characteristic's aim, the grey balance and the paper white, each with
// its deviation and verdict as a symbol and a word; one plain line for what was not measured
// (one for all three when none was).
// A block that folds (the operator may want the chart's room); its state outlives the renders.
import { h, clear } from "../dom.js";
import { t, sideLabel } from "../texts.js";
import { VERDICTS } from "../figures.js";
import { fmt, languageOf } from "../format.js";
import { printFigures, verdictOf } from "../print-figures.js";
import { member } from "../measure.js";

/** @typedef {import("../store.js").Side} Side */
/** @typedef {import("../figures.js").Verdict} Verdict */
/** @typedef {import("../print-figures.js").PrintFigures} PrintFigures */

/**
 * @param {Verdict} verdict
 * @returns {HTMLTableCellElement}
 */
export function verdictCell(verdict) {
  const v = VERDICTS[verdict];
  return h("td", { class: "verdict" }, h("span", { class: "verdict-symbol" }, v.symbol), ` ${t(v.text)}`);
}

// A table that may scroll sideways: reached by keyboard and named by what it holds.
/**
 * @param {string} testid
 * @param {string} name
 * @param {string[]} head
 * @param {HTMLTableRowElement[]} rows
 * @returns {HTMLDivElement}
 */
export function figureTable(testid, name, head, rows) {
  return h("div", { class: "table-wrap", tabindex: "0", role: "region", "aria-label": name }, h("table", { class: "print-table", "data-testid": testid },
    h("thead", {}, h("tr", {}, head.map((c) => h("th", { scope: "col" }, c)))),
    h("tbody", {}, rows)));
}

const note = (/** @type {string} */ testid, /** @type {string} */ text) => h("p", { class: "print-note", "data-testid": testid }, text);

// The three tables (or their lines), also for the job's colour report.
/**
 * @param {PrintFigures} m
 * @param {string} lang
 * @param {Side} side
 * @returns {HTMLElement[]}
 */
export function printFigureTables(m, lang, side) {
  const tol = m.aims.tolerance;
  const f1 = (/** @type {number | null} */ v) => fmt(v, 1, lang);
  const d1 = (/** @type {number | null} */ v) => fmt(v, 1, lang, true);
  const out = [];
  // Nothing of the three: one line, so that the console keeps its height.
  if (!m.inks.length && !m.grey.length && !m.paper) return [note(`print-none-${side}`, t("No tint, grey or paper patches in this measurement"))];

  if (m.inks.length) {
    const rows = m.inks.flatMap((ink) => ink.solid === null
      ? [h("tr", { class: "verdict-none", "data-testid": `tvi-${side}-${ink.name}` },
        h("th", { scope: "row", title: ink.name }, ink.name),
        h("td", { colspan: "5" }, t("No solid of this ink: no TVI")))]
      : ink.tints.map((x) => h("tr", { class: `verdict-${x.verdict}`, "data-testid": `tvi-${side}-${ink.name}-${x.tint}`, "data-verdict": x.verdict },
        h("th", { scope: "row", title: ink.name }, ink.name),
        h("td", { class: "num" }, `${fmt(x.tint, 0, lang)} %`),
        h("td", { class: "num" }, f1(x.tvi)),
        h("td", { class: "num" }, f1(x.aim)),
        h("td", { class: `num d-${x.verdict}`, title: `${t("tolerance")} ±${f1(tol.tvi)}` }, d1(x.deviation)),
        verdictCell(x.verdict))));
    out.push(figureTable(`tvi-${side}`, `${sideLabel(side)}: ${t("Tone value increase")}`, [t("Ink"), t("Tint"), t("TVI"), t("Aim"), t("Difference"), t("Verdict")], rows));
  } else {
    out.push(note(`tvi-none-${side}`, t("No tint patches in this measurement")));
  }

  if (m.grey.length) {
    const rows = m.grey.map((g) => h("tr", { class: `verdict-${g.verdict}`, "data-testid": `grey-${side}-${g.tone}`, "data-verdict": g.verdict },
      h("th", { scope: "row" }, `${t("Grey")} ${fmt(g.tone, 0, lang)} %`),
      h("td", { class: "num" }, `${f1(g.a)} / ${f1(g.b)}`),
      h("td", { class: "num" }, `${f1(g.aimA)} / ${f1(g.aimB)}`),
      h("td", { class: "num" }, d1(g.da)),
      h("td", { class: "num" }, d1(g.db)),
      h("td", { class: `num d-${g.verdict}`, title: `${t("tolerance")} ${f1(tol.grey)}` }, f1(g.dCh)),
      verdictCell(g.verdict)));
    out.push(figureTable(`grey-${side}`, `${sideLabel(side)}: ${t("Grey balance")}`, [t("Grey balance"), "a* / b*", t("Aim"), "Δa*", "Δb*", "ΔCh", t("Verdict")], rows));
    if (m.greyPaper === "aim") out.push(note(`grey-paper-${side}`, t("No paper patches: the grey aims start from the characteristic's paper white")));
  } else {
    out.push(note(`grey-none-${side}`, t("No grey patches in this measurement")));
  }

  const p = m.paper;
  if (p) {
    const cell = (/** @type {number} */ d, /** @type {number} */ limit) => h("td", { class: `num d-${verdictOf(d, limit)}`, title: `${t("tolerance")} ±${f1(limit)}` }, d1(d));
    out.push(figureTable(`paper-${side}`, `${sideLabel(side)}: ${t("Paper white")}`, [t("Paper white"), "L* / a* / b*", t("Aim"), "ΔL*", "Δa*", "Δb*", t("Verdict")], [
      h("tr", { class: `verdict-${p.verdict}`, "data-testid": `paper-${side}-row`, "data-verdict": p.verdict },
        h("th", { scope: "row" }, t("Paper")),
        h("td", { class: "num" }, `${f1(p.lab.L)} / ${f1(p.lab.a)} / ${f1(p.lab.b)}`),
        h("td", { class: "num" }, `${f1(m.aims.paper.L)} / ${f1(m.aims.paper.a)} / ${f1(m.aims.paper.b)}`),
        cell(p.dL, tol.paper.L), cell(p.da, tol.paper.a), cell(p.db, tol.paper.b),
        verdictCell(p.verdict)),
    ]));
  } else {
    out.push(note(`paper-none-${side}`, t("No paper patches in this measurement")));
  }
  return out;
}

// The block of one side; show() fills it from the state (shown: the console), else hides it.
/**
 * @param {Side} side
 */
export function printFiguresView(side) {
  const title = h("span", { class: "print-title" });
  const verdict = h("span", { class: "print-verdict", "data-testid": `print-verdict-${side}` });
  const body = h("div", { class: "print-body" });
  const box = h("details", { class: "print-figures", "data-testid": `print-${side}`, open: true },
    h("summary", {}, title, verdict), body);
  return {
    box,
    /**
     * @param {import("../store.js").State} state
     * @param {boolean} shown
     */
    show(state, shown) {
      const patches = member(state.measurement[side], "Patches");
      box.hidden = !shown || !Array.isArray(patches) || patches.length === 0;
      if (box.hidden) return;
      const m = printFigures(state, side);
      const v = VERDICTS[m.verdict];
      title.textContent = `${t("Print figures")} · ${m.aims.id}`;
      const { label } = m.aims;
      title.title = t(label);
      verdict.textContent = m.verdict === "none" ? "" : `${v.symbol} ${t(v.text)}`;
      verdict.className = `print-verdict verdict-${m.verdict}`;
      clear(body);
      body.append(...printFigureTables(m, languageOf(state.config), side));
    },
  };
}
