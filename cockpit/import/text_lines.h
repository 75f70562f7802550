#pragma once
// Lines and tab-separated fields of instrument text files.

#include <string_view>
#include <vector>

namespace qx {

struct TTextLine {
  std::size_t number;  // 1-based line number in the file
  std::string_view text;
};

// Lines split at CR, LF or CR LF; a final line break adds no empty line.
std::vector<TTextLine> SplitTextLines(std::string_view text);
// Fields split at every tab; a tab at the very end adds no empty last field; an empty line has
// no fields.
std::vector<std::string_view> SplitFields(std::string_view line);

}  // namespace qx
