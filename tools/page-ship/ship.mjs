// Writes the page as it is installed: ui/ without what only its developers read. The modules'
// comments and JSDoc types (checked by tsc, never read at run time) are left out by TypeScript's
// own emitter, which keeps the code as written otherwise; the style sheet's comments go too;
// index.html and the language files are copied as they are; the README and package.json stay
// behind. The page in ui/ runs as it is (no build step for its developers); this is only what the
// package and an installation carry.
//
//   node tools/page-ship/ship.mjs [SOURCE_UI] OUT_DIR
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const ts = createRequire(path.join(here, "../node/package.json"))("typescript");

const args = process.argv.slice(2);
if (args.length < 1 || args.length > 2) {
  console.error("usage: node tools/page-ship/ship.mjs [SOURCE_UI] OUT_DIR");
  process.exit(2);
}
const source = path.resolve(args.length === 2 ? args[0] : path.join(here, "../../ui"));
const out = path.resolve(args.at(-1));

// A module without its comments; everything else as TypeScript prints it back.
/** @param {string} text @param {string} name */
export function shipModule(text, name) {
  const r = ts.transpileModule(text, {
    fileName: name,
    reportDiagnostics: true,
    compilerOptions: { allowJs: true, removeComments: true, target: ts.ScriptTarget.ESNext, module: ts.ModuleKind.ESNext },
  });
  if (r.diagnostics && r.diagnostics.length) {
    throw new Error(`${name}: ${ts.flattenDiagnosticMessageText(r.diagnostics[0].messageText, "\n")}`);
  }
  return r.outputText;
}

// The style sheet without its comments (it has no strings that hold "/*").
/** @param {string} text */
export function shipStyle(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/\n\s*\n+/g, "\n");
}

const LEFT_BEHIND = new Set(["README.md", "package.json"]);

function ship(from, to) {
  fs.mkdirSync(to, { recursive: true });
  for (const e of fs.readdirSync(from, { withFileTypes: true })) {
    if (LEFT_BEHIND.has(e.name)) continue;
    const src = path.join(from, e.name);
    const dst = path.join(to, e.name);
    if (e.isDirectory()) ship(src, dst);
    else if (e.name.endsWith(".js")) fs.writeFileSync(dst, shipModule(fs.readFileSync(src, "utf8"), src));
    else if (e.name.endsWith(".css")) fs.writeFileSync(dst, shipStyle(fs.readFileSync(src, "utf8")));
    else fs.copyFileSync(src, dst);
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  fs.rmSync(out, { recursive: true, force: true });
  ship(source, out);
}
