// Key status (secondary window): per printing unit, which ink keys are in use. Save sends
// SaveKeyStatus with {unit number: [1 or 0 per key]}; the cockpit then closes the window.
import { h, clear, button, closeSaveFooter } from "../dom.js";
import { t, inkLabel } from "../texts.js";
import { inkColour } from "../measure.js";
import { pressUnits, keyStatusDraft, keysPerRow } from "../press-model.js";
import { Op } from "../protocol.js";

/**
 * @param {HTMLElement} root
 * @param {import("../main.js").ViewContext} context
 * @returns {() => boolean} takes the view down
 */
export function mountKeys(root, { store, bridge, windows }) {
  const state = store.state;
  let draft = keyStatusDraft(state.press);
  let dirty = false;
  const page = h("div", { class: "page keys" });
  const footer = h("div", { class: "footer" });
  clear(root);
  root.append(page, footer);

  function render() {
    clear(page);
    page.append(h("h1", {}, t("Key status")));
    const units = pressUnits(state.press);
    if (!units.length) page.append(h("p", { class: "empty-note" }, t("The press has no units with inks.")));
    for (const u of units) {
      const keys = draft[u.unit];
      const [r, g, b] = inkColour(u.name, state.okSheet, {}, null);
      const row = h("div", { class: "keys" }, keys.map((v, i) => {
        const k = button(String(i + 1), () => {
          keys[i] = keys[i] ? 0 : 1;
          k.setAttribute("aria-pressed", String(keys[i] === 1));
          dirty = true;
        }, { class: "key", "aria-pressed": String(v === 1), "data-key": String(i + 1) });
        return k;
      }));
      const all = (/** @type {number} */ v) => () => {
        keys.fill(v);
        dirty = true;
        render();
      };
      page.append(h("section", { class: "unit", "data-unit": String(u.unit) },
        h("div", { class: "unit-head" },
          h("span", { class: "swatch", style: null, "data-rgb": `${r},${g},${b}` }),
          h("span", { class: "unit-name" }, `${t("Unit")} ${u.unit} · ${inkLabel(u.name)}`),
          button(t("All keys on"), all(1)), button(t("All keys off"), all(0))),
        row));
    }
    for (const s of /** @type {NodeListOf<HTMLElement>} */ (page.querySelectorAll(".swatch"))) s.style.background = `rgb(${s.dataset.rgb})`;
    fitKeys();
    closeSaveFooter(footer, h("span", { class: "message" }), {
      closeLabel: t("Close"),
      saveLabel: t("Save"),
      onSave: () => {
        /** @type {Record<string, number[]>} */
        const out = {};
        for (const [unit, keys] of Object.entries(draft)) out[unit] = keys.slice();
        bridge.call(Op.SaveKeyStatus, out); // the cockpit closes the window after it
        windows?.close();
      },
      bridge,
      windows,
    });
  }

  // Each unit's keys in rows of equal length, as many to a row as fit the window.
  function fitKeys() {
    for (const row of /** @type {NodeListOf<HTMLElement>} */ (page.querySelectorAll(".keys"))) {
      const key = /** @type {HTMLElement | null} */ (row.firstElementChild);
      if (!key) continue;
      const gap = parseFloat(getComputedStyle(row).columnGap) || 0;
      const fit = (row.clientWidth + gap) / (parseFloat(getComputedStyle(key).minWidth) + gap);
      row.style.setProperty("--per-row", String(keysPerRow(row.children.length, fit)));
    }
  }

  const unsubscribe = store.subscribe((changed) => {
    if (changed === "press" && !dirty) draft = keyStatusDraft(state.press);
    if (changed === "press" || changed === "texts" || changed === "okSheet") render();
  });
  globalThis.addEventListener("resize", fitKeys);
  render();
  return () => {
    globalThis.removeEventListener("resize", fitKeys);
    return unsubscribe();
  };
}
