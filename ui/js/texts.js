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
