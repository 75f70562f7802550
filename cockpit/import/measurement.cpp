/*
 * Fills a patch's CIE76, CIEDE2000, CIE94 and CMC differences of LAB against TargetLAB, leaving
 * DeltaE itself untouched, and renames a scan's sheet mode for the measurement document.
 */
#include "import/measurement.h"

#include "colour/colors.h"

namespace qx {

void SetColourDifferences(TBasePatch& patch) {
  patch.DeltaE76 = TColors::DeltaE76(patch.LAB, patch.TargetLAB, -2);
  patch.DeltaE2000 = TColors::DeltaE2000(patch.LAB, patch.TargetLAB);
  patch.DeltaE94 = TColors::DeltaE94(patch.LAB, patch.TargetLAB);
  patch.DeltaECMC = TColors::DeltaE(patch.LAB, patch.TargetLAB, "CMC", -2);
}

std::string MeasurementMode(const std::string& scanMode) {
  if (scanMode == "Makeready") return "MakeReady";
  if (scanMode == "Print") return "Production";
  return scanMode;
}

}  // namespace qx
