/*
 * Loads XML text through pugixml with attribute normalisation left on, and reads elements and
 * attributes strictly, turning every missing or unreadable value into an EImportError whose
 * message carries the element's path from ElementPath. LoadXml and TryLoadXml make the same load
 * call and differ only in throwing versus returning false. The readers expect a node from a
 * document already loaded by one of them.
 */
#include "import/xml_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "colour/colors.h"
#include "text/numbers.h"

namespace qx {

namespace {

// Line and column (1-based) of a byte offset.
std::string Position(std::string_view text, std::ptrdiff_t offset) {
  std::size_t line = 1, column = 1;
  // A negative offset counts as 0, and one past the end stops at the text's end.
  const auto end = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)), text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// XML's attribute-value normalisation stays on (XML 1.0, 3.3.3): every literal CR, LF and TAB in
// an attribute value reads as a blank, so a number list wrapped onto lines keeps its numbers.
constexpr unsigned kParseOptions = pugi::parse_default;

}  // namespace

void LoadXml(pugi::xml_document& document, std::string_view text) {
  const pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result)
    throw EImportError(std::string("XML is not well formed: ") + result.description() + " at " +
                       Position(text, result.offset));
  // A load that succeeds without a document element is still rejected, so callers can rely on
  // document_element().
  if (!document.document_element())
    throw EImportError("XML is not well formed: the document has no element");
}

bool TryLoadXml(pugi::xml_document& document, std::string_view text) {
  const pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  return result && document.document_element();
}

std::string ElementPath(const pugi::xml_node& node) {
  std::vector<std::string> names;
  // Collects names from the node upward and stops at the document node, which is no element; a
  // null node gives "".
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
    names.emplace_back(n.name());
  std::string path;
  // Names were gathered leaf first, so they are joined in reverse, from the document element down
  // to the node.
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    path += (path.empty() ? "" : "/") + *it;
  return path;
}

pugi::xml_node RequireChild(const pugi::xml_node& parent, const char* name) {
  pugi::xml_node child = parent.child(name);
  if (!child) throw EImportError("Missing element " + ElementPath(parent) + "/" + name);
  return child;
}

int StrictIntegerText(const pugi::xml_node& element) {
  const std::string text = element.text().get();
  int value = 0;
  if (!ReadInteger(text, value))
    throw EImportError("Element " + ElementPath(element) + ": \"" + text + "\" is not an integer");
  return value;
}

int StrictIntegerAttribute(const pugi::xml_node& element, const char* name) {
  const pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute)
    throw EImportError("Element " + ElementPath(element) + ": attribute " + name + " is missing");
  int value = 0;
  if (!ReadInteger(attribute.value(), value))
    throw EImportError("Element " + ElementPath(element) + ": attribute " + name + " \"" +
                       attribute.value() + "\" is not an integer");
  return value;
}

std::string NumberListAttribute(const pugi::xml_node& element, const char* name,
                                TListBrackets brackets) {
  // Blanks separate; so do the line breaks and tabs a character reference (&#10;) leaves in.
  static constexpr std::string_view kBlanks = " \t\r\n";
  // A missing attribute reads as an empty value and so yields an empty list.
  const std::string_view value = element.attribute(name).value();
  std::string_view numbers = value;
  if (brackets == TListBrackets::Allowed) {
    const std::size_t first = numbers.find_first_not_of(kBlanks);
    // Brackets are stripped only when the first non-blank is '['; the ']' goes only when it is the
    // last non-blank, so "[1 2" still reads as "1 2".
    if (first != std::string_view::npos && numbers[first] == '[') {
      numbers.remove_prefix(first + 1);
      const std::size_t last = numbers.find_last_not_of(kBlanks);
      if (last != std::string_view::npos && numbers[last] == ']') numbers = numbers.substr(0, last);
    }
  }
  std::string list;
  std::size_t start = numbers.find_first_not_of(kBlanks);
  while (start != std::string_view::npos) {
    const std::size_t end = std::min(numbers.find_first_of(kBlanks, start), numbers.size());
    const std::string_view number = numbers.substr(start, end - start);
    // NaN as the fallback marks a part that does not read as a number, so "0.1 x" throws instead
    // of storing 0.
    if (std::isnan(ReadNumberTolerant(number, std::numeric_limits<double>::quiet_NaN())))
      throw EImportError("Element " + ElementPath(element) + ": attribute " + name + " \"" +
                         std::string(value) + "\" is not a list of numbers");
    // Parts are rejoined with single blanks: " 1\n 2\t3 " becomes "1 2 3".
    list += (list.empty() ? "" : " ") + std::string(number);
    start = numbers.find_first_not_of(kBlanks, end);
  }
  return list;
}

}  // namespace qx
