// The head of the measurement and trend views: title, job, what is shown, the way back to the
// console and printing (the print style sheet leaves the controls out).
import { h, button } from "../dom.js";
import { t } from "../texts.js";
import { member } from "../measure.js";

/**
 * @param {string} title
 * @param {import("../store.js").State} state
 * @param {string} detail what is shown, after the job
 * @returns {HTMLElement}
 */
export function viewHeader(title, state, detail) {
  const job = member(state.status, "name") || member(state.press, "currentjob_name") || "";
  return h("header", { class: "view-head" },
    h("div", { class: "view-title" },
      h("h1", {}, title),
      h("div", { class: "view-job", "data-testid": "view-job" }, [job || t("No job"), detail].filter(Boolean).join(" · "))),
    h("nav", { class: "view-nav no-print" },
      h("a", { class: "view-link", href: "#/qxcockpit/home" }, t("Console")),
      h("a", { class: "view-link", href: "#/qxcockpit/trend" }, t("Trend")),
      h("a", { class: "view-link", href: "#/qxcockpit/measurement/front" }, t("Patches front")),
      h("a", { class: "view-link", href: "#/qxcockpit/measurement/back" }, t("Patches back")),
      button(t("Print"), () => globalThis.print(), { "data-testid": "print" })));
}
