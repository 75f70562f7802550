// What the configuration sets for the whole page: its language (the <html lang> the browser
// hyphenates, reads aloud and picks fonts by) and the text size, a factor on the type that
// cockpit.css scales with the window (--text-scale).
import { member } from "./measure.js";
import { languageOf } from "./format.js";
import { CONFIG_FIELDS } from "./settings-model.js";

const [, , , SIZE_DEFAULT, SIZE_LIMITS] = /** @type {import("./settings-model.js").ConfigField} */ (CONFIG_FIELDS.find(([name]) => name === "text_size"));
const { min = 50, max = 300 } = /** @type {import("./settings-model.js").FieldLimits} */ (SIZE_LIMITS);

// The configured "text_size" (percent) as a factor; missing or not a number: the default, outside
// the settings' bounds: the nearest bound.
/**
 * @param {unknown} config "config-cockpit"
 * @returns {number}
 */
export function textScale(config) {
  const v = Number(member(config, "text_size"));
  const percent = Number.isFinite(v) && v > 0 ? Math.min(max, Math.max(min, v)) : Number(SIZE_DEFAULT);
  return percent / 100;
}

/**
 * @param {unknown} config "config-cockpit"
 * @param {HTMLElement} root the page's <html>
 */
export function applyPageSettings(config, root) {
  root.lang = languageOf(config);
  root.style.setProperty("--text-scale", String(textScale(config)));
}
