// Settings (secondary window): every configuration member, watched folders, program buttons,
// the alias document with the alias test; Save sends SaveSettings, Close sends CancelWindow.
import { h, clear, button, setText, closeSaveFooter } from "../dom.js";
import { t, T } from "../texts.js";
import { member } from "../measure.js";
import {
  CONFIG_FIELDS, SCAN_TYPES, editableConfig, readField, aliasEditor, aliasProblems, configProblems,
  aliasDocument, mergeIncomingConfig, savePayload,
} from "../settings-model.js";
import { Op } from "../protocol.js";

/** @typedef {import("../store.js").State} State */
/** @typedef {import("../settings-model.js").FieldKind} FieldKind */
/** @typedef {import("../settings-model.js").FieldLimits} FieldLimits */
/** @typedef {import("../settings-model.js").FieldOptions} FieldOptions */

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext} context
 * @returns {() => boolean} takes the view down
 */
export function mountSettings(root, { store, bridge, windows }) {
  const state = store.state;
  let config = editableConfig(state.config);
  let alias = aliasEditor(state.alias);
  let dirty = false;
  let aliasDirty = false;
  /** @type {Map<string, string>} field id -> message */
  const errors = new Map();
  let aliasInput = "";

  const page = h("div", { class: "page settings" });
  const message = h("span", { class: "message", "data-testid": "settings-message", role: "status" });
  const footer = h("div", { class: "footer" });
  clear(root);
  root.append(page, footer);

  const touch = (isAlias = false) => {
    dirty = true;
    if (isAlias) aliasDirty = true;
    setText(message, "");
  };

  /**
   * A field's input: a checkbox, a select, or a text input whose text is read as the kind says.
   * @param {string} id
   * @param {FieldKind} kind
   * @param {any} value the member's value as stored (any JSON)
   * @param {(value: any) => void} onValue
   * @param {FieldLimits & {options?: FieldOptions}} [extra]
   * @returns {HTMLInputElement | HTMLSelectElement}
   */
  function input(id, kind, value, onValue, extra = {}) {
    const attrs = { id, "data-field": id, autocomplete: "off", spellcheck: "false" };
    if (kind === "bool") {
      const box = h("input", { ...attrs, type: "checkbox", checked: value === true });
      box.addEventListener("change", () => onValue(box.checked));
      return box;
    }
    if (kind === "select") {
      const opts = /** @type {FieldOptions} */ (extra.options).slice();
      if (!opts.some(([v]) => v === value)) opts.push([value, value]);
      const select = h("select", attrs, opts.map(([v, label]) => h("option", { value: v, selected: v === value }, t(label))));
      select.addEventListener("change", () => onValue(select.value));
      return select;
    }
    const numeric = kind === "int" || kind === "float";
    const el = h("input", {
      ...attrs, type: "text", inputmode: numeric ? (kind === "int" ? "numeric" : "decimal") : undefined,
      value: String(value ?? ""), list: extra.list,
    });
    el.addEventListener("input", () => {
      const r = readField(kind, el.value, extra);
      if (r.error) errors.set(id, r.error);
      else {
        errors.delete(id);
        onValue(r.value);
      }
      el.setAttribute("aria-invalid", r.error ? "true" : "false");
      el.title = r.error ? t(r.error) : "";
      touch();
    });
    return el;
  }

  /**
   * @param {string} label a text key
   * @param {HTMLElement} el
   * @param {boolean} [check] a checkbox: the label after it
   */
  function field(label, el, check = false) {
    return check
      ? h("label", { class: "field check" }, el, h("span", {}, t(label)))
      : h("label", { class: "field" }, h("span", {}, t(label)), el);
  }

  /** @param {string[]} names the configuration's members, in CONFIG_FIELDS' order */
  function configFields(names) {
    return h("div", { class: "fields" }, CONFIG_FIELDS.filter(([n]) => names.includes(n)).map(([name, kind, label, , extra]) => {
      const el = input(name, kind, member(config, name), (v) => {
        config[name] = v;
        touch();
      }, kind === "select" ? { options: /** @type {FieldOptions} */ (extra) } : /** @type {FieldLimits} */ (extra) || {});
      if (kind === "bool" || kind === "select") el.addEventListener("change", () => touch());
      return field(label, el, kind === "bool");
    }));
  }

  function folderRows() {
    const rows = h("div", { class: "rows", "data-testid": "folders" });
    if (!config.folders.length) rows.append(h("p", { class: "empty-note" }, t("No folders are watched.")));
    config.folders.forEach((f, i) => {
      const path = input(`folder-${i}`, "text", member(f, "FolderPath") ?? "", (v) => (f.FolderPath = v));
      const type = input(`folder-type-${i}`, "select", String(member(f, "ScanType") ?? "SVF"), (v) => {
        f.ScanType = v;
        touch();
      }, { options: SCAN_TYPES.map((s) => [s, s]) });
      const sub = input(`folder-sub-${i}`, "bool", member(f, "ScanSubfolders") === true, (v) => {
        f.ScanSubfolders = v;
        touch();
      });
      rows.append(h("div", { class: "row folder" },
        field(T("Folder"), path),
        button(t("Browse"), () => bridge.call(Op.FolderBrowserDialogVarde, `folder-${i}`)),
        field(T("Scan type"), type),
        field(T("With subfolders"), sub, true),
        button(t("Remove"), () => {
          config.folders.splice(i, 1);
          touch();
          render();
        }, { "data-testid": `remove-folder-${i}` })));
    });
    return rows;
  }

  function programRows() {
    const rows = h("div", { class: "rows", "data-testid": "programs" });
    if (!config.buttons.length) rows.append(h("p", { class: "empty-note" }, t("No program buttons.")));
    config.buttons.forEach((b, i) => {
      /** @type {(k: string, id: string, extra?: FieldLimits) => HTMLElement} */
      const text = (k, id, extra) => input(id, "text", member(b, k) ?? "", (v) => (b[k] = v), extra);
      rows.append(h("div", { class: "row program" },
        field(T("Name"), text("name", `button-name-${i}`)),
        field(T("Program"), text("exe_path", `button-${i}`)),
        button(t("Browse"), () => bridge.call(Op.FileDialogVarde, { mask: "*.exe", id: `button-${i}` })),
        field(T("Window title to bring forward"), text("restore_title", `button-title-${i}`, { list: "window-titles" })),
        button(t("Remove"), () => {
          config.buttons.splice(i, 1);
          touch();
          render();
        })));
    });
    rows.append(h("datalist", { id: "window-titles" }, state.allWindows.map((w) => h("option", { value: w }))));
    return rows;
  }

  function aliasRows() {
    const rows = h("div", { class: "rows", "data-testid": "aliases" });
    alias.simple.forEach((a, i) => {
      /** @type {(k: "from" | "to", id: string) => HTMLElement} */
      const edit = (k, id) => {
        const el = input(id, "text", a[k], (v) => (a[k] = v));
        el.addEventListener("input", () => touch(true));
        return el;
      };
      rows.append(h("div", { class: "row alias" },
        field(T("Ink name in scans"), edit("from", `alias-from-${i}`)),
        field(T("Ink name in the cockpit"), edit("to", `alias-to-${i}`)),
        button(t("Remove"), () => {
          alias.simple.splice(i, 1);
          touch(true);
          render();
        })));
    });
    return rows;
  }

  function ruleRows() {
    const rows = h("div", { class: "rows", "data-testid": "rules" });
    if (alias.patternRules) {
      rows.append(h("p", { class: "empty-note" }, `${t("Pattern rules kept as stored")}: ${alias.patternRules.length}`));
      return rows;
    }
    alias.rules.forEach((r, i) => {
      /** @type {(k: keyof import("../settings-model.js").AliasRule, label: string) => HTMLElement} */
      const edit = (k, label) => {
        const el = input(`rule-${k}-${i}`, "text", r[k], (v) => (r[k] = v));
        el.addEventListener("input", () => touch(true));
        return field(label, el);
      };
      rows.append(h("div", { class: "row rule" },
        edit("rule", T("Rule, e.g. SPOT |x| C")), edit("prefix", T("Prefix")), edit("suffix", T("Suffix")),
        edit("fixed_result", T("Fixed result")),
        button(t("Remove"), () => {
          alias.rules.splice(i, 1);
          touch(true);
          render();
        })));
    });
    return rows;
  }

  // Applies at once: it belongs to this user on this machine, not to the saved configuration.
  function autostartField() {
    const el = input("autostart", "bool", state.autostart.enabled, (on) => bridge.call(Op.Autostart, on ? "on" : "off"));
    return field(T("Start at login"), el, true);
  }

  // Read-only: the administrator of this computer keeps the list in a file the page cannot write.
  function programList() {
    const { path, programs, error } = state.programs;
    const listed = Array.isArray(programs) ? programs : [];
    return h("div", { class: "program-list", "data-testid": "program-list" },
      h("h2", {}, t("Programs the buttons may start")),
      h("p", {}, `${t("Listed by the administrator of this computer in")} `, h("code", { "data-testid": "program-list-path" }, String(path ?? ""))),
      error ? h("p", { class: "error" }, String(error)) : null,
      listed.length
        ? h("ul", {}, listed.map((p) => h("li", {}, h("code", {}, String(p)))))
        : h("p", { class: "empty-note" }, t("No program is listed: the buttons start nothing.")));
  }

  const aliasResult = h("div", { class: "alias-result", "data-testid": "alias-result" });

  function render() {
    const scrollY = globalThis.scrollY;
    clear(page);
    const testInput = h("input", { type: "text", id: "alias-test-input", value: aliasInput, autocomplete: "off" });
    testInput.addEventListener("input", () => (aliasInput = testInput.value));
    page.append(
      h("h1", {}, t("Settings")),
      h("fieldset", {}, h("legend", {}, t("Window")),
        configFields(["language", "style", "orientation", "dpi_scaling_factor", "active_monitor", "transparency", "floating_left", "floating_top"]),
        autostartField()),
      h("fieldset", {}, h("legend", {}, t("Transfer")),
        configFields(["transfer_upper_text", "transfer_lower_text", "transfer_together_interval_ms"])),
      h("fieldset", {}, h("legend", {}, t("Sheet counter")),
        configFields(["sheet_counter_enabled", "sheet_counter_ip", "sheet_counter_interval"])),
      h("fieldset", { "data-testid": "tolerances" }, h("legend", {}, t("Tolerances")),
        configFields(["tolerance_delta_e_cmy", "tolerance_delta_e_black", "tolerance_delta_e_spot", "tolerance_density", "tolerance_density_alarm",
          "tolerance_variation_delta_e_cmy", "tolerance_variation_delta_e_black", "tolerance_variation_delta_e_spot", "variation_required_share"])),
      h("fieldset", { "data-testid": "job-archive" }, h("legend", {}, t("Job archive")),
        configFields(["press_id", "archive_keep_days", "archive_max_size_mb", "central_url"])),
      h("fieldset", { "data-testid": "console-settings" }, h("legend", {}, t("Console")),
        configFields(["text_size", "alarm_enabled", "print_characteristic"])),
      h("fieldset", {}, h("legend", {}, t("Scans")),
        configFields(["enable_press_sync", "reverse_front", "reverse_back"]),
        h("h2", {}, t("Watched folders")), folderRows(),
        button(t("Add folder"), () => bridge.call(Op.AddNewFolder), { "data-testid": "add-folder" })),
      h("fieldset", {}, h("legend", {}, t("Program buttons")), programRows(),
        h("div", { class: "fields" },
          button(t("Add program"), () => bridge.call(Op.AddNewAppButton), { "data-testid": "add-program" }),
          button(t("Read window titles"), () => bridge.call(Op.GetAllWindows))),
        programList()),
      h("fieldset", {}, h("legend", {}, t("Ink name aliases")), aliasRows(),
        button(t("Add alias"), () => {
          alias.simple.push({ from: "", to: "" });
          touch(true);
          render();
        }, { "data-testid": "add-alias" }),
        h("h2", { style: null }, t("Rules")), ruleRows(),
        alias.patternRules ? null : button(t("Add rule"), () => {
          alias.rules.push({ rule: "", prefix: "", suffix: "", fixed_result: "" });
          touch(true);
          render();
        }),
        h("h2", {}, t("Alias test")),
        h("div", { class: "alias-test" },
          field(T("Ink name as the instrument writes it"), testInput),
          button(t("Test"), () => bridge.call(Op.RunManualAliasTest, aliasInput, aliasDocument(alias)), { "data-testid": "alias-test" }),
          aliasResult)),
    );
    globalThis.scrollTo(0, scrollY);
  }

  function renderFooter() {
    closeSaveFooter(footer, message,
      { closeLabel: t("Close"), saveLabel: t("Save"), onSave: save, bridge, windows });
  }

  function save() {
    const problems = [...errors.values(), ...configProblems(config), ...aliasProblems(alias)];
    message.classList.toggle("error", problems.length > 0);
    if (problems.length) {
      setText(message, `${t("Not saved")}: ${problems.map(t).join("; ")}`);
      return;
    }
    bridge.call(Op.SaveSettings, savePayload(config, alias, aliasDirty));
    dirty = false;
    aliasDirty = false;
    setText(message, t("Saved"));
  }

  const unsubscribe = store.subscribe((changed) => {
    switch (changed) {
      case "config":
        config = mergeIncomingConfig(config, state.config, dirty);
        errors.clear();
        render();
        break;
      case "alias":
        if (!aliasDirty) {
          alias = aliasEditor(state.alias);
          render();
        }
        break;
      case "texts":
        render();
        renderFooter();
        break;
      case "allWindows":
      case "autostart":
      case "programs":
        render();
        break;
      case "newSourceFolder":
        if (state.newSourceFolder?.path) {
          config.folders.push({ FolderPath: state.newSourceFolder.path, ScanType: "SVF", ScanSubfolders: false });
          touch();
          render();
        }
        break;
      case "folderBrowse": {
        const { field: id, value } = /** @type {NonNullable<State["folderBrowse"]>} */ (state.folderBrowse);
        const m = /^(folder|button)-(\d+)$/.exec(id);
        const list = m && (m[1] === "folder" ? config.folders : config.buttons);
        const item = m && list && list[Number(m[2])];
        if (m && item) {
          item[m[1] === "folder" ? "FolderPath" : "exe_path"] = value;
          touch();
          render();
        }
        break;
      }
      case "aliasTestResult":
        setText(aliasResult, /** @type {NonNullable<State["aliasTestResult"]>} */ (state.aliasTestResult).result);
        break;
      default:
        break;
    }
  });

  render();
  renderFooter();
  bridge.call(Op.Autostart, "status");
  return unsubscribe;
}
