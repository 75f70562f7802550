// The page's files: every visible text is in the English language file, and nothing puts
// text into the page as HTML.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../ui");
// The report's PDF, drawn by the cockpit, takes its words from the same files through t("…").
const reportPdf = path.resolve(ui, "../cockpit/report/pdf");
const reportPdfSources = () =>
  fs.readdirSync(reportPdf).filter((f) => f.endsWith(".cpp")).map((f) => path.join(reportPdf, f));

function sources(dir = path.join(ui, "js")) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? sources(path.join(dir, e.name)) : e.name.endsWith(".js") ? [path.join(dir, e.name)] : []);
}

test("the English language file has every text key the page and the report's PDF use, and no others", () => {
  const en = JSON.parse(fs.readFileSync(path.join(ui, "lang/en.json"), "utf8"));
  const used = new Set();
  for (const f of [...sources(), ...reportPdfSources()]) {
    for (const m of fs.readFileSync(f, "utf8").matchAll(/\b[tT]\("((?:[^"\\]|\\.)*)"\)/g)) used.add(JSON.parse(`"${m[1]}"`));
  }
  const missing = [...used].filter((k) => typeof en[k] !== "string" || en[k] === "");
  const stale = Object.keys(en).filter((k) => !used.has(k));
  assert.deepEqual(missing, [], "texts missing from lang/en.json");
  assert.deepEqual(stale, [], "texts in lang/en.json the page no longer uses");
  // Texts reach t() as literals, or through the few helpers whose callers pass literals
  // (field and menu labels, status views, input errors, the names of texts.js), so that this check sees them all.
  const allowed = new Set(["label", "v.text", "r.error"]);
  for (const f of sources()) {
    const src = fs.readFileSync(f, "utf8").replace(/export function t\(key\)/, "");
    const computed = [...src.matchAll(/\bt\(([^")][^)]*)\)/g)].map((m) => m[1]).filter((a) => !allowed.has(a));
    assert.deepEqual(computed, [], `${path.basename(f)}: t() with a computed key`);
  }
});

test("no HTML parsing of texts anywhere in the page", () => {
  for (const f of sources()) {
    const src = fs.readFileSync(f, "utf8");
    assert.doesNotMatch(src, /innerHTML|outerHTML|insertAdjacentHTML|document\.write|\beval\(|new Function/, path.basename(f));
  }
  const html = fs.readFileSync(path.join(ui, "index.html"), "utf8");
  assert.match(html, /Content-Security-Policy/);
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, "no inline script");
  assert.doesNotMatch(html, /https?:\/\/(?!127\.0\.0\.1|localhost)/, "nothing from the network");
});

test("no two texts differ only in letter case: the cockpit reads the language files without regard to it", () => {
  for (const lang of ["en", "de"]) {
    const keys = Object.keys(JSON.parse(fs.readFileSync(path.join(ui, `lang/${lang}.json`), "utf8")));
    const seen = new Map();
    const twins = keys.filter((k) => seen.has(k.toLowerCase()) || !seen.set(k.toLowerCase(), k));
    assert.deepEqual(twins, [], `lang/${lang}.json`);
  }
});

test("the German language file translates every text of the English one", () => {
  const en = JSON.parse(fs.readFileSync(path.join(ui, "lang/en.json"), "utf8"));
  const de = JSON.parse(fs.readFileSync(path.join(ui, "lang/de.json"), "utf8"));
  assert.deepEqual(Object.keys(de).sort(), Object.keys(en).sort(), "the same keys");
  assert.deepEqual(Object.entries(de).filter(([, v]) => typeof v !== "string" || v.trim() === ""), [], "no empty text");
  // Names and symbols stay as they are; everything else is German.
  const same = Object.keys(en).filter((k) => de[k] === en[k]);
  assert.deepEqual(same, ["Alarm", "Cyan", "L*a*b*", "Magenta", "Name", "OK", "Suffix", "ΔE00"]);
});
