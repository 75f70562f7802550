// axe-core (the pinned dev dependency of tools/node) on the page as it is shown: the critical and
// serious violations and a few moderate ones the page keeps out.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { TOP } from "./cockpit.mjs";

const require = createRequire(path.join(TOP, "tools/node/package.json"));
// The page's Content-Security-Policy allows only its own scripts: axe's source goes in through
// playwright's evaluate, which the policy does not govern.
const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Moderate faults the page has had and keeps out: one main landmark, landmarks told apart, one
// h1 per view, headings in order.
const KEPT_OUT = ["landmark-one-main", "landmark-unique", "page-has-heading-one", "heading-order"];

// The critical and serious violations, and those above, as "rule (impact): targets" lines.
export async function violations(page) {
  return page.evaluate(async ({ source, keptOut }) => {
    if (!globalThis.axe) (0, eval)(source);
    const r = await globalThis.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.filter((v) => v.impact === "critical" || v.impact === "serious" || keptOut.includes(v.id))
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  }, { source: AXE, keptOut: KEPT_OUT });
}
