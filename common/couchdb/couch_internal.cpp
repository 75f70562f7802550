#include "couchdb/couch_internal.h"

namespace qx::couch_internal {

std::string WithFinalSlash(std::string root) {
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

std::string OneLine(std::string_view message) {
  std::string out;
  for (char c : message)
    if (c != '\r' && c != '\n' && c != '\t') out += c;
  auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

JsonValue RowsOf(const JsonValue& answer) {
  const JsonValue* rows = FindMember(answer, "rows");
  return rows && rows->is_array() ? *rows : JsonValue::array();
}

}  // namespace qx::couch_internal
