#pragma once
// TColors: the cockpit's colour arithmetic, stateless and safe on any thread. Parsing of colour
// values out of instrument text, patch type mapping, densities from spectra, CIELAB conversions,
// screen colours, colour differences and the neutral print density curve for grey balance.
//
// Number texts from instruments and from libspectrel are read with ReadNumberTolerant ("," or "."
// as decimal separator); numbers sent to libspectrel are written with PointNumberText. Parsing
// operations never raise: malformed text gives zeros (or the stated default).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colour_records.h"
#include "json/json.h"

namespace qx {

class TColors {
 public:
  TColors() = delete;

  // --- Parsing and mapping ---------------------------------------------------------------------
  // Splits at every blank (empty parts count): exactly 4 parts give C, M, Y, K, each rounded to
  // `decimals` decimals unless decimals is -1; any other count gives zeros.
  static TCMYK MapCMYKToObject(std::string_view inputCMYK, int decimals);
  // The same after trimming, with exactly 3 parts L, a, b.
  static TLAB MapLABToObject(std::string_view inputLAB, int decimals);
  static TLCH MapLCHToObject(std::string_view inputLCH);
  static TXYZ MapXYZToObject(std::string_view inputXYZ);
  // A spectrum text ("[v1,v2,...]" or "v1 v2 ..."): values below 400 nm are dropped (startingValue
  // is the wavelength of the first value, in nm), then at most 31 values are kept. useMaxOne has
  // no effect.
  static TRemission MapRemissionToArray(std::string_view inputRemission, char delimiter,
                                        int startingValue, bool useMaxOne);
  static std::string MapSeparationArrayToString(std::span<const int> arr);
  static TGrayArray GraysToArray(std::string_view sourceString);

  // --- Patch types -----------------------------------------------------------------------------
  // The cockpit's patch types: "Solid", "Spot", "TVI", "Overprint", "Gray", "Paper", "NU" and the
  // two-colour overprint codes "CM", "MY", "CY".
  static std::string MapSVFPatchType(std::string_view patchType, std::string_view inkName);
  static std::string MapXMLPatchType(std::string_view patchType, std::string_view inkName);
  // "Gray50-40-40" -> 50; "Gray" -> 0; a first part that is no integer -> 100.
  static int MapSVFGrayCode(std::string_view patchType);
  // "2+3" with unit 2 cyan and unit 3 magenta -> "cm" (inkNames: unit number -> ink name).
  static std::string MapSVFOverprint(std::string_view unitNumbers, const JsonValue& inkNames);

  // --- Densities -------------------------------------------------------------------------------
  static std::string MaxDensity(const TCMYK& cmyk);
  static TDominantDensity DominantDensity(const TCMYK& inputCMYK);
  static double SpectralDensityFromChannel(const TCMYK& inputCMYK, std::string_view channelCode);
  // ISO 5-3 density weights: status 0 or 1, filter 0 visual, 1 red, 2 green, 3 blue, wavelength
  // index 0 (400 nm) .. 30 (700 nm). 0 outside the table.
  static double weightingDensity(int noStatus, int noFilter, int nIndex);
  // ISO 5-3 reflection density of a spectrum (reflectance fractions) through one filter.
  static double SpectrumToDensity(std::span<const double> spectrum, int noStatus, int noFilter);
  // Density at the wavelength of strongest absorption, smoothed over +-100 nm; 2 decimals.
  static double SpectrumToSpectralDensity(std::span<const double> spectrum);

  // --- Colour conversions ----------------------------------------------------------------------
  static TXYZ LABToXYZ(const TLAB& lab);
  static TLAB XYZToLAB(const TXYZ& xyz, int decimals);
  static TRGB XYZToRGB(const TXYZ& xyz);
  static TLCH LABToLCh(const TLAB& lab);
  static TLAB LChToLAB(const TLCH& lch);
  static TRGB CMYKToRGB(const TCMYK& cmyk, double targetDensity);

  // --- Colour differences (measured first, reference second) -----------------------------------
  // formula "CIE L*a*b*", "CMC" (l = 1, c = 2), "CIE 2000" or "CIE 94"; any other name, or a
  // library answer of exactly -1, falls back to CIE76. `decimals` is a RoundTo digit (-2: two
  // decimals).
  static double DeltaE(const TLAB& measuredLAB, const TLAB& referenceLAB, std::string_view formula,
                       int decimals);
  static double DeltaE76(const TLAB& measuredLAB, const TLAB& referenceLAB, int decimals);
  // Through libspectrel; an error answer reads as 0.
  static double DeltaE94(const TLAB& measuredLAB, const TLAB& referenceLAB);
  static double DeltaE2000(const TLAB& measuredLAB, const TLAB& referenceLAB);
  static double DeltaE_CMC(const TLAB& measuredLAB, const TLAB& referenceLAB,
                           double factorLforDeltaECMC, double factorCforDeltaECMC);
  static double DeltaAB(double measuredA, double measuredB, double targetA, double targetB);
  static double DeltaH(double measuredA, double measuredB, double targetA, double targetB);

  // --- Grey balance and positions --------------------------------------------------------------
  static double AdjustABForGrayBalance(double paperAB, double position);
  static int GetGrayPositionFromScreen(std::string_view screenValue, char delimiter);
  static int GetTVIPositionFromScreen(std::string_view screenValue, char delimiter);
  // Neutral print density curve (G7): 21 numbers, 0, the densities at 5 %, 10 %, ... 95 % and
  // the solid density.
  static JsonValue G7NPDC(TNDPC channel, double paperDensity, double solidDensity);
};

// Text helpers shared by the colour and import code.
std::vector<std::string_view> SplitText(std::string_view text, char delimiter);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// A whole text as a decimal integer (optional sign, blanks around); false when it is none or is
// outside the 32-bit range.
bool ReadInteger(std::string_view text, int& out);
int ReadIntegerOr(std::string_view text, int fallback);

}  // namespace qx
