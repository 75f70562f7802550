// Colour differences between two CIELAB colours: CIE76, CIE94 (graphic arts), CIEDE2000 and
// CMC(l:c), with the single-pair and list exports built on them.
#include <cmath>
#include <numbers>

#include "spectrel_internal.h"

namespace spectrel {
namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// This is shared by the G term and the R_C term of CIEDE2000.
constexpr double k25Pow7 = 6103515625.0;  // 25^7

// Computes x^7 with four multiplications: x^2, x^3, then x^3 · x^3 · x.
double Pow7(double x) {
  const double x2 = x * x;
  const double x3 = x2 * x;
  return x3 * x3 * x;
}

// Hue angle in degrees 0..360 (0 for the neutral axis).
double HueDegrees(double b, double a) {
  // atan2(0, -0) gives pi, so without this early return a negative-zero a would give a hue of 180.
  if (a == 0.0 && b == 0.0) return 0.0;
  double h = std::atan2(b, a) * kRadToDeg;
  // atan2 yields -180..180, so negative angles are moved up: -90 becomes 270.
  if (h < 0.0) h += 360.0;
  return h;
}

// Holds the outcome of one pair for both the single and list exports. A set reason means the pair
// was rejected; otherwise cmc_zero or value decides the text.
struct PairResult {
  const char* reason = nullptr;
  bool cmc_zero = false;  // CMC with an a of exactly 0: the text "0"
  double value = 0.0;
};

// Checks the measured colour as parameter 1 and the reference as parameter 2 before any metric
// runs. l and c matter only for kCmc.
PairResult EvaluatePair(Metric metric, const Lab& measured, const Lab& reference, double l,
                        double c) {
  PairResult r;
  if ((r.reason = CheckLab(measured, 1)) != nullptr) return r;
  if ((r.reason = CheckLab(reference, 2)) != nullptr) return r;
  switch (metric) {
    case Metric::kCie76:
      r.value = DeltaE76(measured, reference);
      break;
    case Metric::kCie94:
      r.value = DeltaE94(measured, reference);
      break;
    case Metric::kCiede2000:
      r.value = DeltaE2000(measured, reference);
      break;
    case Metric::kCmc: {
      // Zero selects the 2:1 defaults before the finiteness checks, so a factor of 0 is never
      // rejected.
      if (l == 0.0) l = 2.0;
      if (c == 0.0) c = 1.0;
      // Factors that are not finite cannot weight anything: reject them by argument.
      if (!std::isfinite(l)) {
        r.reason = "OUT_OF_RANGE_PARAM3";
        return r;
      }
      if (!std::isfinite(c)) {
        r.reason = "OUT_OF_RANGE_PARAM4";
        return r;
      }
      // This test comes after the factor checks, so a non-finite factor is reported even when an a
      // is 0.
      if (measured.a == 0.0 || reference.a == 0.0) {
        r.cmc_zero = true;
        return r;
      }
      r.value = DeltaECmc(measured, reference, l, c);
      // Recomputing with c = 1e300 removes the chroma term. If the result is then finite, c was at
      // fault (parameter 4); otherwise l was (parameter 3).
      if (!std::isfinite(r.value)) {
        // Only a factor near 0 can overflow the weighted terms.
        r.reason = std::isfinite(DeltaECmc(measured, reference, l, 1e300)) ? "OUT_OF_RANGE_PARAM4"
                                                                           : "OUT_OF_RANGE_PARAM3";
      }
      break;
    }
  }
  return r;
}

// Writes a reason as bare text, not as an error object, which suits list elements. The single-pair
// export wraps reasons itself before reaching here.
void AppendPairResult(const PairResult& r, std::string& out) {
  if (r.reason != nullptr) {
    out.append(r.reason);
  } else if (r.cmc_zero) {
    out.push_back('0');
  } else {
    // Two decimals, so 3.14159 is written as 3.14.
    AppendFixed(out, r.value, 2);
  }
}

}  // namespace

// One pass over the members; the first "L", "a" and "b" count.
Lab ReadLab(JsonValue object) {
  Lab lab;
  bool seen_l = false, seen_a = false, seen_b = false;
  // A root that is not an object yields an invalid value, so the loop is skipped. The Lab then
  // keeps its defaults, as it does for any missing key.
  for (JsonValue m = object.IsObject() ? object.FirstChild() : JsonValue(); m.Valid();
       m = m.Next()) {
    const std::string_view key = m.Key();
    // Matching is case-sensitive and needs a one-character key, so "LL" and "l" are ignored.
    if (key.size() != 1) continue;
    // Later duplicates are ignored: {"L":50,"L":60} reads L as 50.
    if (key[0] == 'L' && !seen_l) {
      lab.L = m.Number();
      seen_l = true;
    } else if (key[0] == 'a' && !seen_a) {
      lab.a = m.Number();
      seen_a = true;
    } else if (key[0] == 'b' && !seen_b) {
      lab.b = m.Number();
      seen_b = true;
    }
  }
  return lab;
}

// param must be 1..3 to index the table. L, a and b are checked in that order and the first
// failure is returned. The negated comparisons reject NaN as well.
const char* CheckLab(const Lab& lab, int param) {
  static constexpr const char* kReasons[3][3] = {
      {"OUT_OF_RANGE_L_PARAM1", "OUT_OF_RANGE_a_PARAM1", "OUT_OF_RANGE_b_PARAM1"},
      {"OUT_OF_RANGE_L_PARAM2", "OUT_OF_RANGE_a_PARAM2", "OUT_OF_RANGE_b_PARAM2"},
      {"OUT_OF_RANGE_L_PARAM3", "OUT_OF_RANGE_a_PARAM3", "OUT_OF_RANGE_b_PARAM3"}};
  const auto& reasons = kReasons[param - 1];
  if (!(lab.L >= 0.0 && lab.L <= 100.0)) return reasons[0];
  if (!(lab.a >= -128.0 && lab.a <= 128.0)) return reasons[1];
  if (!(lab.b >= -128.0 && lab.b <= 128.0)) return reasons[2];
  return nullptr;
}

// CIE 1976 colour difference (CIE 15:2004, 8.2.3): Euclidean distance in CIELAB.
double DeltaE76(const Lab& m, const Lab& r) {
  // Example: (50,0,0) against (53,4,0) gives sqrt(9 + 16) = 5.
  const double dL = m.L - r.L, da = m.a - r.a, db = m.b - r.b;
  return std::sqrt(dL * dL + da * da + db * db);
}

// CIE 1994 colour difference (CIE 116-1995), graphic-arts weights kL = kC = kH = 1, SL = 1,
// K1 = 0.045, K2 = 0.015; SC and SH from the chroma of the measured colour.
double DeltaE94(const Lab& m, const Lab& r) {
  const double dL = m.L - r.L, da = m.a - r.a, db = m.b - r.b;
  // Only c1, the measured chroma, scales SC and SH, so swapping the two colours can change the
  // result.
  const double c1 = std::sqrt(m.a * m.a + m.b * m.b);
  const double c2 = std::sqrt(r.a * r.a + r.b * r.b);
  const double dC = c1 - c2;
  const double dab2 = da * da + db * db;
  // dH^2 is what remains of the a-b distance after the chroma difference. Rounding can push it
  // below zero, so it is floored at 0.
  const double dH2 = dab2 < dC * dC ? 0.0 : dab2 - dC * dC;
  const double sc = 1.0 + 0.045 * c1;
  const double sh = 1.0 + 0.015 * c1;
  const double tc = dC / sc;
  return std::sqrt(dL * dL + tc * tc + dH2 / (sh * sh));
}

// CIEDE2000 (CIE 142-2001; Sharma, Wu, Dalal 2005), kL = kC = kH = 1, hue angles in degrees.
double DeltaE2000(const Lab& m, const Lab& r) {
  const double c1 = std::sqrt(m.a * m.a + m.b * m.b);
  const double c2 = std::sqrt(r.a * r.a + r.b * r.b);
  const double cbar7 = Pow7((c1 + c2) * 0.5);
  // At a mean chroma of 25, cbar7 equals 25^7, so G = 0.5 (1 - sqrt(0.5)) ≈ 0.146.
  const double g = 0.5 * (1.0 - std::sqrt(cbar7 / (cbar7 + k25Pow7)));
  // Only a is stretched by 1 + G; b stays, and chroma and hue are recomputed from a'.
  const double a1p = (1.0 + g) * m.a, a2p = (1.0 + g) * r.a;
  const double c1p = std::sqrt(a1p * a1p + m.b * m.b);
  const double c2p = std::sqrt(a2p * a2p + r.b * r.b);
  const double h1p = HueDegrees(m.b, a1p);
  const double h2p = HueDegrees(r.b, a2p);

  // This is reference minus measured, the reverse of the other metrics. Signs are lost in the
  // squares, and in rt·tc·th both dC' and dH' flip together.
  const double dLp = r.L - m.L;
  const double dCp = c2p - c1p;
  const double cc = c1p * c2p;
  double dhp = 0.0;
  // When either chroma is 0 the hue is undefined, so dh' stays 0 and dH' becomes 0.
  if (cc != 0.0) {
    dhp = h2p - h1p;
    // Wraps the difference into -180..180 so the shorter way round counts. From 350 to 10 the
    // difference is 20, not -340.
    if (dhp < -180.0) {
      dhp += 360.0;
    } else if (dhp > 180.0) {
      dhp -= 360.0;
    }
  }
  const double dHp = 2.0 * std::sqrt(cc) * std::sin(dhp * 0.5 * kDegToRad);

  const double lbarp = (m.L + r.L) * 0.5;
  const double cbarp = (c1p + c2p) * 0.5;
  // With a zero chroma that colour's a' and b are both 0, so its hue is 0. The plain sum is then
  // the other colour's hue.
  double hbarp = h1p + h2p;
  if (cc != 0.0) {
    if (std::fabs(h1p - h2p) > 180.0) {
      // Hues more than 180 apart are averaged across 0. For 350 and 10 the sum is 360, which gives
      // (360 - 360) / 2 = 0.
      hbarp = (h1p + h2p >= 360.0) ? (h1p + h2p - 360.0) * 0.5 : (h1p + h2p + 360.0) * 0.5;
    } else {
      hbarp = (h1p + h2p) * 0.5;
    }
  }
  // T = 1 - 0.17 cos(h - 30) + 0.24 cos(2h) + 0.32 cos(3h + 6) - 0.20 cos(4h - 63), with the
  // multiple angles expanded from one sine and cosine of h.
  const double hr = hbarp * kDegToRad;
  const double s1 = std::sin(hr), c1h = std::cos(hr);
  const double c2h = 2.0 * c1h * c1h - 1.0, s2h = 2.0 * s1 * c1h;
  const double c3h = c2h * c1h - s2h * s1, s3h = s2h * c1h + c2h * s1;
  const double c4h = 2.0 * c2h * c2h - 1.0, s4h = 2.0 * s2h * c2h;
  constexpr double kCos30 = 0.86602540378443865, kSin30 = 0.5;
  const double kCos6 = std::cos(6.0 * kDegToRad), kSin6 = std::sin(6.0 * kDegToRad);
  const double kCos63 = std::cos(63.0 * kDegToRad), kSin63 = std::sin(63.0 * kDegToRad);
  // Each shifted cosine is cos(nh)cos(k) ± sin(nh)sin(k). cos(h - 30) takes the plus sign and
  // cos(3h + 6) the minus.
  const double t = 1.0 - 0.17 * (c1h * kCos30 + s1 * kSin30) + 0.24 * c2h +
                   0.32 * (c3h * kCos6 - s3h * kSin6) - 0.20 * (c4h * kCos63 + s4h * kSin63);

  const double q = (hbarp - 275.0) / 25.0;
  // Δθ peaks at 30 for a mean hue of 275 and narrows with width 25. At 300, q = 1 and Δθ = 30/e ≈
  // 11.0.
  const double dtheta = 30.0 * std::exp(-q * q);
  const double cbarp7 = Pow7(cbarp);
  const double rc = 2.0 * std::sqrt(cbarp7 / (cbarp7 + k25Pow7));
  const double rt = -std::sin(2.0 * dtheta * kDegToRad) * rc;
  const double l50 = (lbarp - 50.0) * (lbarp - 50.0);
  // S_L is 1 at a mean L' of 50, where l50 is 0.
  const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
  const double sc = 1.0 + 0.045 * cbarp;
  const double sh = 1.0 + 0.015 * cbarp * t;
  const double tl = dLp / sl, tc = dCp / sc, th = dHp / sh;
  // R_T couples the chroma and hue terms, mostly near the peak hue of Δθ.
  return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

// CMC(l:c) colour difference (BS 6923:1988, ISO 105-J03); weights from the measured colour.
double DeltaECmc(const Lab& m, const Lab& r, double l, double c) {
  const double dL = m.L - r.L, da = m.a - r.a, db = m.b - r.b;
  const double c1 = std::sqrt(m.a * m.a + m.b * m.b);
  const double c2 = std::sqrt(r.a * r.a + r.b * r.b);
  const double dC = c1 - c2;
  // Only the measured colour's hue decides T, with the 164..345 range taking the first formula.
  double h1 = std::atan2(m.b, m.a) * kRadToDeg;
  if (h1 < 0.0) h1 += 360.0;
  // S_L is fixed at 0.511 below L 16. Above it, L 50 gives 2.049 / 1.8825 ≈ 1.088.
  const double sl = m.L < 16.0 ? 0.511 : 0.040975 * m.L / (1.0 + 0.01765 * m.L);
  const double sc = 0.0638 * c1 / (1.0 + 0.0131 * c1) + 0.638;
  const double c14 = (c1 * c1) * (c1 * c1);
  // F tends to 1 for vivid colours: c1 = 10 gives sqrt(10000 / 11900) ≈ 0.917.
  const double f = std::sqrt(c14 / (c14 + 1900.0));
  const double t = (h1 >= 164.0 && h1 <= 345.0)
                       ? 0.56 + std::fabs(0.2 * std::cos((h1 + 168.0) * kDegToRad))
                       : 0.36 + std::fabs(0.4 * std::cos((h1 + 35.0) * kDegToRad));
  const double sh = sc * (f * t + 1.0 - f);
  const double dH2 = da * da + db * db - dC * dC;
  // Rounding can make the hue term slightly negative, so it is floored at 0 before the root.
  const double dH = dH2 < 0.0 ? 0.0 : std::sqrt(dH2);
  // l and c divide the lightness and chroma terms. A zero or tiny factor makes them infinite,
  // which EvaluatePair reports.
  const double tl = dL / (l * sl), tc = dC / (c * sc), th = dH / sh;
  return std::sqrt(tl * tl + tc * tc + th * th);
}

// Each text is parsed with its own argument number. A rejection becomes an error object; otherwise
// the bare number or "0" is written.
void DeltaEExport(Metric metric, const char* measured, const char* reference, double l, double c,
                  std::string& out) {
  const JsonDocument measured_doc(measured, Argument{1});
  const JsonDocument reference_doc(reference, Argument{2});
  const PairResult r =
      EvaluatePair(metric, ReadLab(measured_doc.Root()), ReadLab(reference_doc.Root()), l, c);
  if (r.reason != nullptr) {
    AppendError(out, r.reason);
  } else {
    AppendPairResult(r, out);
  }
}

// The list forms compute each pair from its colours written with two decimals.
void MultipleDeltaEExport(Metric metric, const char* pairs, std::string& out) {
  const JsonDocument doc(pairs, Argument{1});
  const JsonValue root = doc.Root();
  // Any root that is not an array answers "{}" rather than an error.
  if (!root.IsArray()) {
    out.append("{}");
    return;
  }
  // Rounding happens before the range check. L 100.004 becomes 100.00 and passes, while 100.006
  // becomes 100.01 and is rejected.
  auto rounded = [](JsonValue colour) {
    const Lab lab = ReadLab(colour);
    return Lab{RoundTripFixed(lab.L, 2), RoundTripFixed(lab.a, 2), RoundTripFixed(lab.b, 2)};
  };
  out.push_back('[');
  for (JsonValue e = root.FirstChild(); e.Valid(); e = e.Next()) {
    // Null elements leave no entry, so the result can be shorter than the input array.
    if (e.IsNull()) continue;
    const JsonValue measured = e.Member("labMeasured");
    const JsonValue target = e.Member("labTarget");
    out.push_back('"');
    // A pair missing either colour still takes its place in the list, holding the bare reason.
    if (!measured.Valid() || !target.Valid()) {
      out.append("JSON_MISSING_PARAM");
    } else {
      double l = 0.0, c = 0.0;
      if (metric == Metric::kCmc) {
        // Each pair carries its own CMC factors, and EvaluatePair turns a 0 into the default.
        l = e.Member("factorLforDeltaECMC").Number();
        c = e.Member("factorCforDeltaECMC").Number();
      }
      AppendPairResult(EvaluatePair(metric, rounded(measured), rounded(target), l, c), out);
    }
    // Every entry, the last included, ends in a comma. The trailing one is left for CloseListText.
    out.append("\",");
    // The size is checked only after each entry is written, so the text can pass the limit by one
    // entry.
    if (out.size() >= kMaxResultChars) return;  // too long to be returned anyway
  }
  CloseListText(out);
}

}  // namespace spectrel
