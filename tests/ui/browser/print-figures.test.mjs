// The console's print figures in chromium against the recording bridge: per side the tone value
// increase, grey balance and paper white shown equal those the model computes from the pushed
// measurement, in English and German; the plain lines for what a measurement lacks; the
// characteristic switched in the settings; nothing of it in the bars.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openPage, EN } from "../support/session.mjs";
import { UI_DIR } from "../support/cockpit.mjs";
import { initialState } from "../../../ui/js/store.js";
import { printFigures } from "../../../ui/js/print-figures.js";
import { VERDICTS } from "../../../ui/js/figures.js";
import { fmt } from "../../../ui/js/format.js";
import * as fx from "../support/fixtures.mjs";

const DE = JSON.parse(fs.readFileSync(path.join(UI_DIR, "lang/de.json"), "utf8"));

// The sample job with a control strip's tint, grey and paper patches on the front.
const front = () => ({ ...fx.measurement(), Patches: [...fx.measurement().Patches, ...fx.printPatches(fx.INKS, fx.KEYS)] });

// What the block must show, from the model over the same documents.
function expected(config, texts) {
  const lang = config.language;
  const tr = (k) => texts[k] || k;
  const s = Object.assign(initialState(), { config, measurement: { front: front(), back: {} } });
  const m = printFigures(s, "front");
  const f1 = (v) => fmt(v, 1, lang);
  const d1 = (v) => fmt(v, 1, lang, true);
  const verdict = (v) => `${VERDICTS[v].symbol} ${tr(VERDICTS[v].text)}`;
  return {
    id: m.aims.id,
    tvi: m.inks.flatMap((i) => i.tints.map((x) => [i.name, `${fmt(x.tint, 0, lang)} %`, f1(x.tvi), f1(x.aim), d1(x.deviation), verdict(x.verdict)])),
    grey: m.grey.map((g) => [`${tr("Grey")} ${g.tone} %`, `${f1(g.a)} / ${f1(g.b)}`, `${f1(g.aimA)} / ${f1(g.aimB)}`, d1(g.da), d1(g.db), f1(g.dCh), verdict(g.verdict)]),
    paper: [[tr("Paper"), `${f1(m.paper.lab.L)} / ${f1(m.paper.lab.a)} / ${f1(m.paper.lab.b)}`,
      `${f1(m.aims.paper.L)} / ${f1(m.aims.paper.a)} / ${f1(m.aims.paper.b)}`, d1(m.paper.dL), d1(m.paper.da), d1(m.paper.db), verdict(m.paper.verdict)]],
    verdict: verdict(m.verdict),
  };
}

const rows = (page, testid) => page.locator(`[data-testid=${testid}] tbody tr`).evaluateAll((trs) =>
  trs.map((r) => [...r.children].map((c) => c.textContent.trim())));

async function shown(page) {
  return {
    id: (await page.getByTestId("print-front").locator("summary .print-title").textContent()).split(" · ")[1],
    tvi: await rows(page, "tvi-front"),
    grey: await rows(page, "grey-front"),
    paper: await rows(page, "paper-front"),
    verdict: await page.getByTestId("print-verdict-front").textContent(),
  };
}

for (const [language, texts] of [["en", EN], ["de", DE]]) {
  test(`the console's print figures (${language})`, async (t) => {
    const config = fx.config({ language, print_characteristic: "FOGRA51" });
    const s = await openPage({ width: 1280, height: 800, config, texts });
    const { page } = s;
    t.after(() => s.close());
    const tr = (k) => texts[k];
    await s.push({ ...front(), _commit: "cockpit/LoadMeasurementFront" });

    const want = expected(config, texts);
    assert.ok(want.tvi.length >= 12 && want.grey.length === 1, "the fixture has tints and greys");
    assert.deepEqual(await shown(page), want);
    assert.match((await page.getByTestId("print-front").locator("summary").textContent()), new RegExp(`^${tr("Print figures")} · FOGRA51`));
    await s.screenshot(`print-figures-${language}`);

    // A back with solids only (its paper patches without L*a*b*): one line for all three; with
    // tints only: a line for each of the others.
    await s.push({ ...fx.measurement(12, "Back"), _commit: "cockpit/LoadMeasurementBack" });
    assert.equal(await page.getByTestId("print-none-back").textContent(), tr("No tint, grey or paper patches in this measurement"));
    assert.equal(await page.locator("[data-testid=print-back] table").count(), 0, "no empty tables");
    const tints = fx.printPatches(["black"], fx.KEYS).filter((p) => p.PatchType === "TVI");
    await s.push({ ...fx.measurement(12, "Back"), Patches: [...fx.measurement().Patches, ...tints], _commit: "cockpit/LoadMeasurementBack" });
    assert.equal(await page.locator("[data-testid=tvi-back] tbody tr").count(), 2, "black at 40 and 80 %");
    for (const [id, text] of [["grey-none-back", "No grey patches in this measurement"], ["paper-none-back", "No paper patches in this measurement"]]) {
      assert.equal(await page.getByTestId(id).textContent(), tr(text));
    }

    // Another characteristic chosen in the settings: its aims.
    const other = { ...config, print_characteristic: "FOGRA39" };
    await s.push({ ...other, _commit: "cockpit/LoadSettings" });
    assert.deepEqual(await shown(page), expected(other, texts));
    assert.equal((await shown(page)).id, "FOGRA39");
    assert.deepEqual(s.errors, []);
  });
}

test("the bars show no print figures; a side without a measurement no block", async (t) => {
  const s = await openPage({ width: 110, height: 1000 });
  const { page } = s;
  t.after(() => s.close());
  await s.push({ ...front(), _commit: "cockpit/LoadMeasurementFront" });
  assert.equal(await page.getByTestId("print-front").isVisible(), false);
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.getByTestId("print-front").waitFor();
  assert.equal(await page.getByTestId("print-back").isVisible(), false, "the back has no measurement");
  // Folded, it stays folded when the next sheet comes.
  await page.getByTestId("print-front").locator("summary").click();
  await s.push({ ...front(), Number: 13, _commit: "cockpit/LoadMeasurementFront" });
  assert.equal(await page.getByTestId("print-front").evaluate((d) => d.open), false);
  assert.deepEqual(s.errors, []);
});
