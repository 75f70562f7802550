// libFuzzer target: the JSON reader on any text; walks the whole tree.
#include <cstdint>
#include <string>

#include "spectrel_internal.h"

namespace {

std::size_t Walk(spectrel::JsonValue v, int depth) {
  std::size_t n = v.Key().size() + v.Text().size();
  (void)v.Number();
  (void)v.Integer();
  if (depth > spectrel::kMaxJsonDepth + 1) __builtin_trap();
  for (spectrel::JsonValue c = v.FirstChild(); c.Valid(); c = c.Next())
    n += Walk(c, depth + 1);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first NUL
  const spectrel::JsonDocument doc(text.c_str(), false);
  if (!doc.Ok() && doc.Root().Size() != 0) __builtin_trap();
  (void)Walk(doc.Root(), 0);
  (void)doc.Root().Member("L").Number();
  return 0;
}
