// What the operator turns per ink: the keys whose solid density is beyond the alarm, in runs of
// neighbouring keys that want the same way ("more ink" where the density is short), each with
// the run's mean difference from target. Pure (tested under node).
import { deviationClass } from "./measure.js";

/** @typedef {import("./measure.js").RGB} RGB */
/** @typedef {import("./measure.js").InkLane} InkLane */
/** @typedef {import("./measure.js").DensityTolerance} DensityTolerance */
/**
 * One run of keys of one ink: more: open the keys (the density is short); first and last key
 * from 1; amount: the keys' mean density difference from target.
 * @typedef {{ink: string, rgb: RGB, more: boolean, first: number, last: number, amount: number}} KeyAction
 */

const round2 = (/** @type {number} */ v) => Math.round(v * 100) / 100;

/**
 * @param {{inks: InkLane[]}} model a side's model (measure.js sideModel)
 * @param {DensityTolerance} tol
 * @returns {KeyAction[]} ink by ink in the model's order, keys ascending
 */
export function keyActions(model, tol) {
  /** @type {KeyAction[]} */
  const out = [];
  for (const ink of model.inks) {
    /** @type {{action: KeyAction, sum: number} | null} */
    let run = null;
    ink.keys.forEach((v, i) => {
      const bad = v && v.dev !== null && deviationClass(v.dev, tol) === "bad";
      if (!v || v.dev === null || !bad) {
        run = null;
        return;
      }
      const more = v.dev < 0;
      if (run && run.action.more === more && run.action.last === i) {
        run.action.last = i + 1;
        run.sum += v.dev;
      } else {
        run = { action: { ink: ink.name, rgb: ink.rgb, more, first: i + 1, last: i + 1, amount: 0 }, sum: v.dev };
        out.push(run.action);
      }
      run.action.amount = round2(run.sum / (run.action.last - run.action.first + 1));
    });
  }
  return out;
}
