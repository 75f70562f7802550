// What "nothing overflows or overlaps" means for a view, checked in the page: nothing wider than
// the window; in the bars nothing taller either and nothing outside it; no two boxes of the bar
// or of a side drawn over each other; no text running out of its box.
export async function layoutProblems(page) {
  return page.evaluate(() => {
    const problems = [];
    const vw = innerWidth;
    const vh = innerHeight;
    const home = document.querySelector(".home");
    const bar = home && !home.classList.contains("console");
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
    const name = (el) => `${el.tagName.toLowerCase()}${el.dataset.testid ? `[${el.dataset.testid}]` : ""}.${String(el.className).replace(/\s+/g, ".")}`;
    const doc = document.scrollingElement;
    if (doc.scrollWidth > vw + 1) problems.push(`page ${doc.scrollWidth} px wide in ${vw}`);
    if (bar && doc.scrollHeight > vh + 1) problems.push(`bar ${doc.scrollHeight} px high in ${vh}`);
    if (home && home.scrollWidth > home.clientWidth + 1) problems.push(`home scrolls sideways (${home.scrollWidth} in ${home.clientWidth})`);
    if (bar && home.scrollHeight > home.clientHeight + 1) problems.push(`bar content ${home.scrollHeight} px high in ${home.clientHeight}`);
    for (const el of document.querySelectorAll("#app *")) {
      if (!shown(el)) continue;
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      const scroller = el.closest(".table-wrap, .inks, .home.console, .menu");
      if (!scroller && (r.right > vw + 1 || r.left < -1)) problems.push(`${name(el)} outside the window sideways`);
      if (bar && !el.closest(".menu") && (r.bottom > vh + 1 || r.top < -1)) problems.push(`${name(el)} outside the bar`);
      const leaf = el.matches("button, a, li, .side-status, .side-title, .side-sheet, .sheet-counter, .chip, .problems, th, td, label, h1, h2, figcaption");
      const ellipsis = getComputedStyle(el).textOverflow === "ellipsis" && el.title === el.textContent;
      if (leaf && !ellipsis && el.scrollWidth > el.clientWidth + 1 && !el.closest(".table-wrap, .inks")) problems.push(`${name(el)} text runs out of its box (${el.scrollWidth} in ${el.clientWidth})`);
    }
    const overlapping = (parent) => {
      // Positioned boxes lie over the others on purpose (a sticky transfer button over the figures
      // scrolling under it).
      const kids = [...parent.children].filter((k) => shown(k) && !["absolute", "fixed", "sticky"].includes(getComputedStyle(k).position));
      for (let i = 0; i < kids.length; i++) {
        for (let j = i + 1; j < kids.length; j++) {
          const a = kids[i].getBoundingClientRect();
          const b = kids[j].getBoundingClientRect();
          const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
          const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          if (x > 1 && y > 1) problems.push(`${name(kids[i])} and ${name(kids[j])} overlap`);
        }
      }
    };
    // A box of a side outside the side's frame is hidden under its neighbour.
    const inside = (parent) => {
      const p = parent.getBoundingClientRect();
      for (const k of parent.children) {
        if (!shown(k) || getComputedStyle(k).position === "fixed") continue;
        const r = k.getBoundingClientRect();
        if (r.bottom > p.bottom + 1 || r.right > p.right + 1 || r.top < p.top - 1 || r.left < p.left - 1) problems.push(`${name(k)} outside ${name(parent)}`);
      }
    };
    if (home) {
      overlapping(home);
      for (const side of home.querySelectorAll(".side")) {
        overlapping(side);
        inside(side);
      }
    }
    // The bars' ink lists and, in a console at least as wide as a laptop's, the ink tables.
    const inks = [...document.querySelectorAll(vw >= 1200 ? ".home .inks" : ".home:not(.console) .inks")].filter(shown);
    for (const el of inks) if (el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1) problems.push(`${name(el)}: inks cut off`);
    for (const el of document.querySelectorAll(".home.console .inks")) if (el.scrollHeight > el.clientHeight + 1) problems.push(`${name(el)}: inks cut off`);
    return problems;
  });
}
