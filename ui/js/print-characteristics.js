// The print characteristics the console's print figures are measured against, by the id the
// configuration's "print_characteristic" names. The first is the default.
import { T } from "./texts.js";

/** @type {[id: string, label: string][]} */
export const PRINT_CHARACTERISTICS = [
  ["FOGRA51", T("Premium coated paper (FOGRA51)")],
  ["FOGRA52", T("Uncoated paper (FOGRA52)")],
  ["FOGRA39", T("Coated paper (FOGRA39)")],
];
