// The per-ink figures of a side (figures.js): a compact list for the bars (colour, verdict
// symbol, largest ΔE00) and the console's table (density, target, difference, ΔE00 mean and
// largest, verdict in words).
import { h } from "../dom.js";
import { t, inkLabel } from "../texts.js";
import { VERDICTS, DENSITY_VERDICT } from "../figures.js";
import { deviationClass } from "../measure.js";
import { fmt } from "../format.js";
import { inkReason } from "./verdict-text.js";

/** @typedef {import("../figures.js").SideFigures} SideFigures */

const swatch = (/** @type {import("../measure.js").RGB} */ rgb) => {
  const el = h("span", { class: "ink-swatch", "aria-hidden": "true" });
  el.style.background = `rgb(${rgb.join(",")})`;
  return el;
};

/**
 * @param {SideFigures} model
 * @param {string} lang
 * @param {import("../store.js").Side} side
 * @returns {HTMLUListElement}
 */
export function inkList(model, lang, side) {
  const list = h("ul", { class: "ink-list" });
  for (const ink of model.inks) {
    const f = ink.figures;
    const v = VERDICTS[f.verdict];
    const label = `${inkLabel(ink.name)}: ${inkReason(f, lang)}, ${t("largest ΔE00")} ${fmt(f.deMax, 1, lang)}`;
    // The ink's colour is the item's left edge: two inks fit side by side in the 110 px bar.
    const li = h("li", {
      class: `ink verdict-${f.verdict}`, title: label, "aria-label": label,
      "data-testid": `ink-${side}-${ink.name}`, "data-verdict": f.verdict,
    }, h("span", { class: "verdict-symbol" }, v.symbol), h("span", { class: "de-max" }, fmt(f.deMax, 1, lang)));
    li.style.borderLeftColor = `rgb(${ink.rgb.join(",")})`;
    list.append(li);
  }
  return list;
}

/**
 * @param {SideFigures} model
 * @param {string} lang
 * @param {import("../store.js").Side} side
 * @returns {HTMLTableElement}
 */
export function inkTable(model, lang, side) {
  const head = [t("Ink"), t("Density"), t("Target"), t("Difference"), t("Keys out"), t("ΔE00 mean"), t("ΔE00 largest"), t("Verdict")];
  const table = h("table", { class: "ink-table", "data-testid": `ink-table-${side}` },
    h("thead", {}, h("tr", {}, head.map((c) => h("th", { scope: "col" }, c)))));
  const body = h("tbody");
  for (const ink of model.inks) {
    const f = ink.figures;
    const v = VERDICTS[f.verdict];
    body.append(h("tr", { class: `verdict-${f.verdict}`, "data-testid": `ink-${side}-${ink.name}`, "data-verdict": f.verdict },
      h("th", { scope: "row", title: inkLabel(ink.name) }, swatch(ink.rgb), inkLabel(ink.name)),
      h("td", { class: "num density" }, fmt(f.density, 2, lang)),
      h("td", { class: "num target" }, fmt(f.target, 2, lang)),
      // The mean difference in its own colour: one key off does not make the mean red.
      h("td", { class: `num diff d-${DENSITY_VERDICT[deviationClass(f.diff, model.tolerances)]}` }, fmt(f.diff, 2, lang, true)),
      h("td", { class: `num keys-out d-${f.densityVerdict}` }, String(f.keysOut)),
      h("td", { class: "num de-mean" }, fmt(f.deMean, 1, lang)),
      h("td", { class: `num de-max d-${f.deVerdict}`, title: `${t("tolerance")} ${fmt(f.deTolerance, 1, lang)}` }, fmt(f.deMax, 1, lang)),
      h("td", { class: "verdict" }, h("span", { class: "verdict-symbol" }, v.symbol), ` ${inkReason(f, lang)}`)));
  }
  table.append(body);
  return table;
}
