#pragma once
// Small helpers over pugixml shared by the X-Rite XML parser, the JMF conversion and the scan
// type detection. Errors name the element (as a path from the document element) that was wrong.

#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "import/import_error.h"

namespace qx {

// Loads a whole text; external entities and DTDs are never read (pugixml does not expand
// entities other than the five predefined ones). Raises EImportError "XML is not well formed:
// <reason> at line L, column C".
void LoadXml(pugi::xml_document& document, std::string_view text);
// True when the text loads as XML.
bool TryLoadXml(pugi::xml_document& document, std::string_view text);

// The element's path from the document element, such as "PostScan/PressInformation/NumberKeys".
std::string ElementPath(const pugi::xml_node& node);
// A direct child element, raising EImportError "Missing element <path>/<name>" when absent.
pugi::xml_node RequireChild(const pugi::xml_node& parent, const char* name);
// Text content of an element as a whole decimal integer; raises EImportError naming the element.
int StrictIntegerText(const pugi::xml_node& element);
// An attribute as a whole decimal integer; raises EImportError naming element and attribute when
// it is missing or no integer.
int StrictIntegerAttribute(const pugi::xml_node& element, const char* name);
// An attribute holding numbers separated by blanks, tabs or line breaks, as its
// numbers separated by single blanks; "" when it is missing or blank. Raises EImportError naming
// element and attribute when a part is no number, so nothing unreadable becomes a silent 0.
// With TListBrackets::Allowed the list may be written in square brackets ("[0.02 0.03]", blanks
// around either allowed), as pressSIGN writes spectra.
enum class TListBrackets { None, Allowed };
std::string NumberListAttribute(const pugi::xml_node& element, const char* name,
                                TListBrackets brackets = TListBrackets::None);

}  // namespace qx
