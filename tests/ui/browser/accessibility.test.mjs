// Every route in the console (1280x800) and in the vertical bar (110x1080), English and German,
// checked by axe-core (support/axe.mjs): no critical or serious
// violation (contrast, names, a scrolling region the keyboard cannot reach, ...) and none of a
// few moderate ones; the keyboard visits the console in the order it is drawn.
import test from "node:test";
import assert from "node:assert/strict";
import { violations } from "../support/axe.mjs";
import { openLargeJob, showRoute, ROUTES, LANGUAGES, JOB } from "../support/large-job.mjs";
import * as fx from "../support/fixtures.mjs";
import { twoSideReport } from "../support/report-fixtures.mjs";

// The large job's front with its inks in turn within tolerance, close to the limit and out.
function graded() {
  const m = fx.bigMeasurement(31, "Front", 30);
  const scale = [{ de: 0.3, d: 0.3 }, { de: 0.75, d: 0.5 }, { de: 1, d: 1 }];
  m.Patches = m.Patches.map((p) => {
    const ink = fx.BIG_INKS.indexOf(p.InkName);
    if (ink < 0) return p; // the strip's tints, greys and paper
    const f = scale[ink % 3];
    return { ...p, DeltaE2000: p.DeltaE2000 * f.de, Density: 1.4 + (p.Density - 1.4) * f.d };
  });
  return m;
}

for (const [lang] of LANGUAGES) {
  test(`every route has no serious accessibility fault (${lang})`, async (t) => {
    for (const [width, height] of [[1280, 800], [110, 1080]]) {
      await t.test(`${width}x${height}`, async () => {
        const s = await openLargeJob({ width, height, lang });
        try {
          const problems = [];
          for (const route of ROUTES) {
            await showRoute(s, route);
            for (const v of await violations(s.page)) problems.push(`${route}: ${v}`);
          }
          // The archived job's colour report: the cockpit's answer pushed once the view asked.
          const report = `qxcockpit/jobs/${JOB}/report`;
          await s.page.evaluate((r) => (location.hash = `#/${r}`), report);
          await s.page.waitForSelector("[data-testid=report-loading]");
          await s.push({ _commit: "cockpit/LoadJobReport", id: JOB, report: { ...twoSideReport(), job_id: JOB } });
          await s.page.waitForSelector("[data-testid=report-distribution-back]");
          for (const v of await violations(s.page)) problems.push(`${report}: ${v}`);
          // Every verdict's colours on their rows: inks within, close to the limit, with keys to adjust and out.
          await showRoute(s, "qxcockpit/home");
          await s.push({ ...graded(), _commit: "cockpit/LoadMeasurementFront" });
          await s.page.evaluate(() => document.querySelectorAll(".flash").forEach((e) => e.classList.remove("flash")));
          assert.deepEqual(await s.page.locator("[data-testid=inks-front] [data-verdict]").evaluateAll((els) => [...new Set(els.map((e) => e.dataset.verdict))].sort()),
            ["adjust", "close", "out", "within"]);
          for (const v of await violations(s.page)) problems.push(`graded verdicts: ${v}`);
          assert.deepEqual(problems, []);
          assert.deepEqual(s.errors, []);
        } finally {
          await s.close();
        }
      });
    }
  });
}

test("the console's tab order follows what is drawn: buttons above first, then each side", async () => {
  const s = await openLargeJob({ width: 1280, height: 800 });
  try {
    await showRoute(s, "qxcockpit/home");
    const order = [];
    for (let i = 0; i < 40; i++) {
      await s.page.keyboard.press("Tab");
      const at = await s.page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el === document.body) return null;
        const r = el.getBoundingClientRect();
        return { id: el.dataset.testid || el.textContent.trim(), side: el.closest(".side")?.dataset.side || "", top: r.top };
      });
      if (!at || (order.length && at.id === order[0].id)) break;
      order.push(at);
    }
    const firstSide = order.findIndex((o) => o.side);
    assert.ok(firstSide > 0, "something before the sides");
    assert.ok(order.slice(0, firstSide).some((o) => o.id === "action-OpenSettings"), "the top buttons before the sides");
    assert.ok(order.slice(firstSide).every((o) => o.side), "nothing of the top after the sides");
    const sides = order.slice(firstSide).map((o) => o.side);
    assert.deepEqual([...new Set(sides)], ["front", "back"], "front, then back");
    const transfer = order.findIndex((o) => o.id === "transfer-upper");
    assert.ok(transfer >= 0, "the transfer button is reached");
  } finally {
    await s.close();
  }
});
