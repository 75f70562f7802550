function (doc) {
  /* Per measurement, per ink: the ink's valid solids (type "Solid" or "Spot", on a key, with an
     ink; the later patch of a key wins) as [ink, solids, mean density, keys with a target,
     mean density - target, mean CIEDE2000, largest CIEDE2000, density - target of the key
     farthest from its target, that key] (the last two null without a target; of keys equally
     far off at four decimals the first). New figures go at the end: rows of older views, and
     the readers by position, stay valid. The page's figures keep the same rule
     (ui/js/measure.js isInkSolid). Keyed by [side, sheet number as scanned]. */
  if (doc.type !== "measurement" || !Array.isArray(doc.Patches)) return;
  var byInk = {}, order = [], i, p;
  var r4 = function (v) { return Math.round(v * 10000) / 10000; };
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (!p || (p.PatchType !== "Solid" && p.PatchType !== "Spot") || p.IsValid === false) continue;
    if (!(p.Key >= 1) || typeof p.InkName !== "string" || p.InkName === "" || p.InkName === "N/A") continue;
    if (!byInk[p.InkName]) { byInk[p.InkName] = {}; order.push(p.InkName); }
    byInk[p.InkName][p.Key] = [Number(p.Density) || 0, Number(p.TargetDensity) || 0, Number(p.DeltaE2000) || 0];
  }
  var inks = [];
  for (i = 0; i < order.length; i++) {
    var keys = byInk[order[i]], n = 0, d = 0, nt = 0, diff = 0, e = 0, x = 0, w = null, wk = null, k, v;
    for (k in keys) {
      v = keys[k];
      n++;
      d += v[0];
      e += v[2];
      if (n === 1 || v[2] > x) x = v[2];
      if (v[1] > 0) {
        nt++;
        diff += v[0] - v[1];
        if (w === null || Math.abs(r4(v[0] - v[1])) > Math.abs(w)) { w = r4(v[0] - v[1]); wk = Number(k); }
      }
    }
    inks.push([order[i], n, r4(d / n), nt, nt ? r4(diff / nt) : null, r4(e / n), r4(x), w, wk]);
  }
  emit([String(doc.Side).toLowerCase(), doc.RealNumber || doc.Number], {n: doc.Number, ts: doc.Timestamp, inks: inks});
}
