// libFuzzer target: any bytes as one WebSocket text frame of a page, read as the headless bridge
// reads it. Nothing may throw or crash; a call's parameters are read back as JSON where they
// were containers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "page/page_frame.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qx::TPageFrame frame = qx::ReadPageFrame(text);
  if (frame.kind == qx::TPageFrame::TKind::Call) {
    for (const std::string* parameter : {&frame.p1, &frame.p2}) {
      try {
        (void)qx::PrintJson(qx::ParseJson(*parameter));
      } catch (const qx::EJsonParseError&) {
        // A plain text parameter.
      }
    }
  }
  return 0;
}
