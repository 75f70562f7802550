// Grey balance helpers and the neutral print density curve.
#include <cmath>

#include "colour/colors.h"
#include "colour/rounding.h"

namespace qx {

double TColors::AdjustABForGrayBalance(double paperAB, double position) {
  // The paper's a* or b* share left at tone `position` percent.
  return (100 - position) * paperAB / 100;
}

int TColors::GetGrayPositionFromScreen(std::string_view screenValue, char delimiter) {
  int best = 0;
  bool any = false;
  for (auto part : SplitText(screenValue, delimiter)) {
    if (part == "0") continue;
    const int value = ReadIntegerOr(part, 0);
    if (!any || value > best) best = value;
    any = true;
  }
  return any ? best : 0;
}

int TColors::GetTVIPositionFromScreen(std::string_view screenValue, char delimiter) {
  int last = 0;
  for (auto part : SplitText(screenValue, delimiter))
    if (part != "0") last = ReadIntegerOr(part, 0);
  return last;
}

// Neutral print density curve of the G7 method (IDEAlliance G7 / CGATS TR 015): the target
// density of a grey (CMY) or black tone scale at 5 %, 10 %, ... 95 % between paper and solid.
JsonValue TColors::G7NPDC(TNDPC channel, double paperDensity, double solidDensity) {
  const double solid = RoundHalfEven(solidDensity * 1000) / 1000;
  const double paper = RoundHalfEven(paperDensity * 1000) / 1000;
  double A = 0.555, B = 0.967, C = 19.421, D = 0.978223;
  if (channel == TNDPC::ndpcCMY) A = 0.67, B = 2.246, C = 24.321, D = 0.956649;

  const double r = std::pow(10.0, -solid) / std::pow(10.0, -paper);  // relative solid reflectance
  const double M = std::pow(0.7 + 0.3 * std::cbrt(r), 3);
  const double W = 1 - r;

  JsonValue curve = JsonValue::array();
  curve.push_back(0);
  for (int t = 5; t <= 95; t += 5) {
    const double u = t / 100.0;
    const double Q = C * 4 * u * (1 - u) + B * 21 * u * (u - 1) * (u - 0.5) -
                     A * 64 * u * (u - 1) * (u - 0.5) * (u - 0.5);
    const double V = 1 - D * (t + Q) / 100;
    double density = 0;
    if (V > M)
      density = -std::log10(V);
    else
      density = -std::log10(V - std::pow((M - V) / (M - 1 + D), 1 + W / 2) * (W - D));
    density = RoundDecimals(RoundHalfEven(density * 1000) / 1000, 2);
    // A solid lighter than the paper has no curve: such points are written as 0.
    curve.push_back(std::isfinite(density) ? density : 0.0);
  }
  // The solid itself, from the same value rounded to thousandths as the curve above.
  curve.push_back(RoundDecimals(solid, 2));
  return curve;
}

}  // namespace qx
