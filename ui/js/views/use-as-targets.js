// "Use as targets" of an archived job: asks the cockpit to take the job's targets for the current
// job. When the current targets come from a measured OK sheet the cockpit changes nothing and
// asks first; the operator confirms here. Then it names the inks taken and those without a match,
// and the jobs list is asked for again.
import { h, button, clear, setText } from "../dom.js";
import { t } from "../texts.js";
import { Op } from "../protocol.js";

/** @typedef {import("../store.js").State} State */
/** @typedef {import("../store.js").UseAsTargetsResult} UseAsTargetsResult */

/**
 * @param {string} side "front" or "back"
 * @returns {string}
 */
function sideWord(side) {
  return side.toLowerCase() === "back" ? t("Back") : t("Front");
}

/**
 * @param {string} job the archived job's id
 * @param {State} state the page's state (its useAsTargets answers)
 * @param {import("../bridge.js").Bridge} bridge
 */
export function useAsTargets(job, state, bridge) {
  // Only answers that come after this view's own request count.
  let seen = state.useAsTargets ? state.useAsTargets.seq : 0;
  let waiting = false;
  const start = button("", () => ask(""), { class: "primary", "data-testid": "use-as-targets" });
  const result = h("div", { class: "targets-result", "data-testid": "targets-result", role: "status", hidden: true });
  const question = h("p", { class: "box-text" });
  const yes = button("", () => {
    dialog.hidden = true;
    ask("confirm");
  }, { class: "primary", "data-testid": "confirm-targets" });
  const cancel = () => {
    dialog.hidden = true;
    waiting = false;
    start.disabled = false;
  };
  const no = button("", cancel, { "data-testid": "cancel-targets" });
  const dialog = h("div", { class: "overlay message", role: "alertdialog", "aria-modal": "true", "data-testid": "targets-dialog", hidden: true },
    h("div", { class: "box" }, question, h("div", { class: "box-buttons" }, no, yes)));
  dialog.addEventListener("keydown", (e) => {
    if (e.key === "Escape") cancel();
  });

  /** @param {"" | "confirm"} confirm */
  function ask(confirm) {
    waiting = true;
    start.disabled = true;
    result.hidden = true;
    bridge.call(Op.UseAsTargets, job, confirm);
  }

  /** @param {UseAsTargetsResult} r */
  function showResult(r) {
    clear(result);
    result.hidden = false;
    result.className = `targets-result ${r.state}`;
    if (r.state === "error") {
      result.append(h("p", {}, `${t("The targets could not be taken")}: ${r.message || t("unknown error")}`));
      return;
    }
    result.append(h("p", {}, r.matched.length ? t("Targets taken from this job:") : t("No targets were taken.")));
    if (r.matched.length) {
      result.append(h("ul", { "data-testid": "targets-matched" }, r.matched.map((m) =>
        h("li", {}, `${sideWord(m.side)}: ${m.ink}${m.from && m.from !== m.ink ? ` ← ${m.from}` : ""}`))));
    }
    if (r.unmatched.length) {
      result.append(h("p", {}, t("No match in this job, targets kept:")),
        h("ul", { "data-testid": "targets-unmatched" }, r.unmatched.map((m) => h("li", {}, `${sideWord(m.side)}: ${m.ink}`))));
    }
  }

  return {
    start,
    result,
    dialog,

    renderTexts() {
      setText(start, t("Use as targets"));
      setText(question, t("The current job's targets come from a measured OK sheet. Replace them with this job's targets?"));
      setText(yes, t("Replace targets"));
      setText(no, t("Cancel"));
    },

    // The cockpit's answer to this job's request.
    update() {
      const r = state.useAsTargets;
      if (!r || r.seq === seen || r.id !== job || !waiting) return;
      seen = r.seq;
      if (r.state === "confirm") {
        dialog.hidden = false;
        yes.focus();
        return;
      }
      waiting = false;
      start.disabled = false;
      showResult(r);
      if (r.state === "done") bridge.call(Op.LoadJobs);
    },
  };
}
