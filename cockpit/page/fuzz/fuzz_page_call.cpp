// libFuzzer target: the parameters of the page calls that carry documents (split at the first
// NUL byte into p1 and p2), read the way the operations read them: a settings document into the
// configuration record and back, a key status into the closed-loop program's units and its JMF
// message, an alias document and a test input through the alias rules. Only the JSON parse error
// may leave (a malformed parameter ends in the error box).
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/commands_qxloop.h"
#include "commands/jmf_messages.h"
#include "database/documents.h"
#include "import/scan_conversion.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string p1 = input.substr(0, split);
  const std::string p2 = split == std::string::npos ? std::string() : input.substr(split + 1);
  qx::JsonValue value;
  try {
    value = qx::ParseJson(p1);
  } catch (const qx::EJsonParseError&) {
    return 0;
  }
  const qx::JsonValue copy = value;  // operations keep and copy what they were given
  (void)qx::PrintJson(copy);
  if (!value.is_object()) return 0;

  // SaveSettings: the stored configuration is read back into its record.
  (void)qx::PrintJson(qx::RecordToJson(qx::RecordFromJson<qx::TConfigCockpit>(value)));
  // SaveKeyStatus: the key status as the closed-loop program's units, in both message forms.
  qx::JsonValue press = qx::JsonValue::object();
  press["inkkeys"] = value;
  const qx::JsonValue units = qx::KeyStatusUnits(press);
  qx::JsonValue payload = qx::JsonValue::object();
  payload["Units"] = units;
  (void)qx::RenderJmf("KeyStatusChanged", payload, "2026-01-01T00:00:00");
  // RunManualAliasTest: p1 the alias document, p2 the ink name.
  const qx::JsonValue final = qx::TScanConversion::GenerateFinalAliasDoc(value);
  (void)qx::TScanConversion::MatchAlias(final, p2);
  return 0;
}
