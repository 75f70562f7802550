// The cockpit bar and console: per side the status lamp, the per-ink figures and verdicts of
// the latest measurement, the per-key chart and the transfer button; job, sheet counter, loop
// attention, problem units, scan start and the action buttons. The window's shape picks the
// layout: a tall narrow window the vertical bar, a wide low one the horizontal bar, anything
// larger the full console.
import { h, setText, clear, button } from "../dom.js";
import { t, T } from "../texts.js";
import { member, deviationClass, okSheetSide, RANGE } from "../measure.js";
import { sideFigures, VERDICTS } from "../figures.js";
import { drawChart, cellAt } from "../chart.js";
import { fmt, languageOf } from "../format.js";
import { inkList, inkTable } from "./ink-figures.js";
import { supportPackageUrl } from "../bridge.js";
import { Op } from "../protocol.js";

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

// The layout for a window of w x h CSS pixels: "vertical", "horizontal" or "console". The
// configured orientation only docks the desktop bar; what the page shows follows its shape.
export function layoutOf(w, hgt) {
  if (w >= 480 && hgt >= 360) return "console";
  return w <= hgt ? "vertical" : "horizontal";
}

// The text of one chart cell for hover, touch and keyboard focus.
export function cellText(ink, key, v, lang) {
  const head = `${ink} · ${t("Key")} ${key + 1}`;
  if (!v) return `${head}: ${t("No solid")}`;
  const d = `${fmt(v.measured, 2, lang)} / ${fmt(v.target, 2, lang)} (${fmt(v.dev, 2, lang, true)})`;
  return `${head}: ${t("Density")} ${d} · ΔE00 ${fmt(v.de, 1, lang)}`;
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
  const attention = button("", () => call(Op.OpenLoop), {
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
      verdict: h("span", { class: "side-verdict", "data-testid": `verdict-${side}` }),
      inks: h("div", { class: "inks", "data-testid": `inks-${side}` }),
      canvas: h("canvas", {
        class: "chart", "data-testid": `chart-${side}`, tabindex: "0", role: "img",
      }),
      tip: h("div", { class: "chart-tip", "data-testid": `chart-tip-${side}`, role: "status", hidden: true }),
      scale: h("div", { class: "chart-scale", "data-testid": `scale-${side}` }),
      links: h("nav", { class: "side-links" }),
      focus: null,
      geom: null,
      transfer: button("", () => {
        el.transfer.classList.remove("done");
        el.transfer.classList.add("sent");
        later(which, TRANSFER_WAIT_MS, () => el.transfer.classList.remove("sent"));
        call(which === "upper" ? Op.TransferUpper : Op.TransferLower);
      }, { class: `transfer ${which}`, "data-testid": `transfer-${which}` }),
      model: null,
    };
    el.section.append(
      h("div", { class: "side-head" }, el.title, el.sheet, el.verdict, el.links),
      h("div", { class: "side-status" }, el.lamp, el.status),
      el.problems,
      el.inks,
      h("div", { class: "chart-box" }, el.canvas, el.tip),
      el.scale,
      el.transfer,
    );
    sides[side] = el;
    chartEvents(side, el);
  }

  const menu = h("div", { class: "menu", "data-testid": "menu", hidden: true });
  const menuButton = button("", () => {
    menu.hidden = !menu.hidden;
    menuButton.setAttribute("aria-expanded", String(!menu.hidden));
    if (!menu.hidden) renderMenu();
  }, { class: "action more", "data-testid": "more", "aria-expanded": "false" });

  const actions = h("nav", { class: "actions" });
  const actionDefs = [
    [T("Settings"), Op.OpenSettings, "qxcockpit/settings"],
    [T("Targets"), Op.OpenTargets, "qxcockpit/density"],
    [T("Key status"), Op.OpenKeyStatus, "qxcockpit/keys"],
  ];
  // The measurement's patches and the job's trend: in the console a link in this window, from
  // the bars a window of their own (OpenView: the desktop's secondary window).
  const viewDefs = [
    [T("Patches front"), "qxcockpit/measurement/front"],
    [T("Patches back"), "qxcockpit/measurement/back"],
    [T("Trend"), "qxcockpit/trend"],
  ];
  const openView = (route) => {
    if (layout === "console") {
      location.hash = `#/${route}`;
      return;
    }
    call(Op.OpenView, route);
    windows?.open(route);
  };
  let layout = "";
  const views = h("nav", { class: "views" });

  const app = h("div", { class: "home" },
    h("header", { class: "job" }, job, counter),
    scan,
    attention,
    sides.front.section,
    sides.back.section,
    jobStatus,
    views,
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
      item(T("Report"), () => call(Op.OpenReportJob, { name: String(member(status, "name") ?? "") })),
      item(T("Closed loop"), () => call(Op.OpenLoop)),
      item(T("Keyboard"), () => call(Op.ShowOSK)),
      item(T("Load job"), () => call(Op.LoadJob)),
      item(T("Archive job"), () => call(Op.SaveJob)),
      item(T("Linearize job"), () => call(Op.LinearizeJob)),
      ...viewDefs.map(([label, route]) => item(label, () => openView(route))),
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
    const link = h("a", { href: supportPackageUrl(location), download: "", hidden: true });
    document.body.append(link);
    link.click();
    link.remove();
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
    clear(views);
    for (const [label, route] of viewDefs) {
      views.append(h("a", { class: "view-link", href: `#/${route}`, "data-testid": `view-${route.split("/").slice(1).join("-")}` }, t(label)));
    }
    setText(attention, t("Loop needs attention"));
    setText(scan, t("Scan started"));
    renderSides();
    if (layout) renderLayout(); // the ink figures' words and links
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
    const text = units.length ? `${t("Unknown inks on unit")} ${units.join(", ")}` : "";
    setText(el.problems, text);
    el.problems.title = text; // cut short in the horizontal bar
  }

  function renderMeasurement(side) {
    const el = sides[side];
    const lang = languageOf(state.config);
    el.model = sideFigures(state, side);
    const m = el.model;
    setText(el.sheet, m.number ? `${t("Sheet")} ${m.number}` : "");
    el.section.dataset.worst = deviationClass(m.worst, m.tolerances);
    el.section.dataset.verdict = m.verdict;
    const v = VERDICTS[m.verdict];
    setText(el.verdict, m.inks.length ? `${v.symbol} ${t(v.text)}` : "");
    el.verdict.className = `side-verdict verdict-${m.verdict}`;
    clear(el.inks);
    el.inks.append(layout === "console" ? inkTable(m, lang, side) : inkList(m, lang, side));
    setText(el.scale, m.inks.length
      ? `${t("Bars: density difference per key")}, ${t("full lane")} ±${fmt(RANGE, 2, lang)} D, ${t("band")} ±${fmt(m.tolerances.density, 2, lang)} D`
      : "");
    el.canvas.setAttribute("aria-label", `${side === "front" ? t("Front") : t("Back")}: ${t("Density difference per ink and key")}`);
    // A key being looked at shows the new sheet's values.
    if (!el.tip.hidden && el.focus && el.focus.ink < m.inks.length && el.focus.key < m.keyCount) showCell(side, el.focus, el.at);
    else if (!el.tip.hidden) showCell(side, null);
    else drawSide(side);
  }

  function drawSide(side) {
    const el = sides[side];
    if (!el.model) return;
    el.geom = drawChart(el.canvas, el.model, {
      horizontal: layout !== "vertical",
      tol: el.model.tolerances,
      focus: el.focus,
      scale: layout === "console",
      lang: languageOf(state.config),
    });
  }

  // Hover, touch and keyboard focus show one cell's values.
  function showCell(side, cell, at) {
    const el = sides[side];
    el.focus = cell;
    el.at = at;
    drawSide(side);
    if (!cell || !el.model) {
      el.tip.hidden = true;
      return;
    }
    const ink = el.model.inks[cell.ink];
    setText(el.tip, cellText(ink.name, cell.key, ink.keys[cell.key], languageOf(state.config)));
    el.tip.hidden = false;
    const box = el.canvas.getBoundingClientRect();
    const tipW = el.tip.offsetWidth;
    const x = Math.max(2, Math.min(globalThis.innerWidth - tipW - 2, box.left + (at ? at.x : box.width / 2) - tipW / 2));
    const y = box.top + (at ? at.y : 0);
    const below = y + 24 + el.tip.offsetHeight < globalThis.innerHeight;
    el.tip.style.left = `${x}px`;
    el.tip.style.top = `${below ? y + 18 : Math.max(2, y - el.tip.offsetHeight - 8)}px`;
  }

  function chartEvents(side, el) {
    const point = (e) => {
      const r = el.canvas.getBoundingClientRect();
      const at = { x: e.clientX - r.left, y: e.clientY - r.top };
      showCell(side, el.model ? cellAt(el.geom, el.model, at.x, at.y) : null, at);
    };
    el.canvas.addEventListener("pointermove", point);
    el.canvas.addEventListener("pointerdown", point);
    el.canvas.addEventListener("pointerleave", (e) => {
      if (e.pointerType === "mouse" && document.activeElement !== el.canvas) showCell(side, null);
    });
    el.canvas.addEventListener("focus", () => showCell(side, el.focus || { ink: 0, key: 0 }));
    el.canvas.addEventListener("blur", () => showCell(side, null));
    el.canvas.addEventListener("keydown", (e) => {
      const m = el.model;
      if (!m || !m.inks.length || !m.keyCount) return;
      const f = el.focus || { ink: 0, key: 0 };
      const vertical = layout === "vertical";
      const moves = {
        ArrowLeft: vertical ? [-1, 0] : [0, -1], ArrowRight: vertical ? [1, 0] : [0, 1],
        ArrowUp: vertical ? [0, -1] : [-1, 0], ArrowDown: vertical ? [0, 1] : [1, 0],
        Home: [0, -m.keyCount], End: [0, m.keyCount],
      };
      const d = moves[e.key];
      if (!d) return;
      e.preventDefault();
      const ink = Math.max(0, Math.min(m.inks.length - 1, f.ink + d[0]));
      const key = Math.max(0, Math.min(m.keyCount - 1, f.key + d[1]));
      showCell(side, { ink, key });
    });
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
    layout = layoutOf(globalThis.innerWidth, globalThis.innerHeight);
    for (const l of ["vertical", "horizontal", "console"]) app.classList.toggle(l, l === layout);
    document.body.dataset.orientation = layout;
    for (const side of ["front", "back"]) {
      const el = sides[side];
      clear(el.links);
      if (layout === "console") {
        el.links.append(h("a", { class: "view-link", href: `#/qxcockpit/measurement/${side}` }, t("Patches")));
      }
      renderMeasurement(side);
    }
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
