// libFuzzer target: an aliases document and an ink name (split at the first NUL byte) through
// both ink-name matchers and the pattern-rule compilation. Nothing may throw.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/alias_matcher.h"
#include "import/scan_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  if (split == std::string::npos) return 0;
  qx::JsonValue document;
  try {
    document = qx::ParseJson(input.substr(0, split));
  } catch (const std::exception&) {
    // Not a JSON text (ParseJson also lets the JSON library's number-overflow error through).
    return 0;
  }
  const std::string name = input.substr(split + 1);
  (void)qx::TAliasMatcher::MatchAlias(document, name);
  const qx::JsonValue final = qx::TScanConversion::GenerateFinalAliasDoc(document);
  (void)qx::TScanConversion::MatchAlias(final, name);
  (void)qx::TScanConversion::MatchAlias(document, name);
  return 0;
}
