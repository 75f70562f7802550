// The print characteristics the console's print figures are measured against, by the id the
// configuration's "print_characteristic" names, and their aims: tone value increase at 50 %
// per kind of ink, the paper white and the tolerances (production print). The first is the
// default. The one home of this table; where its figures come from: ui/README.md.
import { T } from "./texts.js";

/** @typedef {{L: number, a: number, b: number}} Lab */
/**
 * One characteristic's aims. tvi50: the tone value increase at 50 % nominal in percent points,
 * of the chromatic inks (cmy; a spot colour takes it too) and of black; the other tints follow
 * the curve of tviAim(). Tolerances: TVI ± percent points, paper per coordinate, grey ΔCh.
 * @typedef {object} PrintAims
 * @property {string} id
 * @property {string} label
 * @property {{cmy: number, black: number}} tvi50
 * @property {Lab} paper
 * @property {{tvi: number, paper: Lab, grey: number}} tolerance
 */

/** @type {[id: string, label: string][]} */
export const PRINT_CHARACTERISTICS = [
  ["FOGRA51", T("Premium coated paper (FOGRA51)")],
  ["FOGRA52", T("Uncoated paper (FOGRA52)")],
  ["FOGRA39", T("Coated paper (FOGRA39)")],
];

// ISO 12647-2:2013, tone value increase at 50 % of the curves A to E.
const CURVE = { A: 13, B: 16, C: 19, D: 22, E: 25 };
// Production print: TVI ±4, paper ±3 L*, ±2 a*, ±2 b*; grey balance ΔCh 1.5 (our choice).
const TOLERANCE = { tvi: 4, paper: { L: 3, a: 2, b: 2 }, grey: 1.5 };

/** @type {Record<string, Omit<PrintAims, "id" | "label">>} */
const AIMS = {
  // Premium coated (PC1): CMY curve A, K curve B.
  FOGRA51: { tvi50: { cmy: CURVE.A, black: CURVE.B }, paper: { L: 95, a: 1, b: -4 }, tolerance: TOLERANCE },
  // Uncoated (PC5): CMY curve C, K curve D.
  FOGRA52: { tvi50: { cmy: CURVE.C, black: CURVE.D }, paper: { L: 95, a: 1, b: -4 }, tolerance: TOLERANCE },
  // ISO 12647-2:2004, paper types 1 and 2.
  FOGRA39: { tvi50: { cmy: 14, black: 17 }, paper: { L: 95, a: 0, b: -2 }, tolerance: TOLERANCE },
};

// The aims of a characteristic id; an unknown or missing id gives the default (the first).
/**
 * @param {unknown} id
 * @returns {PrintAims}
 */
export function printAims(id) {
  const row = PRINT_CHARACTERISTICS.find(([i]) => i === id) || PRINT_CHARACTERISTICS[0];
  return { id: row[0], label: row[1], ...AIMS[row[0]] };
}

// The aim at another tint: a parabola through 0 at paper and solid and the 50 % value at 50 %,
// TVI(t) = TVI50 · 4t(1 − t) (t the nominal tint as a fraction).
/**
 * @param {PrintAims} aims
 * @param {boolean} black
 * @param {number} tint nominal tint in percent
 * @returns {number} percent points
 */
export function tviAim(aims, black, tint) {
  const t = tint / 100;
  return (black ? aims.tvi50.black : aims.tvi50.cmy) * 4 * t * (1 - t);
}
