// Per side, from the latest measurement, against the configured print characteristic
// (print-characteristics.js): the tone value increase of each ink at each measured tint, the
// grey balance of the grey patches and the paper white. Pure (tested under node).
import { member, isInkSolid } from "./measure.js";
import { verdictOf, worse } from "./figures.js";
import { printAims, tviAim } from "./print-characteristics.js";

/** @typedef {import("./store.js").State} State */
/** @typedef {import("./store.js").Side} Side */
/** @typedef {import("./figures.js").Verdict} Verdict */
/** @typedef {import("./print-characteristics.js").Lab} Lab */
/** @typedef {import("./print-characteristics.js").PrintAims} PrintAims */
/**
 * One tint of an ink: the mean density of its valid patches, its tone value against the ink's
 * mean solid and the TVI (tone value − nominal) against the aim; null without a solid.
 * @typedef {object} TintFigures
 * @property {number} tint nominal, percent
 * @property {number} patches
 * @property {number} density
 * @property {number | null} tone
 * @property {number | null} tvi
 * @property {number} aim
 * @property {number | null} deviation
 * @property {Verdict} verdict
 */
/** @typedef {{name: string, solid: number | null, tints: TintFigures[], verdict: Verdict}} InkTvi */
/**
 * A grey patch group (by its tone, the grey code's first number): the mean a*, b* of its valid
 * patches against the paper's share left at that tone.
 * @typedef {{tone: number, patches: number, a: number, b: number, aimA: number, aimB: number, da: number, db: number, dCh: number, verdict: Verdict}} GreyFigures
 */
/** @typedef {{patches: number, lab: Lab, dL: number, da: number, db: number, verdict: Verdict}} PaperFigures */
/**
 * @typedef {object} PrintFigures
 * @property {PrintAims} aims
 * @property {InkTvi[]} inks the inks with tint patches
 * @property {GreyFigures[]} grey by tone, lightest first
 * @property {"measured" | "aim"} greyPaper the paper the grey aims start from: measured, else the aim
 * @property {PaperFigures | null} paper
 * @property {Verdict} verdict the worst of all
 */

// Tone value from densities (Murray–Davies; Yule–Nielsen for n ≠ 1), as the colorimetry library
// computes it (colorimetry/src/tvi.cpp): 100 (1 − 10^((Dp − Dt)/n)) / (1 − 10^((Dp − Ds)/n)); a
// solid as dark as the paper gives 0, a factor of 0 is taken as 1. The library reports
// |nominal − tone|; the page keeps the sign (a tint printing sharper than nominal is negative).
/**
 * @param {number} paper density of the paper (0 for paper-relative densities)
 * @param {number} solid
 * @param {number} tint
 * @param {number} [n] Yule–Nielsen factor
 * @returns {number} percent
 */
export function toneValue(paper, solid, tint, n = 1) {
  const f = n === 0 ? 1 : n;
  const a = 1 - 10 ** ((paper - solid) / f);
  return a === 0 ? 0 : (100 * (1 - 10 ** ((paper - tint) / f))) / a;
}

// The figures' verdict against a tolerance is the solids' rule (figures.js).
export { verdictOf };

/**
 * @param {unknown} v
 * @returns {number | null}
 */
function number(v) {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : null;
}

// A patch's L*a*b*, or null when it has none (a scan without colour writes 0, 0, 0).
/**
 * @param {unknown} p
 * @returns {Lab | null}
 */
function labOf(p) {
  const lab = member(p, "LAB");
  const L = number(member(lab, "L"));
  const a = number(member(lab, "a"));
  const b = number(member(lab, "b"));
  if (L === null || a === null || b === null || (L === 0 && a === 0 && b === 0)) return null;
  return { L, a, b };
}

/**
 * @param {Lab[]} labs
 * @returns {Lab}
 */
function meanLab(labs) {
  const n = labs.length;
  const sum = labs.reduce((s, x) => ({ L: s.L + x.L, a: s.a + x.a, b: s.b + x.b }), { L: 0, a: 0, b: 0 });
  return { L: sum.L / n, a: sum.a / n, b: sum.b / n };
}

const mean = (/** @type {number[]} */ xs) => xs.reduce((s, x) => s + x, 0) / xs.length;

/**
 * @param {Map<string, number[]>} solids ink -> densities
 * @param {Map<string, Map<number, number[]>>} tints ink -> nominal tint -> densities
 * @param {string[]} order
 * @param {PrintAims} aims
 * @returns {InkTvi[]}
 */
function inkTvi(solids, tints, order, aims) {
  return order.map((name) => {
    const s = solids.get(name);
    const solid = s ? mean(s) : null;
    const black = String(name).toLowerCase() === "black";
    /** @type {Verdict} */
    let verdict = "none";
    const byTint = /** @type {Map<number, number[]>} */ (tints.get(name));
    const list = [...byTint.keys()].sort((a, b) => a - b).map((tint) => {
      const densities = /** @type {number[]} */ (byTint.get(tint));
      const density = mean(densities);
      const tone = solid === null ? null : toneValue(0, solid, density);
      const tvi = tone === null ? null : tone - tint;
      const aim = tviAim(aims, black, tint);
      const deviation = tvi === null ? null : tvi - aim;
      const v = verdictOf(deviation, aims.tolerance.tvi);
      verdict = worse(verdict, v);
      return { tint, patches: densities.length, density, tone, tvi, aim, deviation, verdict: v };
    });
    return { name, solid, tints: list, verdict };
  });
}

// The side's print figures against the characteristic of state.config.
/**
 * @param {State} state
 * @param {Side} side
 * @returns {PrintFigures}
 */
export function printFigures(state, side) {
  const aims = printAims(member(state.config, "print_characteristic"));
  const m = state.measurement[side] || {};
  const patches = member(m, "Patches");
  /** @type {Map<string, number[]>} */
  const solids = new Map();
  /** @type {Map<string, Map<number, number[]>>} */
  const tints = new Map();
  /** @type {Map<number, Lab[]>} */
  const greys = new Map();
  /** @type {Lab[]} */
  const papers = [];
  for (const p of Array.isArray(patches) ? patches : []) {
    if (!p || typeof p !== "object" || member(p, "IsValid") === false) continue;
    const type = member(p, "PatchType");
    const ink = member(p, "InkName");
    const density = number(member(p, "Density"));
    const position = number(member(p, "TVIPosition"));
    if (isInkSolid(type, true, number(member(p, "Key")) ?? 0, ink)) {
      if (density !== null) solids.set(ink, [...(solids.get(ink) || []), density]);
    } else if (type === "TVI") {
      if (density === null || position === null || !(position > 0 && position < 100)) continue;
      if (typeof ink !== "string" || ink === "" || ink === "N/A") continue;
      const byTint = tints.get(ink) || new Map();
      byTint.set(position, [...(byTint.get(position) || []), density]);
      tints.set(ink, byTint);
    } else if (type === "Gray" || type === "Paper") {
      const lab = labOf(p);
      if (!lab) continue;
      if (type === "Paper") papers.push(lab);
      // A grey without its code's tone (position 0) has no aim.
      else if (position !== null && position > 0 && position <= 100) greys.set(position, [...(greys.get(position) || []), lab]);
    }
  }

  // The inks in the measurement's order ("Inks"), then as their patches came.
  const listed = member(m, "Inks");
  const order = (Array.isArray(listed) ? listed.filter((n) => tints.has(n)) : []);
  for (const n of tints.keys()) if (!order.includes(n)) order.push(n);
  const inks = inkTvi(solids, tints, [...new Set(order)], aims);

  const paperLab = papers.length ? meanLab(papers) : null;
  /** @type {PaperFigures | null} */
  const paper = paperLab && {
    patches: papers.length,
    lab: paperLab,
    dL: paperLab.L - aims.paper.L,
    da: paperLab.a - aims.paper.a,
    db: paperLab.b - aims.paper.b,
    verdict: /** @type {Verdict} */ ("none"),
  };
  if (paper) {
    for (const c of /** @type {(keyof Lab)[]} */ (["L", "a", "b"])) {
      paper.verdict = worse(paper.verdict, verdictOf(paperLab[c] - aims.paper[c], aims.tolerance.paper[c]));
    }
  }

  // Grey balance: the aim is the paper's a*, b* share left at the grey's tone, the rule of the
  // colour toolbox's TColors::AdjustABForGrayBalance (cockpit/colour/colors_gray.cpp).
  const base = paperLab || aims.paper;
  const grey = [...greys.keys()].sort((a, b) => a - b).map((tone) => {
    const labs = /** @type {Lab[]} */ (greys.get(tone));
    const lab = meanLab(labs);
    const aimA = ((100 - tone) * base.a) / 100;
    const aimB = ((100 - tone) * base.b) / 100;
    const da = lab.a - aimA;
    const db = lab.b - aimB;
    const dCh = Math.sqrt(da * da + db * db);
    return { tone, patches: labs.length, a: lab.a, b: lab.b, aimA, aimB, da, db, dCh, verdict: verdictOf(dCh, aims.tolerance.grey) };
  });

  let verdict = paper ? paper.verdict : /** @type {Verdict} */ ("none");
  for (const x of [...inks, ...grey]) verdict = worse(verdict, x.verdict);
  return { aims, inks, grey, greyPaper: paperLab ? "measured" : "aim", paper, verdict };
}
