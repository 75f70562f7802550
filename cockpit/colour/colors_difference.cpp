// Colour differences. CIE76 is computed here; CIE94, CIEDE2000 and CMC come from libspectrel,
// which takes each colour as a JSON text and answers the difference as a number text (or an
// error object, read as 0).
#include <charconv>
#include <cmath>
#include <string_view>

#include <spectrel.h>

#include "colour/colors.h"
#include "colour/rounding.h"
#include "text/numbers.h"

namespace qx {

namespace {

// {"type":"lab","L":..,"a":..,"b":..} with "." as decimal separator, no blanks.
std::string LabText(const TLAB& lab) {
  std::string text;
  text.reserve(80);
  text.append(R"({"type":"lab","L":)")
      .append(PointNumberText(lab.L))
      .append(R"(,"a":)")
      .append(PointNumberText(lab.a))
      .append(R"(,"b":)")
      .append(PointNumberText(lab.b))
      .append("}");
  return text;
}

// A colour with a value that is not a finite number has no difference to anything.
bool IsFinite(const TLAB& lab) {
  return std::isfinite(lab.L) && std::isfinite(lab.a) && std::isfinite(lab.b);
}

// The library's answer copied at once (it is valid until this thread calls again); a null
// answer is empty, and anything that is not a number, such as an error object, reads as 0.
double ReadLibraryNumber(const char* answer) {
  const std::string_view text = answer ? answer : "";
  // The usual answer is a plain number text; anything else takes the tolerant reader.
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(value)) return value;
  return ReadNumberTolerant(text, 0);
}

}  // namespace

double TColors::DeltaE(const TLAB& measuredLAB, const TLAB& referenceLAB, std::string_view formula,
                       int decimals) {
  double difference = -1;
  if (formula == "CMC")
    difference = DeltaE_CMC(measuredLAB, referenceLAB, 1, 2);
  else if (formula == "CIE 2000")
    difference = DeltaE2000(measuredLAB, referenceLAB);
  else if (formula == "CIE 94")
    difference = DeltaE94(measuredLAB, referenceLAB);
  if (difference == -1) difference = DeltaE76(measuredLAB, referenceLAB, -2);
  return RoundTo(difference, decimals);
}

// CIE 1976 colour difference: Euclidean distance in CIELAB.
double TColors::DeltaE76(const TLAB& measuredLAB, const TLAB& referenceLAB, int decimals) {
  const double dL = measuredLAB.L - referenceLAB.L;
  const double da = measuredLAB.a - referenceLAB.a;
  const double db = measuredLAB.b - referenceLAB.b;
  return RoundTo(std::sqrt(dL * dL + da * da + db * db), decimals);
}

// CIE 116 (CIE94), graphic arts weights, computed by libspectrel.
double TColors::DeltaE94(const TLAB& measuredLAB, const TLAB& referenceLAB) {
  if (!IsFinite(measuredLAB) || !IsFinite(referenceLAB)) return 0;
  const std::string measured = LabText(measuredLAB), reference = LabText(referenceLAB);
  return ReadLibraryNumber(Spectrel_DeltaE94(measured.c_str(), reference.c_str()));
}

// CIE 142 / ISO 11664-6 (CIEDE2000), computed by libspectrel.
double TColors::DeltaE2000(const TLAB& measuredLAB, const TLAB& referenceLAB) {
  if (!IsFinite(measuredLAB) || !IsFinite(referenceLAB)) return 0;
  const std::string measured = LabText(measuredLAB), reference = LabText(referenceLAB);
  return ReadLibraryNumber(Spectrel_DeltaE2000(measured.c_str(), reference.c_str()));
}

// CMC(l:c) (BS 6923), computed by libspectrel.
double TColors::DeltaE_CMC(const TLAB& measuredLAB, const TLAB& referenceLAB,
                           double factorLforDeltaECMC, double factorCforDeltaECMC) {
  if (!IsFinite(measuredLAB) || !IsFinite(referenceLAB)) return 0;
  const std::string measured = LabText(measuredLAB), reference = LabText(referenceLAB);
  return ReadLibraryNumber(Spectrel_DeltaE_CMC(measured.c_str(), reference.c_str(),
                                               factorLforDeltaECMC, factorCforDeltaECMC));
}

// Chromatic distance in the a*b* plane, one decimal.
double TColors::DeltaAB(double measuredA, double measuredB, double targetA, double targetB) {
  return RoundDecimals(std::hypot(targetA - measuredA, targetB - measuredB), 1);
}

// CIE 15 hue difference: dH^2 = da^2 + db^2 - dC^2; -1 when rounding makes the radicand negative.
double TColors::DeltaH(double measuredA, double measuredB, double targetA, double targetB) {
  if (targetA == 0) targetA = 0.01;
  if (targetB == 0) targetB = 0.01;
  const double chromaTarget = std::sqrt(targetA * targetA + targetB * targetB);
  const double chromaMeasured = std::sqrt(measuredA * measuredA + measuredB * measuredB);
  const double da = targetA - measuredA, db = targetB - measuredB;
  const double dC = chromaTarget - chromaMeasured;
  const double radicand = da * da + db * db - dC * dC;
  if (radicand < 0) return -1;
  return RoundHalfEven(std::sqrt(radicand) * 100) / 100;
}

}  // namespace qx
