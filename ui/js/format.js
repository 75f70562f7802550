// Numbers as the operator's language writes them ("language" of the configuration: "de" gives
// 1,45). One formatter per language and number of decimals. Dates and times likewise.
import { member } from "./measure.js";

/** @type {Map<string, Intl.NumberFormat>} */
const cache = new Map();

/**
 * @param {string} lang
 * @param {number} decimals
 * @param {boolean} signed
 * @returns {Intl.NumberFormat}
 */
function formatter(lang, decimals, signed) {
  const id = `${lang}|${decimals}|${signed}`;
  let f = cache.get(id);
  if (!f) {
    /** @type {Intl.NumberFormatOptions} */
    const opts = { minimumFractionDigits: decimals, maximumFractionDigits: decimals, useGrouping: false };
    if (signed) opts.signDisplay = "exceptZero";
    try {
      f = new Intl.NumberFormat(lang, opts);
    } catch {
      f = new Intl.NumberFormat("en", opts);
    }
    cache.set(id, f);
  }
  return f;
}

/**
 * @param {unknown} config "config-cockpit"
 * @returns {string} a BCP 47 language tag, "en" when none is configured
 */
export function languageOf(config) {
  const l = member(config, "language");
  return typeof l === "string" && /^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})*$/.test(l) ? l.replace(/_/g, "-") : "en";
}

// A missing value shows as "–".
/**
 * @param {number | null | undefined} value
 * @param {number} decimals
 * @param {string} [lang]
 * @param {boolean} [signed] with a sign (but for zero)
 * @returns {string}
 */
export function fmt(value, decimals, lang = "en", signed = false) {
  if (value === null || value === undefined || !Number.isFinite(value)) return "–";
  // -0.00 shows as 0.00
  const v = Math.abs(value) < 0.5 * 10 ** -decimals ? 0 : value;
  return formatter(lang, decimals, signed).format(v);
}

/** @type {Map<string, Intl.DateTimeFormat>} */
const timeCache = new Map();

/**
 * @param {string} lang
 * @param {Intl.DateTimeFormatOptions} opts
 * @returns {Intl.DateTimeFormat}
 */
function timeFormatter(lang, opts) {
  const id = `${lang}|${opts.dateStyle ?? ""}`;
  let f = timeCache.get(id);
  if (!f) {
    try {
      f = new Intl.DateTimeFormat(lang, opts);
    } catch {
      f = new Intl.DateTimeFormat("en", opts);
    }
    timeCache.set(id, f);
  }
  return f;
}

// A time (ISO; without a zone it is local) as the operator's language writes a date and time, in
// this machine's time zone; "" for none, the text itself when it is no time.
/**
 * @param {string} iso
 * @param {string} [lang]
 * @returns {string}
 */
export function fmtTime(iso, lang = "en") {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return timeFormatter(lang, { dateStyle: "medium", timeStyle: "short" }).format(d);
}

// The same, without the date when it is the local day of `moment` (ms): "7:03 AM" on a tile read
// from across the hall, "Dec 13, 2026, 11:58 PM" for yesterday's sheet.
/**
 * @param {string} iso
 * @param {string} lang
 * @param {number} moment
 * @returns {string}
 */
export function fmtTimeOfDay(iso, lang, moment) {
  const d = iso ? new Date(iso) : null;
  if (!d || Number.isNaN(d.getTime()) || Number.isNaN(moment) || d.toDateString() !== new Date(moment).toDateString()) return fmtTime(iso, lang);
  return timeFormatter(lang, { timeStyle: "short" }).format(d);
}
