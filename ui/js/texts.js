// Visible texts. Keys are the English texts; the language file the cockpit sends with
// "setTexts" maps them to the operator's language. A key without translation shows itself.
/** @type {Record<string, unknown>} */
let current = {};

/** @param {unknown} texts the language file: English text -> text shown */
export function setTexts(texts) {
  current = texts && typeof texts === "object" ? /** @type {Record<string, unknown>} */ (texts) : {};
}

/**
 * @param {string} key
 * @returns {string}
 */
export function t(key) {
  const v = current[key];
  return typeof v === "string" && v !== "" ? v : key;
}

// Marks a text key kept in a table (the language-file check finds it by this call).
/**
 * @param {string} key
 * @returns {string}
 */
export function T(key) {
  return key;
}

// Names the documents give in English, shown in the operator's language: the process inks
// ("cyan") and the patch types ("Solid"). Spot colours, and types the page does not know, show
// as they are.
/** @type {Record<string, string>} */
const INKS = { cyan: T("Cyan"), magenta: T("Magenta"), yellow: T("Yellow"), black: T("Black") };
/** @type {Record<string, string>} */
const PATCH_TYPES = { solid: T("Solid"), spot: T("Spot"), tvi: T("TVI"), overprint: T("Overprint"), gray: T("Gray"), paper: T("Paper") };

/** @type {(table: Record<string, string>, name: unknown) => string} */
const named = (table, name) => {
  const s = typeof name === "string" ? name : "";
  const label = table[s.toLowerCase()];
  return label ? t(label) : s;
};

/**
 * @param {unknown} name an ink's name as the measurement has it
 * @returns {string}
 */
export const inkLabel = (name) => named(INKS, name);

/**
 * @param {unknown} type a patch's "PatchType"
 * @returns {string}
 */
export const patchTypeLabel = (type) => named(PATCH_TYPES, type);

// A side's name: "Front" or "Back" in the operator's language.
/**
 * @param {"front" | "back"} side
 * @returns {string}
 */
export const sideLabel = (side) => (side === "front" ? t("Front") : t("Back"));
