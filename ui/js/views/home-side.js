// One side (front or back) of the bar and console: title, sheet, verdict with its reason and the
// console's link to its patches; the status lamp; the units with unknown inks; the keys to turn
// per ink; the per-ink figures; the per-key chart and its scale; the transfer button (front =
// upper, back = lower), which waits for the side's first scan.
import { h, setText, clear, button } from "../dom.js";
import { t, inkLabel, sideLabel } from "../texts.js";
import { member, deviationClass, okSheetSide, RANGE } from "../measure.js";
import { sideFigures, VERDICTS } from "../figures.js";
import { fmt, languageOf } from "../format.js";
import { Op } from "../protocol.js";
import { keyActions } from "../key-actions.js";
import { inkList, inkTable } from "./ink-figures.js";
import { sideReason, actionText, actionParts } from "./verdict-text.js";
import { homeChart } from "./home-chart.js";
import { statusView } from "./home-status.js";
import { printFiguresView } from "./print-figures-view.js";

const FLASH_MS = 3000;
const TRANSFER_WAIT_MS = 30000;
const BAR_ACTIONS = 3;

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
  const reason = h("div", { class: "verdict-reason", "data-testid": `reason-${side}` });
  const actions = h("ul", { class: "key-actions", "data-testid": `actions-${side}`, "aria-label": t("Adjust keys") });
  const empty = h("p", { class: "side-empty", "data-testid": `empty-${side}`, hidden: true });
  // A region that may scroll is reachable by keyboard, and says what it holds.
  const inks = h("div", { class: "inks", "data-testid": `inks-${side}`, tabindex: "0", role: "region" });
  const chart = homeChart(side, ctx);
  const scale = h("div", { class: "chart-scale", "data-testid": `scale-${side}` });
  const links = h("div", { class: "side-links" });
  const print = printFiguresView(side); // the console's tint, grey and paper figures
  const transferLabel = h("span", { class: "transfer-label" }); // its own box: at most two lines
  // The whole label (a long one is cut short), and why the button sends nothing before a scan.
  const titleTransfer = () => {
    const label = transferLabel.textContent ?? "";
    const refused = transfer.getAttribute("aria-disabled") === "true";
    transfer.title = refused ? `${label}: ${t("Nothing to transfer before this side's first scan")}` : label;
  };
  const transfer = button(transferLabel, () => {
    if (transfer.getAttribute("aria-disabled") === "true") return;
    transfer.classList.remove("done");
    transfer.classList.add("sent");
    later(which, TRANSFER_WAIT_MS, () => transfer.classList.remove("sent"));
    call(which === "upper" ? Op.TransferUpper : Op.TransferLower);
  }, { class: `transfer ${which}`, "data-testid": `transfer-${which}` });
  section.append(
    h("div", { class: "side-head" }, title, sheet, verdict, links),
    h("div", { class: "side-status" }, lamp, status),
    problems,
    empty,
    reason,
    actions,
    inks,
    chart.box,
    scale,
    transfer,
    print.box,
  );

  return {
    section,

    renderStatus() {
      setText(title, sideLabel(side));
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
      const measured = m.inks.length > 0;
      setText(sheet, m.number ? `${t("Sheet")} ${m.number}` : "");
      section.dataset.worst = deviationClass(m.worst, m.tolerances);
      section.dataset.verdict = m.verdict;
      section.classList.toggle("unmeasured", !measured);
      const v = VERDICTS[m.verdict];
      setText(verdict, measured ? `${v.symbol} ${t(v.text)}` : "");
      verdict.className = `side-verdict verdict-${m.verdict}`;
      const why = sideReason(m, lang);
      setText(reason, why);
      reason.title = why; // cut short in the bars
      reason.className = `verdict-reason verdict-${m.verdict}`;
      reason.hidden = why === "";
      // Before the side's first scan there is nothing to show and nothing to transfer.
      empty.hidden = measured;
      setText(empty, measured ? "" : side === "front" ? t("Waiting for the first scan of the front") : t("Waiting for the first scan of the back"));
      transfer.setAttribute("aria-disabled", String(!measured));
      titleTransfer();
      clear(actions);
      // The console lists every ink's runs on a line of its own; the bars have room for a few
      // runs, the largest first, the rest counted. Every run in words in the tip.
      const all = keyActions(m, m.tolerances);
      /** @param {import("../key-actions.js").KeyAction} a */
      const run = (a) => {
        const { keys, amount } = actionParts(a, lang);
        return h("span", { class: "run" }, h("span", { class: "keys" }, keys), " ", h("span", { class: "amount" }, amount));
      };
      if (layout() === "console") {
        for (const name of [...new Set(all.map((a) => a.ink))]) {
          const runs = all.filter((a) => a.ink === name);
          const li = h("li", { class: "key-action", "aria-label": runs.map((a) => actionText(a, lang)).join("; ") },
            h("span", { class: "ink-name" }, inkLabel(name)), runs.map(run));
          li.style.borderLeftColor = `rgb(${runs[0].rgb.join(",")})`;
          actions.append(li);
        }
      } else {
        const shown = [...all].sort((a, b) => Math.abs(b.amount) - Math.abs(a.amount)).slice(0, BAR_ACTIONS);
        for (const a of shown) {
          const li = h("li", { class: "key-action", "aria-label": actionText(a, lang) }, run(a));
          li.style.borderLeftColor = `rgb(${a.rgb.join(",")})`;
          actions.append(li);
        }
        if (shown.length < all.length) actions.append(h("li", { class: "key-action more", "aria-hidden": "true" }, `+${all.length - shown.length}`));
      }
      actions.hidden = all.length === 0;
      actions.title = all.map((a) => actionText(a, lang)).join("\n");
      clear(inks);
      if (measured) inks.append(layout() === "console" ? inkTable(m, lang, side) : inkList(m, lang, side));
      setText(scale, m.inks.length
        ? `${t("Bars: density difference per key")}, ${t("full lane")} ±${fmt(RANGE, 2, lang)} D, ${t("band")} ±${fmt(m.tolerances.density, 2, lang)} D`
        : "");
      chart.show(m);
      print.show(state, layout() === "console");
      return m;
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
      titleTransfer();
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
