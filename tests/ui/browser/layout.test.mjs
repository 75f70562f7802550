// Every route at the seven shapes the page is shown in (the docked vertical bar, the floating
// one, the horizontal bar, a laptop's browser window, a tablet upright, a full HD and a 4K
// screen), in English and in German: the layout the shape asks for, nothing overflowing,
// overlapping, cut or broken inside a word, the ink figures large enough to read from the press
// (support/layout-check.mjs), a screenshot of each as a test artefact.
import test from "node:test";
import assert from "node:assert/strict";
import { openPage } from "../support/session.mjs";
import { layoutProblems } from "../support/layout-check.mjs";
import { openLargeJob, showRoute, routeName, ROUTES, LANGUAGES } from "../support/large-job.mjs";
import * as fx from "../support/fixtures.mjs";

const SIZES = [
  [110, 1080, "vertical"],
  [110, 750, "vertical"],
  [1920, 110, "horizontal"],
  [1280, 800, "console"],
  [768, 1024, "console"],
  [1920, 1080, "console"],
  [3840, 2160, "console"],
];

for (const [lang] of LANGUAGES) {
  test(`every route at every size (${lang}): no overflow, overlap, cut or broken word`, async (t) => {
    for (const [width, height, layout] of SIZES) {
      await t.test(`${width}x${height}`, async () => {
        const s = await openLargeJob({ width, height, lang });
        try {
          for (const route of ROUTES) {
            await showRoute(s, route);
            if (route === "qxcockpit/home") {
              assert.equal(await s.page.evaluate(() => document.body.dataset.orientation), layout, "the shape picks the layout");
              // In the bars, each ink still shows its verdict and its largest ΔE00.
              const shown = await s.page.locator("[data-testid=inks-front] [data-verdict]").evaluateAll((els) =>
                els.map((e) => e.getClientRects().length > 0 && /[✓!↕✗–]/.test(e.textContent) && /\d/.test(e.textContent)));
              assert.deepEqual(shown, fx.BIG_INKS.map(() => true), "every ink with its verdict and ΔE00");
              // The keys to turn are in view (the narrow floating horizontal bar has no room).
              if (!(layout === "horizontal" && width < 1200)) {
                const list = await s.page.getByTestId("actions-front").boundingBox();
                assert.ok(list && list.height >= 12, `the keys to turn have room: ${JSON.stringify(list)}`);
              }
            }
            if (route === "qxcockpit/keys") {
              // Each unit's keys in rows of one length (the last may be shorter), key 1 first: the sheet's order.
              const rows = await s.page.locator(".unit .keys").first().evaluate((row) => {
                const at = new Map();
                for (const k of row.children) {
                  const top = Math.round(k.getBoundingClientRect().top);
                  at.set(top, [...(at.get(top) || []), [Math.round(k.getBoundingClientRect().left), Number(k.dataset.key)]]);
                }
                return [...at.values()];
              });
              const keys = rows.flatMap((r) => [...r].sort((a, b) => a[0] - b[0]).map(([, k]) => k));
              assert.deepEqual(keys, Array.from({ length: 40 }, (_, i) => i + 1), "left to right, row by row");
              assert.ok(rows.slice(0, -1).every((r) => r.length === rows[0].length) && rows.at(-1).length <= rows[0].length, `rows ${rows.map((r) => r.length)}`);
            }
            await s.screenshot(`layout-${lang}-${routeName(route)}-${width}x${height}`, { fullPage: layout === "console" && route !== "qxcockpit/home" });
            assert.deepEqual(await layoutProblems(s.page), [], `${route} at ${width}x${height}`);
          }
          assert.deepEqual(s.errors, []);
        } finally {
          await s.close();
        }
      });
    }
  });
}

test("the transfer buttons stay in view in the console, whatever is scrolled", async (t) => {
  for (const [width, height] of [[768, 1024], [1280, 800], [1920, 1080]]) {
    await t.test(`${width}x${height}`, async () => {
      const s = await openLargeJob({ width, height });
      try {
        const inView = () => s.page.evaluate(() => ["upper", "lower"].map((w) => {
          const el = document.querySelector(`[data-testid=transfer-${w}]`);
          const r = el.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return r.top >= 0 && r.bottom <= innerHeight && r.height >= 40 && el.contains(hit);
        }));
        assert.deepEqual(await inView(), [true, true], "at the start");
        await s.page.evaluate(() => document.querySelector(".home").scrollTo(0, 1e6));
        assert.deepEqual(await inView(), [true, true], "scrolled to the end");
        await s.screenshot(`layout-en-home-scrolled-${width}x${height}`);
        assert.deepEqual(await layoutProblems(s.page), []);
      } finally {
        await s.close();
      }
    });
  }
});

test("long names: a transfer label from the settings, a spot ink from a scan", async (t) => {
  const long = "Transfer the upper side's keys to the press now, please";
  const ink = "PANTONE 7546 C Extra Long Name From The Scanner Library";
  for (const [width, height] of [[110, 1080], [1920, 110], [1280, 800]]) {
    await t.test(`${width}x${height}`, async () => {
      const s = await openPage({ width, height, config: fx.config({ transfer_upper_text: long, transfer_lower_text: long }) });
      try {
        const m = fx.measurement();
        m.Inks = m.Inks.map((n) => (n === "HKS 13" ? ink : n));
        m.Patches = m.Patches.map((p) => (p.InkName === "HKS 13" ? { ...p, InkName: ink } : p));
        await s.push({ ...m, _commit: "cockpit/LoadMeasurementFront" });
        const transfer = s.page.getByTestId("transfer-upper");
        assert.equal(await transfer.getAttribute("title"), long, "the full label in the title");
        await s.screenshot(`layout-en-long-names-${width}x${height}`);
        assert.deepEqual(await layoutProblems(s.page), []);
        await showRoute(s, "qxcockpit/measurement/front");
        assert.deepEqual(await layoutProblems(s.page), [], "the patches");
        const cell = s.page.locator("[data-testid=patch-table] td", { hasText: "PANTONE 7546" }).first();
        assert.equal(await cell.getAttribute("title"), ink, "the full ink name in the title");
        if (width >= 1280) {
          assert.ok(await s.page.getByTestId("patch-table").evaluate((t) => t.offsetWidth <= t.parentElement.clientWidth), "the table on the screen");
        }
      } finally {
        await s.close();
      }
    });
  }
});

test("the text size setting scales the page's type, the language is the page's", async () => {
  const s = await openPage({ width: 1920, height: 1080, config: fx.config({ text_size: 200 }) });
  try {
    const root = () => s.page.evaluate(() => [parseFloat(getComputedStyle(document.documentElement).fontSize), document.documentElement.lang]);
    const [large, lang] = await root();
    assert.equal(lang, "en");
    assert.deepEqual(await layoutProblems(s.page), [], "at 200 %");
    await s.screenshot("layout-en-home-1920x1080-text-200");
    await s.push({ ...fx.config({ text_size: 100, language: "de" }), _commit: "cockpit/LoadSettings" });
    const [normal, de] = await root();
    assert.ok(Math.abs(large - 2 * normal) < 0.1, `${large} px at 200 %, ${normal} px at 100 %`);
    assert.equal(de, "de");
  } finally {
    await s.close();
  }
});

test("the floating horizontal bar (1000x110) and a small console still fit", async (t) => {
  for (const [width, height] of [[1000, 110], [480, 400]]) {
    await t.test(`${width}x${height}`, async () => {
      const s = await openPage({ width, height });
      try {
        await s.screenshot(`layout-home-${width}x${height}`);
        assert.deepEqual(await layoutProblems(s.page), []);
      } finally {
        await s.close();
      }
    });
  }
});
