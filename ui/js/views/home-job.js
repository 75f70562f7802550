// The job's part of the bar and console: the job name and sheet counter (the header), the
// "Scan started" and loop-attention notices, and the chips of the job's archive and
// linearization status.
import { h, setText, clear, button } from "../dom.js";
import { t } from "../texts.js";
import { member } from "../measure.js";
import { Op } from "../protocol.js";
import { statusView } from "./home-status.js";

const SCAN_NOTICE_MS = 60000;

/** @param {import("./home.js").HomeContext} ctx */
export function homeJob({ state, call, later }) {
  // The view's title: the job.
  const job = h("h1", { class: "job-name", "data-testid": "job-name" });
  const counter = h("div", { class: "sheet-counter", "data-testid": "sheet-counter" });
  const scan = h("div", { class: "notice scan", "data-testid": "scan-started", hidden: true });
  const attention = button("", () => call(Op.OpenLoop), {
    class: "notice attention",
    "data-testid": "loop-attention",
    hidden: true,
  });
  const jobStatus = h("div", { class: "job-status", "data-testid": "job-status" });

  return {
    header: h("header", { class: "job" }, job, counter),
    scan,
    attention,
    jobStatus,

    renderTexts() {
      setText(attention, t("Loop needs attention"));
      setText(scan, t("Scan started"));
    },

    renderJob() {
      const name = member(state.status, "name") || member(state.press, "currentjob_name") || "";
      setText(job, name || t("No job"));
      job.title = job.textContent ?? ""; // cut short in the bars
      job.classList.toggle("empty", !name);
    },

    renderCounter() {
      const c = state.sheetCounter;
      counter.hidden = c === null;
      if (c === null) return;
      counter.classList.toggle("error", c.isError);
      setText(counter, c.isError ? t("Sheet counter error") : `${t("Counter")} ${c.value}`);
    },

    renderJobStatus() {
      clear(jobStatus);
      for (const key of /** @type {("archive" | "linearize")[]} */ (["archive", "linearize"])) {
        const code = state.sideStatus[key];
        if (!code) continue;
        const v = statusView(code);
        jobStatus.append(h("div", { class: `chip ${v.lamp}` }, v.raw ? v.text : t(v.text)));
      }
      jobStatus.hidden = !jobStatus.firstChild;
    },

    renderAttention() {
      attention.hidden = !state.loopAttention;
    },

    // A scan began: the notice shows until new data arrives, at most a minute.
    scanStarted() {
      scan.hidden = false;
      later("scan", SCAN_NOTICE_MS, () => (scan.hidden = true));
    },

    newData() {
      scan.hidden = true;
    },
  };
}
