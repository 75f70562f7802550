// The operator's actions in the bar and console: the buttons that open the settings, targets and
// key status, the links to the patches, the trend, the jobs and the job's colour report, and the
// "More" menu (report, closed loop, keyboard, the job's load, archive and linearization, the
// views, the support package, the configuration's program buttons).
import { h, setText, clear, button, downloadFrom } from "../dom.js";
import { t, T } from "../texts.js";
import { member } from "../measure.js";
import { Op } from "../protocol.js";
import { supportPackageUrl } from "../bridge.js";
import { JOBS_ROUTE, CURRENT_JOB, jobHash } from "../jobs-model.js";

/** @type {[label: string, op: import("../protocol.js").OpName, route: string][]} */
const ACTIONS = [
  [T("Settings"), Op.OpenSettings, "qxcockpit/settings"],
  [T("Targets"), Op.OpenTargets, "qxcockpit/density"],
  [T("Key status"), Op.OpenKeyStatus, "qxcockpit/keys"],
];
// The measurement's patches, the job's trend and the archived jobs: in the console a link in
// this window, from the bars a window of their own (OpenView: the desktop's secondary window).
const VIEWS = [
  [T("Patches front"), "qxcockpit/measurement/front"],
  [T("Patches back"), "qxcockpit/measurement/back"],
  [T("Trend"), "qxcockpit/trend"],
  [T("Jobs"), JOBS_ROUTE],
];

/** @param {import("./home.js").HomeContext} ctx */
export function homeActions({ state, bridge, windows, call, layout }) {
  const actions = h("div", { class: "actions" });
  const views = h("nav", { class: "views" });
  const menu = h("div", { class: "menu", "data-testid": "menu", hidden: true });
  const menuButton = button("", () => {
    menu.hidden = !menu.hidden;
    menuButton.setAttribute("aria-expanded", String(!menu.hidden));
    if (!menu.hidden) renderMenu();
  }, { class: "action more", "data-testid": "more", "aria-expanded": "false" });

  const openView = (/** @type {string} */ route) => {
    if (layout() === "console") {
      location.hash = `#/${route}`;
      return;
    }
    call(Op.OpenView, route);
    windows?.open(route);
  };

  function renderMenu() {
    clear(menu);
    const status = state.status;
    /** @type {(label: string, fn: () => void) => HTMLButtonElement} */
    const item = (label, fn) => button(t(label), () => {
      menu.hidden = true;
      menuButton.setAttribute("aria-expanded", "false");
      fn();
    }, { class: "menu-item" });
    menu.append(
      item(T("Report"), () => call(Op.OpenReportJob, { name: String(member(status, "name") ?? "") })),
      item(T("Closed loop"), () => call(Op.OpenLoop)),
      item(T("Keyboard"), () => call(Op.ShowOSK)),
      item(T("Load job"), () => call(Op.LoadJob)),
      item(T("Archive job"), () => call(Op.SaveJob)),
      item(T("Linearize job"), () => call(Op.LinearizeJob)),
      ...VIEWS.map(([label, route]) => item(label, () => openView(route))),
      item(T("Export support package"), exportSupportPackage),
    );
    const buttons = member(state.config, "buttons");
    if (Array.isArray(buttons)) {
      for (const b of buttons) {
        if (!b || typeof b !== "object") continue;
        const name = String(member(b, "name") ?? "");
        menu.append(button(name, () => {
          menu.hidden = true;
          call(Op.OpenOtherApp, b);
        }, { class: "menu-item program" }));
      }
    }
  }

  // The desktop asks where to save it; served by the headless bridge the browser downloads it.
  function exportSupportPackage() {
    if (bridge.mode !== "socket") {
      call(Op.PackageForDebugging);
      return;
    }
    downloadFrom(supportPackageUrl(location));
  }

  return {
    actions,
    views,
    menu,

    renderTexts() {
      clear(actions);
      for (const [label, op, route] of ACTIONS) {
        actions.append(button(t(label), () => {
          call(op);
          windows?.open(route);
        }, { class: "action", "data-testid": `action-${op}` }));
      }
      actions.append(menuButton);
      setText(menuButton, t("More"));
      clear(views);
      for (const [label, route] of VIEWS) {
        views.append(h("a", { class: "view-link", href: `#/${route}`, "data-testid": `view-${route.split("/").slice(1).join("-")}` }, t(label)));
      }
      // The colour report of the job on press, beside the jobs (not in the menu, whose "Report"
      // opens the report program; OpenView has no window for it).
      views.append(h("a", { class: "view-link", href: jobHash(CURRENT_JOB, "report"), "data-testid": "view-report" }, t("Colour report")));
    },

    // An open menu shows the texts of the new language.
    renderMenu() {
      if (!menu.hidden) renderMenu();
    },
  };
}
