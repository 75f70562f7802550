// The cockpit bar: per side the status lamp, the latest measurement and the transfer button;
// job, sheet counter, loop attention, problem units, scan start and the action buttons.
import { h, setText, clear, button } from "../dom.js";
import { t, T } from "../texts.js";
import { sideModel, member, deviationClass, okSheetSide } from "../measure.js";
import { drawChart } from "../chart.js";

const FLASH_MS = 3000;
const SCAN_NOTICE_MS = 60000;
const TRANSFER_WAIT_MS = 30000;

// Status texts the cockpit sends per side -> lamp and operator text.
export function statusView(code) {
  const c = typeof code === "string" ? code : "";
  if (c === "") return { lamp: "idle", text: T("Waiting for scan") };
  if (c === "Pending") return { lamp: "pending", text: T("Processing scan") };
  if (c.startsWith("KeysNotUpdated")) return { lamp: "bad", text: T("Keys not updated") };
  if (c.startsWith("KeysUpdated")) return { lamp: "ok", text: T("Keys updated") };
  if (c.startsWith("ValidScanData")) return { lamp: "valid", text: T("Scan accepted") };
  if (c === "Archive_OK") return { lamp: "ok", text: T("Archived") };
  if (c === "Archive_NOTOK") return { lamp: "bad", text: T("Archive failed") };
  if (c === "Linearize_OK") return { lamp: "ok", text: T("Linearized") };
  if (c === "Linearize_NOTOK") return { lamp: "bad", text: T("Linearization failed") };
  return { lamp: "idle", text: c, raw: true };
}

export function orientationOf(config) {
  const o = member(config, "orientation");
  if (o === "horizontal" || o === "vertical") return o;
  return globalThis.innerWidth > globalThis.innerHeight ? "horizontal" : "vertical";
}

export function mountHome(root, { store, bridge, windows }) {
  const state = store.state;
  const call = (name, p1, p2) => bridge.call(name, p1, p2);
  const timers = {};
  const later = (name, ms, fn) => {
    clearTimeout(timers[name]);
    timers[name] = setTimeout(fn, ms);
  };

  const job = h("div", { class: "job-name", "data-testid": "job-name" });
  const counter = h("div", { class: "sheet-counter", "data-testid": "sheet-counter" });
  const scan = h("div", { class: "notice scan", "data-testid": "scan-started", hidden: true });
  const attention = button("", () => call("OpenLoop"), {
    class: "notice attention",
    "data-testid": "loop-attention",
    hidden: true,
  });
  const jobStatus = h("div", { class: "job-status", "data-testid": "job-status" });

  const sides = {};
  for (const side of ["front", "back"]) {
    const which = side === "front" ? "upper" : "lower";
    const el = {
      section: h("section", { class: `side ${side}`, "data-side": side }),
      title: h("div", { class: "side-title" }),
      sheet: h("div", { class: "side-sheet", "data-testid": `sheet-${side}` }),
      lamp: h("span", { class: "lamp", "aria-hidden": "true" }),
      status: h("span", { class: "status-text", "data-testid": `status-${side}` }),
      problems: h("div", { class: "problems", "data-testid": `problems-${side}`, hidden: true }),
      canvas: h("canvas", { class: "chart", "data-testid": `chart-${side}` }),
      transfer: button("", () => {
        el.transfer.classList.remove("done");
        el.transfer.classList.add("sent");
        later(which, TRANSFER_WAIT_MS, () => el.transfer.classList.remove("sent"));
        call(which === "upper" ? "TransferUpper" : "TransferLower");
      }, { class: `transfer ${which}`, "data-testid": `transfer-${which}` }),
      model: null,
    };
    el.section.append(
      h("div", { class: "side-head" }, el.title, el.sheet),
      h("div", { class: "side-status" }, el.lamp, el.status),
      el.problems,
      el.canvas,
      el.transfer,
    );
    sides[side] = el;
  }

  const menu = h("div", { class: "menu", "data-testid": "menu", hidden: true });
  const menuButton = button("", () => {
    menu.hidden = !menu.hidden;
    menuButton.setAttribute("aria-expanded", String(!menu.hidden));
    if (!menu.hidden) renderMenu();
  }, { class: "action more", "data-testid": "more", "aria-expanded": "false" });

  const actions = h("nav", { class: "actions" });
  const actionDefs = [
    [T("Settings"), "OpenSettings", "qxcockpit/settings"],
    [T("Targets"), "OpenTargets", "qxcockpit/density"],
    [T("Key status"), "OpenKeyStatus", "qxcockpit/keys"],
  ];

  const app = h("div", { class: "home" },
    h("header", { class: "job" }, job, counter),
    scan,
    attention,
    sides.front.section,
    sides.back.section,
    jobStatus,
    actions,
    menu,
  );
  clear(root);
  root.append(app);

  function renderMenu() {
    clear(menu);
    const status = state.status;
    const item = (label, fn) => button(t(label), () => {
      menu.hidden = true;
      menuButton.setAttribute("aria-expanded", "false");
      fn();
    }, { class: "menu-item" });
    menu.append(
      item(T("Report"), () => call("OpenReportJob", { name: String(member(status, "name") ?? "") })),
      item(T("Closed loop"), () => call("OpenLoop")),
      item(T("Keyboard"), () => call("ShowOSK")),
      item(T("Load job"), () => call("LoadJob")),
      item(T("Archive job"), () => call("SaveJob")),
      item(T("Linearize job"), () => call("LinearizeJob")),
    );
    const buttons = member(state.config, "buttons");
    if (Array.isArray(buttons)) {
      for (const b of buttons) {
        if (!b || typeof b !== "object") continue;
        const name = String(member(b, "name") ?? "");
        menu.append(button(name, () => {
          menu.hidden = true;
          call("OpenOtherApp", b);
        }, { class: "menu-item program" }));
      }
    }
  }

  function renderTexts() {
    clear(actions);
    for (const [label, op, route] of actionDefs) {
      actions.append(button(t(label), () => {
        call(op);
        windows?.open(route);
      }, { class: "action", "data-testid": `action-${op}` }));
    }
    actions.append(menuButton);
    setText(menuButton, t("More"));
    setText(attention, t("Loop needs attention"));
    setText(scan, t("Scan started"));
    renderSides();
    renderJob();
    renderCounter();
    renderJobStatus();
    renderTransferLabels();
    if (!menu.hidden) renderMenu();
  }

  function renderJob() {
    const name = member(state.status, "name") || member(state.press, "currentjob_name") || "";
    setText(job, name || t("No job"));
    job.classList.toggle("empty", !name);
  }

  function renderCounter() {
    const c = state.sheetCounter;
    counter.hidden = c === null;
    if (c === null) return;
    counter.classList.toggle("error", c.isError);
    setText(counter, c.isError ? t("Sheet counter error") : `${t("Counter")} ${c.value}`);
  }

  function renderJobStatus() {
    clear(jobStatus);
    for (const key of ["archive", "linearize"]) {
      const code = state.sideStatus[key];
      if (!code) continue;
      const v = statusView(code);
      jobStatus.append(h("div", { class: `chip ${v.lamp}` }, v.raw ? v.text : t(v.text)));
    }
    jobStatus.hidden = !jobStatus.firstChild;
  }

  function renderTransferLabels() {
    const up = member(state.config, "transfer_upper_text");
    const low = member(state.config, "transfer_lower_text");
    setText(sides.front.transfer, up ? up : t("Transfer upper"));
    setText(sides.back.transfer, low ? low : t("Transfer lower"));
  }

  function renderStatus(side) {
    const el = sides[side];
    const v = statusView(state.sideStatus[side]);
    el.lamp.className = `lamp ${v.lamp}`;
    el.section.dataset.lamp = v.lamp;
    setText(el.status, v.raw ? v.text : t(v.text));
  }

  function renderProblems(side) {
    const el = sides[side];
    const units = state.problemUnits[okSheetSide(state.press, side)];
    el.problems.hidden = units.length === 0;
    setText(el.problems, units.length ? `${t("Unknown inks on unit")} ${units.join(", ")}` : "");
  }

  function renderMeasurement(side) {
    const el = sides[side];
    el.model = sideModel(state, side);
    setText(el.sheet, el.model.number ? `${t("Sheet")} ${el.model.number}` : "");
    el.section.dataset.worst = deviationClass(el.model.worst);
    drawChart(el.canvas, el.model, app.classList.contains("horizontal"));
  }

  function renderSides() {
    setText(sides.front.title, t("Front"));
    setText(sides.back.title, t("Back"));
    for (const side of ["front", "back"]) {
      renderStatus(side);
      renderProblems(side);
    }
  }

  function renderLayout() {
    const o = orientationOf(state.config);
    app.classList.toggle("horizontal", o === "horizontal");
    app.classList.toggle("vertical", o !== "horizontal");
    document.body.dataset.orientation = o;
    for (const side of ["front", "back"]) renderMeasurement(side);
  }

  function flash(side) {
    const el = sides[side].section;
    el.classList.remove("flash");
    void el.offsetWidth; // restart the animation
    el.classList.add("flash");
    later(`flash-${side}`, FLASH_MS, () => el.classList.remove("flash"));
  }

  let seen = { ...state.flash, scan: state.scanStarted, ...state.transferDone };
  const unsubscribe = store.subscribe((changed) => {
    switch (changed) {
      case "texts":
        renderTexts();
        break;
      case "config":
        renderLayout();
        renderTransferLabels();
        break;
      case "press":
        renderProblems("front");
        renderProblems("back");
      // falls through
      case "okSheet":
        renderJob();
        renderMeasurement("front");
        renderMeasurement("back");
        break;
      case "measurement": {
        performance.mark("qx-measurement-start");
        renderMeasurement("front");
        renderMeasurement("back");
        performance.measure("qx-render-measurement", "qx-measurement-start");
        break;
      }
      case "status":
        renderJob();
        break;
      case "sideStatus":
        renderSides();
        renderJobStatus();
        break;
      case "problemUnits":
        renderProblems("front");
        renderProblems("back");
        break;
      case "sheetCounter":
        renderCounter();
        break;
      case "loopAttention":
        attention.hidden = !state.loopAttention;
        break;
      case "flash":
        for (const side of ["front", "back"]) {
          if (state.flash[side] !== seen[side]) flash(side);
        }
        scan.hidden = true;
        seen = { ...seen, ...state.flash };
        break;
      case "scanStarted":
        scan.hidden = false;
        later("scan", SCAN_NOTICE_MS, () => (scan.hidden = true));
        break;
      case "transferDone":
        for (const [which, side] of [["upper", "front"], ["lower", "back"]]) {
          if (state.transferDone[which] === seen[which]) continue;
          const b = sides[side].transfer;
          b.classList.remove("sent");
          b.classList.add("done");
          later(which, FLASH_MS, () => b.classList.remove("done"));
        }
        seen = { ...seen, ...state.transferDone };
        break;
      default:
        break;
    }
  });

  const onResize = () => renderLayout();
  globalThis.addEventListener("resize", onResize);
  renderTexts();
  renderLayout();
  attention.hidden = !state.loopAttention;
  return () => {
    unsubscribe();
    globalThis.removeEventListener("resize", onResize);
    for (const id of Object.values(timers)) clearTimeout(id);
  };
}
