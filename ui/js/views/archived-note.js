// What an archived job's view shows while the job's documents are on their way, or when the
// cockpit could not read them.
import { h } from "../dom.js";
import { t } from "../texts.js";

/**
 * @param {{error: string} | null} answer the cockpit's answer, null while none came
 * @returns {HTMLElement}
 */
export function archivedNote(answer) {
  if (!answer) return h("p", { class: "empty-note", "data-testid": "job-loading" }, t("Loading…"));
  return h("p", { class: "error-note", "data-testid": "job-error", role: "alert" }, `${t("The job could not be read")}: ${answer.error}`);
}
