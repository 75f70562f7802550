// The head of the measurement, trend and archived job views: title, job, what is shown, the way
// back (to the console, or for an archived job to its figures and the jobs list; for a press of
// the shop overview among that press's routes) and printing (the print style sheet leaves the
// controls out).
import { h, button } from "../dom.js";
import { t } from "../texts.js";
import { member } from "../measure.js";
import { routesOf } from "../jobs-model.js";

/**
 * @param {string} title
 * @param {import("../store.js").State} state
 * @param {string} detail what is shown, after the job
 * @param {string} [job] an archived job's id: its views instead of the live job's
 * @param {string} [press] the press of the shop overview whose job it is, "" for the cockpit's
 * @returns {HTMLElement}
 */
export function viewHeader(title, state, detail, job = "", press = "") {
  const name = member(state.status, "name") || member(state.press, "currentjob_name") || "";
  const r = routesOf(press);
  const links = job
    ? [[t("Jobs"), r.jobs], [t("Job"), r.job(job)], [t("Trend"), r.job(job, "trend")], [t("Report"), r.job(job, "report")],
      [t("Patches front"), r.job(job, "measurement/front")], [t("Patches back"), r.job(job, "measurement/back")]]
    : [[t("Console"), "#/qxcockpit/home"], [t("Trend"), "#/qxcockpit/trend"],
      [t("Patches front"), "#/qxcockpit/measurement/front"], [t("Patches back"), "#/qxcockpit/measurement/back"]];
  return h("header", { class: "view-head" },
    h("div", { class: "view-title" },
      h("h1", {}, title),
      h("div", { class: "view-job", "data-testid": "view-job" }, [name || t("No job"), detail].filter(Boolean).join(" · "))),
    h("nav", { class: "view-nav no-print" },
      links.map(([label, href]) => h("a", { class: "view-link", href }, label)),
      button(t("Print"), () => globalThis.print(), { "data-testid": "print" })));
}
