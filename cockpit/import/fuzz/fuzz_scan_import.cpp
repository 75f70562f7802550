// libFuzzer target: any bytes as a scan file, through the type detection and the conversion the
// folder watcher runs. The first byte also picks a forced scan type, so that every parser sees
// every input. Only EImportError may leave the conversion; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/scan_front.h"
#include "import/xml_reading.h"

namespace {

const qx::JsonValue& Aliases() {
  static const qx::JsonValue aliases = qx::ParseJson(
      R"({"Spot 485":"PANTONE 485 C","Orange%%":"Orange 021 C","SPOT %NUMBER%% C= C%":"spot",)"
      R"("-dynamic":{"SPOT |x| C":{"prefix":"P","suffix":"C"}}})");
  return aliases;
}

const qx::JsonValue& Press() {
  static const qx::JsonValue press = qx::ParseJson(
      R"({"front":[{"unit":1,"name":"Black","scanname":"black"},{"unit":2,"name":"Cyan",)"
      R"("scanname":"cyan"}],"back":[{"unit":5,"name":"Orange","scanname":"Orange 021"}]})");
  return press;
}

void Convert(const std::string& text, const std::string& type) {
  try {
    const qx::JsonValue document = qx::ConvertScanDocument(text, type, Aliases(), Press());
    const std::string json = qx::PrintJson(document);
    if (json.empty()) __builtin_trap();
  } catch (const qx::EImportError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string detected;
  try {
    detected = qx::DetectScanType(text);
  } catch (const qx::EImportError&) {
  }
  Convert(text, detected);
  static const char* const kForced[] = {"SVF", "TVF", "XRite XML", "ExPresso XML"};
  if (size > 0) Convert(text, kForced[data[0] % 4]);
  return 0;
}
