#pragma once
// Small helpers shared by the application's source files.

#include <cctype>
#include <string>
#include <string_view>

namespace qx::app_detail {

inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace qx::app_detail
