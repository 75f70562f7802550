#pragma once
// Text resources compiled into the program (qx_add_resources in common/CMakeLists.txt generates
// their registration). Safe on any thread.

#include <string>
#include <string_view>

namespace qx {

// A text resource compiled into the program, with every CR, LF and TAB removed. Raises
// std::out_of_range for an unknown name.
std::string ResourceText(std::string_view name);
// Used by the generated resource tables; a later registration of the same name replaces it.
void RegisterResource(std::string_view name, std::string_view text);

}  // namespace qx
