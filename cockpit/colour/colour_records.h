#pragma once
// Colour value records of the cockpit, written to JSON under their field names (they sit inside
// the measurement document).

#include <string>
#include <vector>

#include "records/record.h"

namespace qx {

// Four densities (or four tone values) by separation.
struct TCMYK {
  double C = 0, M = 0, Y = 0, K = 0;
  bool operator==(const TCMYK&) const = default;
};
QX_RECORD(TCMYK, QX_FIELD(C), QX_FIELD(M), QX_FIELD(Y), QX_FIELD(K))

// CIELAB (CIE 15): L 0..100, a and b unbounded.
struct TLAB {
  double L = 0, a = 0, b = 0;
  bool operator==(const TLAB&) const = default;
};
QX_RECORD(TLAB, QX_FIELD(L), QX_FIELD(a), QX_FIELD(b))

// CIE LCh(ab): lightness, chroma and hue angle in degrees 0 <= h < 360.
struct TLCH {
  double L = 0, C = 0, h = 0;
  bool operator==(const TLCH&) const = default;
};
QX_RECORD(TLCH, QX_FIELD(L), QX_FIELD(C), QX_FIELD(h))

// Tristimulus values scaled so that the ideal white has Y = 100.
struct TXYZ {
  double X = 0, Y = 0, Z = 0;
  bool operator==(const TXYZ&) const = default;
};
QX_RECORD(TXYZ, QX_FIELD(X), QX_FIELD(Y), QX_FIELD(Z))

// Screen colour, 8 bits per channel (0..255).
struct TRGB {
  int R = 0, G = 0, B = 0;
  bool operator==(const TRGB&) const = default;
};
QX_RECORD(TRGB, QX_FIELD(R), QX_FIELD(G), QX_FIELD(B))

// The highest density of a TCMYK and its separation letter.
struct TDominantDensity {
  double Value = 0;
  std::string Channel = "K";
  bool operator==(const TDominantDensity&) const = default;
};
QX_RECORD(TDominantDensity, QX_FIELD(Value), QX_FIELD(Channel))

// Spectral reflectance factors as fractions 0..1, 400 nm to 700 nm in 10 nm steps (31 values).
using TRemission = std::vector<double>;
// Grey tone values in percent.
using TGrayArray = std::vector<double>;

// Which neutral print density curve G7NPDC computes: black ink alone or the CMY grey.
enum class TNDPC { ndpcK, ndpcCMY };

}  // namespace qx
