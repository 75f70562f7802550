function (doc) {
  /* Per measurement, per ink: the ink's valid solids (type "Solid" or "Spot", on a key, with an
     ink; the later patch of a key wins, the rule of the job's trend view) as [ink, solids, mean
     density, keys with a target density, mean density - target, mean L*, a*, b*, solids with a
     target L*a*b*, their mean target L*, a*, b*, largest CIEDE2000, its key (the first of equal
     ones), mean target density over the keys with one]. Figures at four decimals. New figures go at the end. Keyed by [side, sheet number
     as scanned]; the value names the document's number and time. */
  if (doc.type !== "measurement" || !Array.isArray(doc.Patches)) return;
  var byInk = {}, order = [], i, p;
  var r4 = function (v) { return Math.round(v * 10000) / 10000; };
  var num = function (v) { return Number(v) || 0; };
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (!p || (p.PatchType !== "Solid" && p.PatchType !== "Spot") || p.IsValid === false) continue;
    if (!(p.Key >= 1) || typeof p.InkName !== "string" || p.InkName === "" || p.InkName === "N/A") continue;
    if (!byInk[p.InkName]) { byInk[p.InkName] = {}; order.push(p.InkName); }
    byInk[p.InkName][p.Key] = p;
  }
  var inks = [];
  for (i = 0; i < order.length; i++) {
    var keys = byInk[order[i]], n = 0, d = 0, nt = 0, diff = 0, L = 0, a = 0, b = 0;
    var nl = 0, tL = 0, ta = 0, tb = 0, x = 0, xk = null, tds = 0, k, lab, t, de, td;
    var sorted = Object.keys(keys).map(Number).sort(function (u, v) { return u - v; });
    for (var j = 0; j < sorted.length; j++) {
      k = sorted[j];
      p = keys[k];
      lab = p.LAB || {};
      n++;
      d += num(p.Density);
      L += num(lab.L); a += num(lab.a); b += num(lab.b);
      td = num(p.TargetDensity);
      if (td > 0) { nt++; tds += td; diff += num(p.Density) - td; }
      t = p.TargetLAB || {};
      if (num(t.L) !== 0 || num(t.a) !== 0 || num(t.b) !== 0) {
        nl++; tL += num(t.L); ta += num(t.a); tb += num(t.b);
      }
      de = num(p.DeltaE2000);
      if (xk === null || de > x) { x = de; xk = k; }
    }
    inks.push([order[i], n, r4(d / n), nt, nt ? r4(diff / nt) : 0, r4(L / n), r4(a / n), r4(b / n),
               nl, nl ? r4(tL / nl) : 0, nl ? r4(ta / nl) : 0, nl ? r4(tb / nl) : 0, r4(x), xk, nt ? r4(tds / nt) : 0]);
  }
  emit([String(doc.Side).toLowerCase(), doc.RealNumber || doc.Number], {n: doc.Number, ts: doc.Timestamp, inks: inks});
}
