#include "report/print_characteristics.h"

#include <array>
#include <cmath>

namespace qx {

namespace {
// ISO 12647-2:2013, tone value increase at 50 % of the curves A to D.
constexpr double kCurveA = 13;
constexpr double kCurveB = 16;
constexpr double kCurveC = 19;
constexpr double kCurveD = 22;

// Production print: TVI ±4, paper ±3 L*, ±2 a*, ±2 b*; grey balance ΔCh 1.5.
TPrintAims Aims(const char* id, double cmy, double black, TLAB paper) {
  return {id, cmy, black, paper, 4, {3, 2, 2}, 1.5};
}

const std::array<TPrintAims, 3>& Table() {
  static const std::array<TPrintAims, 3> table = {
      // Premium coated (PC1): CMY curve A, K curve B.
      Aims("FOGRA51", kCurveA, kCurveB, {95, 1, -4}),
      // Uncoated (PC5): CMY curve C, K curve D.
      Aims("FOGRA52", kCurveC, kCurveD, {95, 1, -4}),
      // ISO 12647-2:2004, paper types 1 and 2.
      Aims("FOGRA39", 14, 17, {95, 0, -2}),
  };
  return table;
}
}  // namespace

TPrintAims PrintAimsOf(const std::string& id) {
  for (const TPrintAims& aims : Table()) {
    if (aims.id == id) return aims;
  }
  return Table().front();
}

double ToneValueIncreaseAim(const TPrintAims& aims, bool black, double tint) {
  const double t = tint / 100;
  return (black ? aims.tvi50_black : aims.tvi50_cmy) * 4 * t * (1 - t);
}

double ToneValueFromDensities(double paper, double solid, double tint) {
  const double solidShare = 1 - std::pow(10.0, paper - solid);
  if (solidShare == 0) return 0;
  return 100 * (1 - std::pow(10.0, paper - tint)) / solidShare;
}

}  // namespace qx
