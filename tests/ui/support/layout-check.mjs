// What "nothing overflows or overlaps" means for a view, checked in the page: nothing wider than
// the window; in the bars nothing taller either and nothing outside it; no two boxes of the bar
// or of a side drawn over each other; no text running out of its box, cut off without an
// ellipsis and its full text in the title, or broken inside a word; in the console the ink
// figures large enough to read from the press (18 px on a full HD screen, more on a larger one)
// and the ink table not spread over the side's width.
export async function layoutProblems(page) {
  return page.evaluate(layoutCheck);
}

// The check itself, run in the page (also by webkitgtk-layout.py, from its source): the problems
// found, as texts.
export function layoutCheck() {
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
  // Text cut off by its box (or its parent's): fine only with an ellipsis and the full text in
  // the title (or aria-label).
  const clips = (el) => getComputedStyle(el).overflowX !== "visible" || getComputedStyle(el).overflowY !== "visible";
  const texted = (el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  for (const el of document.querySelectorAll("#app *")) {
    if (!shown(el) || !texted(el) || el.closest(".table-wrap, .inks, .menu")) continue;
    const box = clips(el) ? el : el.parentElement && clips(el.parentElement) && el.parentElement.children.length === 1 ? el.parentElement : null;
    if (!box || ["auto", "scroll"].includes(getComputedStyle(box).overflowY)) continue;
    const named = box.closest("[title], [aria-label]");
    const full = named ? named.title || named.getAttribute("aria-label") || "" : "";
    const ellipsis = getComputedStyle(box).textOverflow === "ellipsis" || getComputedStyle(box).webkitLineClamp !== "none";
    const cut = box.scrollWidth > box.clientWidth + 1 || box.scrollHeight > box.clientHeight + 1;
    if (cut && !(ellipsis && full.includes(el.textContent.trim().replace(/…$/, "")))) problems.push(`${name(el)} text cut off without an ellipsis and its full text ("${el.textContent.trim().slice(0, 40)}")`);
  }
  // A word broken across lines: its range drawn on more than one line. Words are what lies
  // between spaces, hyphens (soft ones too: the language file marks where a long word may
  // break) and slashes; only what is on the screen. A word wider than its box has no room on a
  // line of its own: broken is better than cut. The other views in a bar's 110 px (they open in
  // a window of their own) may break a long word rather than leave the window.
  const broken = new Set();
  const roomy = home || vw >= 480;
  const walker = document.createTreeWalker(document.querySelector("#app"), NodeFilter.SHOW_TEXT);
  for (let node = roomy ? walker.nextNode() : null; node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || !node.textContent.trim() || !shown(el) || broken.has(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.bottom < 0 || r.top > vh || r.right < 0 || r.left > vw || getComputedStyle(el).whiteSpace === "nowrap") continue;
    const range = document.createRange();
    for (const m of node.textContent.matchAll(/[^\s\-\u00ad\u2010-\u2014\/]+/g)) {
      // After a soft hyphen the range's first letter carries the hyphen drawn on the line before.
      range.setStart(node, m.index + (node.textContent[m.index - 1] === "\u00ad" && m[0].length > 1 ? 1 : 0));
      range.setEnd(node, m.index + m[0].length);
      const rects = [...range.getClientRects()].filter((q) => q.width > 0);
      if (new Set(rects.map((q) => Math.round(q.top))).size < 2) continue;
      let line = el;
      while (line.parentElement && getComputedStyle(line).display === "inline") line = line.parentElement;
      const room = line.clientWidth - parseFloat(getComputedStyle(line).paddingLeft) - parseFloat(getComputedStyle(line).paddingRight);
      if (rects.reduce((w, q) => w + q.width, 0) <= room) {
        problems.push(`${name(el)}: "${m[0]}" broken inside the word`);
        broken.add(el);
        break;
      }
    }
  }
  const console_ = document.querySelector(".home.console");
  if (console_) {
    const least = Math.max(14, 18 * Math.min(vw / 1920, vh / 1080));
    for (const el of console_.querySelectorAll(".ink-table tbody td.density")) {
      const size = parseFloat(getComputedStyle(el).fontSize);
      if (size < least - 0.5) problems.push(`${name(el)}: ink figures ${size} px, at least ${least.toFixed(1)} px at ${vw}x${vh}`);
    }
    // No wider than its figures need: the columns close together.
    for (const el of console_.querySelectorAll(".ink-table")) {
      const width = el.getBoundingClientRect().width;
      el.style.width = "max-content";
      const needed = el.getBoundingClientRect().width;
      el.style.width = "";
      if (width > needed + 2) problems.push(`${name(el)} spread over ${Math.round(width)} px, its figures need ${Math.round(needed)}`);
    }
  }
  const overlapping = (parent) => {
    // What is held in view over scrolled content (sticky) or laid over the view is left out.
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
  // A box of a side outside the side's frame is hidden under its neighbour (unless the side
  // scrolls: then it is scrolled away).
  const inside = (parent) => {
    const p = parent.getBoundingClientRect();
    const scrolls = ["auto", "scroll"].includes(getComputedStyle(parent).overflowY);
    for (const k of parent.children) {
      if (!shown(k) || getComputedStyle(k).position === "fixed") continue;
      const r = k.getBoundingClientRect();
      if ((!scrolls && (r.bottom > p.bottom + 1 || r.top < p.top - 1)) || r.right > p.right + 1 || r.left < p.left - 1) problems.push(`${name(k)} outside ${name(parent)}`);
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
}
