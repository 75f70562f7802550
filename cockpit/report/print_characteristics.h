#pragma once
// The print characteristics a report's print figures are measured against, by the id of the
// configuration's "print_characteristic": tone value increase at 50 % per kind of ink, the paper
// white and the tolerances of production print. The same table as the page's console
// (ui/js/print-characteristics.js); tests/cockpit/report holds the two equal.

#include <string>

#include "colour/colour_records.h"

namespace qx {

struct TPrintAims {
  std::string id;
  double tvi50_cmy = 0;  // percent points at 50 % nominal; a spot colour takes it too
  double tvi50_black = 0;
  TLAB paper;
  double tolerance_tvi = 0;   // ± percent points
  TLAB tolerance_paper;       // ± per coordinate
  double tolerance_grey = 0;  // ΔCh
};

// The aims of a characteristic id; an unknown or empty id gives the default, FOGRA51.
TPrintAims PrintAimsOf(const std::string& id);

// The aim at a nominal tint (percent): a parabola through 0 at paper and solid and the 50 %
// value at 50 %, TVI(t) = TVI50 · 4t(1 − t).
double ToneValueIncreaseAim(const TPrintAims& aims, bool black, double tint);

// Tone value (percent) from densities, Murray–Davies (the colorimetry library's rule): a solid
// as dark as the paper gives 0.
double ToneValueFromDensities(double paper, double solid, double tint);

}  // namespace qx
