#pragma once
// The measurement document and the intermediate records of X-Rite scan files.
//
// TBaseMeasurement is one scanned sheet side with its patches: the one document every scan
// becomes, whatever instrument wrote it. TBaseMeasurementXRite and TBaseTargetsXRite hold an
// X-Rite file as read (texts kept exactly), before interpretation. Every record writes its
// members in declaration order under the field name; only `_type` is written as "type", and as
// "measurement" when it is empty.

#include <array>
#include <string>
#include <vector>

#include "colour/colour_records.h"
#include "json/json.h"
#include "records/record.h"

namespace qx {

// One measured patch of the colour bar.
// NOLINTNEXTLINE(bugprone-exception-escape): its implicit members are JsonValue's own, noexcept
struct TBasePatch {
  int Number = 0;
  double Position = 0;   // along the bar, millimetres
  TRemission Remission;  // 31 reflectance fractions 0..1, 400..700 nm, 4 decimals
  TCMYK CMYK;            // measured densities, K from the visual filter
  TCMYK TargetCMYK;
  double Density = 0;  // in the patch's own channel
  double TargetDensity = 0;
  double SpectralDensity = 0;
  TLAB LAB;
  TLAB TargetLAB;
  TRGB RGB;  // screen colour of TargetLAB
  double DeltaE = 0;
  double DeltaE76 = 0;
  double DeltaE2000 = 0;
  double DeltaE94 = 0;
  double DeltaECMC = 0;
  bool IsValid = false;
  int Key = 0;         // ink key (zone) under the patch
  int UnitNumber = 0;  // printing unit, for Solid, Spot and TVI patches
  std::string InkName;
  std::string PatchType;  // Solid, Spot, TVI, Overprint, Gray, Paper, NU, CM, MY, CY
  std::string PatchTypeOriginal;
  int TVIPosition = 0;  // nominal tint, percent
  double TVICalculatedValue = 0;
  std::string TVIZone;
  std::string GrayCode;
  double DensityBestMatch = 0;
  double DeltaEBestMatch = 0;
  TKeptMembers kept_;  // a patch read from a stored measurement: written back as it was read
  bool operator==(const TBasePatch&) const = default;
};
QX_RECORD(TBasePatch, QX_FIELD(Number), QX_FIELD(Position), QX_FIELD(Remission), QX_FIELD(CMYK),
          QX_FIELD(TargetCMYK), QX_FIELD(Density), QX_FIELD(TargetDensity),
          QX_FIELD(SpectralDensity), QX_FIELD(LAB), QX_FIELD(TargetLAB), QX_FIELD(RGB),
          QX_FIELD(DeltaE), QX_FIELD(DeltaE76), QX_FIELD(DeltaE2000), QX_FIELD(DeltaE94),
          QX_FIELD(DeltaECMC), QX_FIELD(IsValid), QX_FIELD(Key), QX_FIELD(UnitNumber),
          QX_FIELD(InkName), QX_FIELD(PatchType), QX_FIELD(PatchTypeOriginal),
          QX_FIELD(TVIPosition), QX_FIELD(TVICalculatedValue), QX_FIELD(TVIZone),
          QX_FIELD(GrayCode), QX_FIELD(DensityBestMatch), QX_FIELD(DeltaEBestMatch))

// One scanned side of one sheet.
struct TBaseMeasurement {
  std::string _id;  // "measurement_" + Number
  std::string _rev;
  std::string _type;  // written as "type"; "measurement" when empty
  std::string JobName;
  std::vector<std::string> Inks;              // after alias matching, process inks lower-case
  std::vector<std::string> InksOriginal;      // as read
  JsonValue InksRGB = JsonValue::object();    // ink name -> {"R","G","B"}
  JsonValue InksUnits = JsonValue::object();  // ink name -> [unit numbers]
  int Number = 0;                             // sheet number
  std::string Side;                           // "Front" or "Back"
  std::string Timestamp;                      // local time yyyy-mm-ddThh:mm:ss
  std::string Mode;
  std::string Illuminant;     // D50, D55, D65, D75, F2, F7, F11
  std::string Observer;       // O2 or O10
  std::string DensityFilter;  // ISO_E or ISO_T
  bool ColorimetricPolarizationFilter = false;
  std::string PressName;
  int PressKeys = 0;
  std::vector<TBasePatch> Patches;
  JsonValue MissingSpots = JsonValue::array();
  bool operator==(const TBaseMeasurement&) const = default;
};
QX_RECORD(TBaseMeasurement, QX_FIELD(_id), QX_FIELD(_rev),
          QX_FIELD_AS_DEFAULT(_type, "type", "measurement"), QX_FIELD(JobName), QX_FIELD(Inks),
          QX_FIELD(InksOriginal), QX_FIELD(InksRGB), QX_FIELD(InksUnits), QX_FIELD(Number),
          QX_FIELD(Side), QX_FIELD(Timestamp), QX_FIELD(Mode), QX_FIELD(Illuminant),
          QX_FIELD(Observer), QX_FIELD(DensityFilter), QX_FIELD(ColorimetricPolarizationFilter),
          QX_FIELD(PressName), QX_FIELD(PressKeys), QX_FIELD(Patches), QX_FIELD(MissingSpots))

// The measurement document as the cockpit holds it while storing it: it keeps what it was read
// from (its patches theirs), so the document stored is the one converted, member for member,
// with the changes of the placement rules (job/measurement_placement.h).
using TMeasurementDoc = TKeptRecord<TBaseMeasurement>;

// --- X-Rite files as read ----------------------------------------------------------------------

struct TSheetInformation {
  std::string ProjectName, JobName, Mode, DensityStatus, MinusPaper, Ill_Obs, ScanDate, ScanTime,
      SheetSize, SheetNumber, Polarization, Scanside;
  bool operator==(const TSheetInformation&) const = default;
};
QX_RECORD(TSheetInformation, QX_FIELD(ProjectName), QX_FIELD(JobName), QX_FIELD(Mode),
          QX_FIELD(DensityStatus), QX_FIELD(MinusPaper), QX_FIELD(Ill_Obs), QX_FIELD(ScanDate),
          QX_FIELD(ScanTime), QX_FIELD(SheetSize), QX_FIELD(SheetNumber), QX_FIELD(Polarization),
          QX_FIELD(Scanside))

struct TPressInformation {
  std::string PressName;
  int NumberKeys = 0;
  int NumberPrintingUnits = 0;
  double KeySize = 0;  // millimetres
  bool operator==(const TPressInformation&) const = default;
};
QX_RECORD(TPressInformation, QX_FIELD(PressName), QX_FIELD(NumberKeys),
          QX_FIELD(NumberPrintingUnits), QX_FIELD(KeySize))

// Visual, cyan (red filter), magenta (green filter) and yellow (blue filter) densities.
struct TPatchDensity {
  double V = 0, C = 0, M = 0, Y = 0;
  bool operator==(const TPatchDensity&) const = default;
};
QX_RECORD(TPatchDensity, QX_FIELD(V), QX_FIELD(C), QX_FIELD(M), QX_FIELD(Y))

struct TInk {
  int PrintingUnit = 0;
  std::string InkName;
  int UnitNumberAfterDot = 0;   // the unit number of the label "Cyan(1.2)": 2
  std::vector<double> Targets;  // target density per ink key, index 0 = key 1
  TLAB LAB;                     // target colour
  bool operator==(const TInk&) const = default;
};
QX_RECORD(TInk, QX_FIELD(PrintingUnit), QX_FIELD(InkName), QX_FIELD(UnitNumberAfterDot),
          QX_FIELD(Targets), QX_FIELD(LAB))

struct TInkInformation {
  int NumberOfInks = 0;
  std::vector<TInk> Inks;
  bool operator==(const TInkInformation&) const = default;
};
QX_RECORD(TInkInformation, QX_FIELD(NumberOfInks), QX_FIELD(Inks))

struct TColorbarInformation {
  std::string ColorbarName;
  std::string ColorbarPosition;
  int NumberOfBars = 0;
  bool operator==(const TColorbarInformation&) const = default;
};
QX_RECORD(TColorbarInformation, QX_FIELD(ColorbarName), QX_FIELD(ColorbarPosition),
          QX_FIELD(NumberOfBars))

// Spectral values in percent as read, 400..700 nm.
using TPatchRemission = std::array<double, 31>;

struct TPatchInformation {
  int PatchNumber = 0;
  int Key = 0;
  double Dist = 0;  // millimetres along the bar
  std::string PatchType, PrintingUnit, Dud, Channel;
  TPatchDensity TargetDensity;
  TPatchDensity MeasuredDensity;
  TLAB MeasuredColor;
  TLAB TargetColor;
  TPatchRemission MeasuredSpectral{};
  double BestMatchDensity = 0;
  bool operator==(const TPatchInformation&) const = default;
};
QX_RECORD(TPatchInformation, QX_FIELD(PatchNumber), QX_FIELD(Key), QX_FIELD(Dist),
          QX_FIELD(PatchType), QX_FIELD(PrintingUnit), QX_FIELD(Dud), QX_FIELD(Channel),
          QX_FIELD(TargetDensity), QX_FIELD(MeasuredDensity), QX_FIELD(MeasuredColor),
          QX_FIELD(TargetColor), QX_FIELD(MeasuredSpectral), QX_FIELD(BestMatchDensity))

// A parsed X-Rite measurement file (SVF or XML); lives only between parsing and conversion.
struct TBaseMeasurementXRite {
  TSheetInformation SheetInformation;
  TPressInformation PressInformation;
  TInkInformation InkInformation;
  std::vector<TPatchInformation> Patches;
  bool operator==(const TBaseMeasurementXRite&) const = default;
};
QX_RECORD(TBaseMeasurementXRite, QX_FIELD(SheetInformation), QX_FIELD(PressInformation),
          QX_FIELD(InkInformation), QX_FIELD(Patches))

// A parsed X-Rite target file (TVF or TDF); its JSON is the targets document.
struct TBaseTargetsXRite {
  TSheetInformation SheetInformation;
  TPressInformation PressInformation;
  TColorbarInformation ColorbarInformation;
  std::vector<TInk> Inks;
  bool operator==(const TBaseTargetsXRite&) const = default;
};
QX_RECORD(TBaseTargetsXRite, QX_FIELD(SheetInformation), QX_FIELD(PressInformation),
          QX_FIELD(ColorbarInformation), QX_FIELD(Inks))

// The patch's colour differences of LAB against TargetLAB: CIE76, CIEDE2000, CIE94 and CMC.
void SetColourDifferences(TBasePatch& patch);

// A scan's sheet mode as the measurement document names it: "Makeready" is "MakeReady", "Print"
// is "Production"; any other stays as it is.
std::string MeasurementMode(const std::string& scanMode);

}  // namespace qx
