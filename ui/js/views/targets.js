// Targets (secondary window, route "density"): per printing unit the colour-control
// adjustment and the best-match mode. Save sends SaveTargets with the list in unit order.
import { h, clear, button, setText, closeSaveFooter } from "../dom.js";
import { t, inkLabel } from "../texts.js";
import { targetsDraft } from "../press-model.js";
import { Op } from "../protocol.js";

const STEP = 10;
const MIN = 0;
const MAX = 200;

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext} context
 * @returns {() => boolean} takes the view down
 */
export function mountTargets(root, { store, bridge, windows }) {
  const state = store.state;
  let rows = targetsDraft(state.press);
  let dirty = false;
  const page = h("div", { class: "page targets" });
  const footer = h("div", { class: "footer" });
  const message = h("span", { class: "message", role: "status", "data-testid": "targets-message" });
  clear(root);
  root.append(page, footer);

  function render() {
    clear(page);
    page.append(h("h1", {}, t("Targets")));
    if (!rows.length) page.append(h("p", { class: "empty-note" }, t("The press has no units with inks.")));
    else {
      page.append(h("div", { class: "target-row head" },
        h("span", {}, t("Printing unit")), h("span", { class: "wide" }, t("Colour-control adjustment")), h("span", {}, t("Best match"))));
    }
    for (const r of rows) {
      const value = h("output", { class: "value", "data-testid": `adjustment-${r.unit}` }, `${r.colorcontrol_adjustment} %`);
      const set = (/** @type {number} */ v) => {
        r.colorcontrol_adjustment = Math.max(MIN, Math.min(MAX, v));
        setText(value, `${r.colorcontrol_adjustment} %`);
        dirty = true;
        setText(message, "");
      };
      /** @type {[number, string][]} */
      const modes = [[0, t("Best match off")], [1, t("Best match on")]];
      if (!modes.some(([v]) => v === r.bestmatchmode)) modes.push([r.bestmatchmode, `${t("Mode")} ${r.bestmatchmode}`]);
      const mode = h("select", { "data-testid": `bestmatch-${r.unit}`, "aria-label": `${t("Best match")} · ${t("Unit")} ${r.unit}` },
        modes.map(([v, label]) => h("option", { value: String(v), selected: v === r.bestmatchmode }, label)));
      mode.addEventListener("change", () => {
        r.bestmatchmode = Number(mode.value);
        dirty = true;
      });
      page.append(h("div", { class: "unit target-row", "data-unit": String(r.unit) },
        h("span", { class: "unit-name" }, `${t("Unit")} ${r.unit}${r.name ? ` · ${inkLabel(r.name)}` : ""}`),
        button("−", () => set(r.colorcontrol_adjustment - STEP), { "aria-label": t("Less"), "data-testid": `less-${r.unit}` }),
        value,
        button("+", () => set(r.colorcontrol_adjustment + STEP), { "aria-label": t("More"), "data-testid": `more-${r.unit}` }),
        mode));
    }
    closeSaveFooter(footer, message, {
      closeLabel: t("Close"),
      saveLabel: t("Save"),
      onSave: () => {
        bridge.call(Op.SaveTargets, rows.map((r) => ({ ...r })));
        dirty = false;
        setText(message, t("Sent to the closed loop"));
      },
      bridge,
      windows,
    });
  }

  const unsubscribe = store.subscribe((changed) => {
    if (changed === "press" && !dirty) rows = targetsDraft(state.press);
    if (changed === "press" || changed === "texts") render();
  });
  render();
  return unsubscribe;
}
