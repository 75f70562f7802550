#pragma once
// The CGATS.17 text of one measurement (one scanned sheet side): what printers hand to their
// colour tools. Every reader of the format takes it (Little CMS's IT8 reader is the test's):
//
//   CGATS.17
//   ORIGINATOR "qxcockpit <version>"   CREATED "<UTC, ISO 8601>"   INSTRUMENTATION, DESCRIPTOR,
//   MEASUREMENT_SOURCE (M0…M3 where the data says it, else "Illumination=<illuminant>"),
//   POLARIZATION; declared with KEYWORD first: ILLUMINANT, OBSERVER ("2" or "10"), JOB_ID,
//   JOB_NAME, SIDE, SHEET, MEASURED (the scan's time), DENSITY_STATUS
//   BEGIN_DATA_FORMAT
//   SAMPLE_ID SAMPLE_NAME [CMYK_C CMYK_M CMYK_Y CMYK_K] LAB_L LAB_A LAB_B
//   D_RED D_GREEN D_BLUE D_VIS [SPECTRAL_NM400 … SPECTRAL_NM700]
//
// SAMPLE_NAME ("Front K14 cyan Solid", a TVI patch with its tint: "Front K5 cyan TVI 40") and the
// SPECTRAL_NM fields are not among the format's predefined names and are declared with KEYWORD.
// The nominal CMYK (percent) is written where the patch says it (a process ink's Solid 100 in its
// channel, a process ink's TVI patch its tint, Paper 0); a patch without one (spot inks,
// overprints, grey patches) has NA there (not "": Little CMS's reader takes the text before an
// empty string in its place); a measurement where no patch has one
// leaves the four fields out. Spectral values are SPECTRAL_PCT (percent, 400…700 nm, 10 nm); a
// measurement without spectra (every value 0) leaves them out. Densities: the patch's status
// densities, C (red filter) D_RED, M D_GREEN, Y D_BLUE, K D_VIS. Numbers with "." whatever the
// locale; texts in quotes, a quote in a text becomes ', a line break a space.

#include <string>

#include "import/measurement.h"

namespace qx {

struct TCgatsContext {
  std::string jobId;  // the archive's id, or "current" for the job on press
  // From the job's status: the instrument ("last_instrument_used") and the measurement
  // condition ("measurement_condition", M0…M3); empty when unknown.
  std::string instrument;
  std::string condition;
  std::string created;  // CREATED; empty: now, UTC
};

// Raises std::invalid_argument for a measurement without patches (readers refuse a table of no
// sets).
std::string CgatsText(const TBaseMeasurement& measurement, const TCgatsContext& context);

// "qxcockpit <version>".
std::string CgatsOriginator();

}  // namespace qx
