// The alarm: when a new sheet puts an ink beyond its tolerance (its colour off, or a key beyond
// the density alarm), a flashing mark in the bar and console and a sound, repeated until the
// operator acknowledges it; operators look at the sheet, not at the screen. An acknowledged ink
// alarms again once it has come back within and leaves again. Sheets the page finds on load
// were the operator's before: they do not alarm. Off with the setting "alarm_enabled".
import { setText, button } from "../dom.js";
import { t, inkLabel } from "../texts.js";
import { member } from "../measure.js";

/** @typedef {import("../figures.js").SideFigures} SideFigures */
/** @typedef {import("../store.js").Side} Side */

const REPEAT_MS = 15000;

/** @type {AudioContext | null} */
let audio = null;

// Three short tones. A page not yet touched may not play sound (the browser's autoplay rule):
// then only the mark flashes.
function sound() {
  try {
    audio = audio || new AudioContext();
    if (audio.state === "suspended") void audio.resume();
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.type = "square";
    osc.frequency.value = 1046;
    const t0 = audio.currentTime;
    gain.gain.setValueAtTime(0, t0);
    for (let i = 0; i < 3; i++) {
      gain.gain.setValueAtTime(0.25, t0 + i * 0.3);
      gain.gain.setValueAtTime(0, t0 + i * 0.3 + 0.18);
    }
    osc.connect(gain).connect(audio.destination);
    osc.start(t0);
    osc.stop(t0 + 0.9);
  } catch {
    // No sound on this machine: the mark still flashes.
  }
}

/** @param {import("./home.js").HomeContext} ctx */
export function homeAlarm({ state, later }) {
  /** @type {Set<string>} side:ink not within tolerance, as the operator has seen them */
  let acknowledged = new Set();
  /** @type {Set<string>} */
  let current = new Set();
  /** @type {Set<string>} what the page found on load, before the first new sheet */
  let found = new Set();
  let armed = false; // a new sheet has arrived since the page loaded
  let sounded = 0;

  const mark = button("", () => acknowledge(), { class: "notice alarm", "data-testid": "alarm", hidden: true });

  function acknowledge() {
    acknowledged = new Set(current);
    render();
  }

  // An ink back within is forgotten: leaving again alarms again.
  function forgetReturned() {
    acknowledged = new Set([...acknowledged].filter((k) => current.has(k)));
  }

  function raised() {
    if (!armed || member(state.config, "alarm_enabled") === false) return false;
    for (const k of current) if (!acknowledged.has(k)) return true;
    return false;
  }

  function ring() {
    if (!raised()) return;
    sound();
    sounded += 1;
    mark.dataset.sounded = String(sounded);
    later("alarm", REPEAT_MS, ring);
  }

  function render() {
    const on = raised();
    const was = !mark.hidden;
    mark.hidden = !on;
    if (!on) {
      later("alarm", 0, () => {}); // no more repeats
      return;
    }
    const inks = [...current].filter((k) => !acknowledged.has(k)).map((k) => inkLabel(k.replace(/^(front|back):/, "")));
    const what = `${t("Ink out of tolerance")}: ${[...new Set(inks)].join(", ")}`;
    setText(mark, `⚠ ${t("Alarm")}`);
    mark.title = `${what}. ${t("Press to acknowledge")}`;
    mark.setAttribute("aria-label", mark.title);
    if (!was) ring();
  }

  return {
    mark,

    // The sides' new figures. Until the first new sheet they are what the page found on load.
    /** @param {Record<Side, SideFigures>} sides */
    measured(sides) {
      /** @type {Set<string>} */
      const next = new Set();
      for (const side of /** @type {Side[]} */ (["front", "back"])) {
        for (const ink of sides[side].reasons) {
          if (ink.figures.verdict === "out" || ink.figures.verdict === "adjust") next.add(`${side}:${ink.name}`);
        }
      }
      if (!armed) found = current;
      current = next;
      forgetReturned();
      render();
    },

    // A new sheet arrived (after its figures): from now on inks leaving tolerance alarm.
    newSheet() {
      if (!armed) {
        armed = true;
        acknowledged = new Set(found);
        forgetReturned();
      }
      render();
    },

    renderTexts: render,
  };
}
