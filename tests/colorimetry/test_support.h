// Helpers of the colorimetry suites.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "spectrel.h"

namespace spectrel_test {

// A result text as a string; a null result as "<null>".
inline std::string Text(const char* result) {
  return result == nullptr ? "<null>" : result;
}

inline std::string LabText(double L, double a, double b) {
  return "{\"type\":\"lab\",\"L\":" + std::to_string(L) + ",\"a\":" + std::to_string(a) +
         ",\"b\":" + std::to_string(b) + "}";
}

inline std::string Error(const std::string& reason) {
  return "{\"type\":\"error\",\"reason\":\"" + reason + "\"}";
}

// A spectrum object with the given values written with full precision.
inline std::string SpectrumText(const std::vector<double>& values) {
  std::string s = "{\"type\":\"spectrum\",\"values\":[";
  char buf[64];
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += ',';
    std::snprintf(buf, sizeof buf, "%.17g", values[i]);
    s += buf;
  }
  return s + "]}";
}

inline std::string FlatSpectrum(double value, std::size_t count = 31) {
  return SpectrumText(std::vector<double>(count, value));
}

// A number as printf's "%.2f" writes it (the library's two-decimal texts).
inline std::string Fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The number a result text holds (for texts like "2.04").
inline double Number(const char* result) {
  return result == nullptr ? -1e9 : std::stod(result);
}

}  // namespace spectrel_test
