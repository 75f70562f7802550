#include "page/page_frame.h"

#include <exception>

#include "json/json.h"

namespace qx {

namespace {
std::string ParameterText(const JsonValue& frame, std::string_view member) {
  const JsonValue* value = FindMember(frame, member);
  if (!value || value->is_null()) return {};
  return value->is_string() ? AsText(*value) : PrintJson(*value);
}
}  // namespace

TPageFrame ReadPageFrame(std::string_view text) {
  TPageFrame result;
  JsonValue frame;
  try {
    frame = ParseJson(text);
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  if (!frame.is_object()) {
    result.error = "the frame is no JSON object";
    return result;
  }
  if (const JsonValue* console = FindMember(frame, "console")) {
    result.kind = TPageFrame::TKind::Console;
    result.console = console->is_string() ? AsText(*console) : PrintJson(*console);
    return result;
  }
  const JsonValue* name = FindMember(frame, "name");
  if (!name || !name->is_string()) {
    result.error = "the frame has no name";
    return result;
  }
  result.kind = TPageFrame::TKind::Call;
  result.name = AsText(*name);
  result.p1 = ParameterText(frame, "p1");
  result.p2 = ParameterText(frame, "p2");
  return result;
}

}  // namespace qx
