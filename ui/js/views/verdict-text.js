// The words for why an ink or a side stands as it does, and for what to turn: an ink's colour
// off (its largest ΔE00 against the tolerance), its keys to adjust (named), what is close to a
// limit; a key action as "Yellow ▲ keys 9–12, -0.20 D"; a verdict's symbol and words.
import { t, inkLabel } from "../texts.js";
import { fmt } from "../format.js";
import { VERDICTS } from "../figures.js";

/** @typedef {import("../figures.js").InkFigures} InkFigures */
/** @typedef {import("../figures.js").SideFigures} SideFigures */
/** @typedef {import("../key-actions.js").KeyAction} KeyAction */

// Keys as runs: [9, 10, 11, 12, 14] gives "9–12, 14".
/**
 * @param {number[]} keys ascending, from 1
 * @returns {string}
 */
export function keyRuns(keys) {
  /** @type {string[]} */
  const parts = [];
  for (let i = 0; i < keys.length; i++) {
    let j = i;
    while (j + 1 < keys.length && keys[j + 1] === keys[j] + 1) j++;
    parts.push(j > i ? `${keys[i]}–${keys[j]}` : String(keys[i]));
    i = j;
  }
  return parts.join(", ");
}

/**
 * @param {number} n
 * @returns {string}
 */
function keysToAdjust(n) {
  return n === 1 ? t("1 key to adjust") : `${n} ${t("keys to adjust")}`;
}

// Why one ink stands as it does, without its name.
/**
 * @param {InkFigures} f
 * @param {string} lang
 * @returns {string}
 */
export function inkReason(f, lang) {
  const keys = f.keysToAdjust.length ? `${keysToAdjust(f.keysToAdjust.length)}: ${keyRuns(f.keysToAdjust)}` : "";
  switch (f.verdict) {
    case "out": {
      const colour = `${t("Colour off")}: ΔE00 ${fmt(f.deMax, 1, lang)} > ${fmt(f.deTolerance, 1, lang)}`;
      return keys ? `${colour}; ${keys}` : colour;
    }
    case "adjust":
      return keys;
    case "close":
      return f.deVerdict === "close"
        ? `${t("Close to the limit")}: ΔE00 ${fmt(f.deMax, 1, lang)} (${t("tolerance")} ${fmt(f.deTolerance, 1, lang)})`
        : `${t("Close to the limit")}: ${t("Density")} ${fmt(f.worstDev, 2, lang, true)} D`;
    case "within":
      return t("Within tolerance");
    default:
      return t("No solids");
  }
}

// Why a side stands as it does, in short: its inks not within tolerance, the worst first (the
// keys themselves are in the side's key actions and the ink table).
/**
 * @param {SideFigures} model
 * @param {string} lang
 * @returns {string}
 */
export function sideReason(model, lang) {
  return model.reasons.map(({ name: ink, figures: f }) => {
    const name = inkLabel(ink);
    if (f.verdict === "out") return `${name}: ${t("Colour off")} (ΔE00 ${fmt(f.deMax, 1, lang)})`;
    if (f.verdict === "adjust") return `${name}: ${keysToAdjust(f.keysToAdjust.length)}`;
    return `${name}: ${inkReason(f, lang)}`;
  }).join(" · ");
}

// One run of keys to turn: its direction and keys, its amount.
/**
 * @param {KeyAction} a
 * @param {string} lang
 * @returns {{keys: string, amount: string}}
 */
export function actionParts(a, lang) {
  return { keys: `${a.more ? "▲" : "▼"}${a.first === a.last ? a.first : `${a.first}–${a.last}`}`, amount: fmt(a.amount, 2, lang, true) };
}

// The same in words, e.g. "yellow ▲ keys 9–12, -0.20 D".
/**
 * @param {KeyAction} a
 * @param {string} lang
 * @returns {string}
 */
export function actionText(a, lang) {
  const { keys, amount } = actionParts(a, lang);
  return `${inkLabel(a.ink)} ${keys[0]} ${a.first === a.last ? t("Key") : t("Keys")} ${keys.slice(1)}, ${amount} D`;
}

// A verdict as the page always shows it: its symbol and its words (never its colour alone).
/**
 * @param {import("../figures.js").Verdict} verdict
 * @returns {string}
 */
export function verdictLabel(verdict) {
  const v = VERDICTS[verdict] ?? VERDICTS.none;
  return `${v.symbol} ${t(v.text)}`;
}

// Why an ink of a job's summary (its verdict by its largest ΔE00 alone, as the jobs index and the
// shop overview have it) stands as it does, without its name: "Colour off: ΔE00 7.4".
/**
 * @param {{verdict: import("../figures.js").Verdict, deMax: number | null}} ink
 * @param {string} lang
 * @returns {string}
 */
export function summaryInkReason(ink, lang) {
  switch (ink.verdict) {
    case "out":
      return `${t("Colour off")}: ΔE00 ${fmt(ink.deMax, 1, lang)}`;
    case "close":
      return `${t("Close to the limit")}: ΔE00 ${fmt(ink.deMax, 1, lang)}`;
    case "none":
      return t("No solids");
    default:
      return `${t("Within tolerance")}: ΔE00 ${fmt(ink.deMax, 1, lang)}`;
  }
}
