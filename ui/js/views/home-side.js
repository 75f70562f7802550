// One side (front or back) of the bar and console: title, sheet, verdict and the console's
// link to its patches; the status lamp; the units with unknown inks; the per-ink figures; the
// per-key chart and its scale; the transfer button (front = upper, back = lower).
import { h, setText, clear, button } from "../dom.js";
import { t } from "../texts.js";
import { member, deviationClass, okSheetSide, RANGE } from "../measure.js";
import { sideFigures, VERDICTS } from "../figures.js";
import { fmt, languageOf } from "../format.js";
import { Op } from "../protocol.js";
import { inkList, inkTable } from "./ink-figures.js";
import { homeChart } from "./home-chart.js";
import { statusView } from "./home-status.js";

const FLASH_MS = 3000;
const TRANSFER_WAIT_MS = 30000;

/**
 * @param {import("../store.js").Side} side
 * @param {import("./home.js").HomeContext} ctx
 */
export function homeSide(side, ctx) {
  const { state, call, later, layout } = ctx;
  const which = side === "front" ? "upper" : "lower";
  const section = h("section", { class: `side ${side}`, "data-side": side });
  const title = h("h2", { class: "side-title" });
  const sheet = h("div", { class: "side-sheet", "data-testid": `sheet-${side}` });
  const lamp = h("span", { class: "lamp", "aria-hidden": "true" });
  const status = h("span", { class: "status-text", "data-testid": `status-${side}` });
  const problems = h("div", { class: "problems", "data-testid": `problems-${side}`, hidden: true });
  const verdict = h("span", { class: "side-verdict", "data-testid": `verdict-${side}` });
  // A region that may scroll is reachable by keyboard, and says what it holds.
  const inks = h("div", { class: "inks", "data-testid": `inks-${side}`, tabindex: "0", role: "region" });
  const chart = homeChart(side, ctx);
  const scale = h("div", { class: "chart-scale", "data-testid": `scale-${side}` });
  const links = h("div", { class: "side-links" });
  const transferLabel = h("span", { class: "transfer-label" }); // its own box: at most two lines
  const transfer = button(transferLabel, () => {
    transfer.classList.remove("done");
    transfer.classList.add("sent");
    later(which, TRANSFER_WAIT_MS, () => transfer.classList.remove("sent"));
    call(which === "upper" ? Op.TransferUpper : Op.TransferLower);
  }, { class: `transfer ${which}`, "data-testid": `transfer-${which}` });
  section.append(
    h("div", { class: "side-head" }, title, sheet, verdict, links),
    h("div", { class: "side-status" }, lamp, status),
    problems,
    inks,
    chart.box,
    scale,
    transfer,
  );

  return {
    section,

    renderStatus() {
      setText(title, side === "front" ? t("Front") : t("Back"));
      inks.setAttribute("aria-label", `${title.textContent}: ${t("Inks")}`);
      const v = statusView(state.sideStatus[side]);
      lamp.className = `lamp ${v.lamp}`;
      section.dataset.lamp = v.lamp;
      setText(status, v.raw ? v.text : t(v.text));
    },

    renderProblems() {
      const units = state.problemUnits[okSheetSide(state.press, side)];
      problems.hidden = units.length === 0;
      const text = units.length ? `${t("Unknown inks on unit")} ${units.join(", ")}` : "";
      setText(problems, text);
      problems.title = text; // cut short in the horizontal bar
    },

    renderMeasurement() {
      const lang = languageOf(state.config);
      const m = sideFigures(state, side);
      setText(sheet, m.number ? `${t("Sheet")} ${m.number}` : "");
      section.dataset.worst = deviationClass(m.worst, m.tolerances);
      section.dataset.verdict = m.verdict;
      const v = VERDICTS[m.verdict];
      setText(verdict, m.inks.length ? `${v.symbol} ${t(v.text)}` : "");
      verdict.className = `side-verdict verdict-${m.verdict}`;
      clear(inks);
      inks.append(layout() === "console" ? inkTable(m, lang, side) : inkList(m, lang, side));
      setText(scale, m.inks.length
        ? `${t("Bars: density difference per key")}, ${t("full lane")} ±${fmt(RANGE, 2, lang)} D, ${t("band")} ±${fmt(m.tolerances.density, 2, lang)} D`
        : "");
      chart.show(m);
    },

    // The console links to the side's patches in this window; the bars have the menu for it.
    renderLinks() {
      clear(links);
      if (layout() === "console") {
        links.append(h("a", { class: "view-link", href: `#/qxcockpit/measurement/${side}` }, t("Patches")));
      }
    },

    renderTransferLabel() {
      // The configuration may name the buttons after the press's sides.
      const label = member(state.config, which === "upper" ? "transfer_upper_text" : "transfer_lower_text");
      setText(transferLabel, label ? label : which === "upper" ? t("Transfer upper") : t("Transfer lower"));
      transfer.title = transferLabel.textContent ?? ""; // a long label is cut short
    },

    // New data for this side.
    flash() {
      section.classList.remove("flash");
      void section.offsetWidth; // restart the animation
      section.classList.add("flash");
      later(`flash-${side}`, FLASH_MS, () => section.classList.remove("flash"));
    },

    // The closed-loop program took the transfer.
    transferDone() {
      transfer.classList.remove("sent");
      transfer.classList.add("done");
      later(which, FLASH_MS, () => transfer.classList.remove("done"));
    },
  };
}
