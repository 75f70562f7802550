#pragma once
// The words of a drawn report in the operator's language, from the page's language files
// (lang/<language>.json: English text → the text shown; the installed copies are in the cockpit
// folder's Varde/lang/). Looked up without regard to letter case, as the cockpit reads the files;
// a text the file lacks shows in English. Plain data, so the PDF module takes it as it is.

#include <string>
#include <string_view>
#include <unordered_map>

#include "text/strings.h"

namespace qx {

struct TReportTexts {
  std::string language = "en";  // the language file's name, a BCP 47 tag such as "de"
  char decimal_separator = '.';
  std::unordered_map<std::string, std::string> texts;  // by the English text in lower case

  // The text shown for `english`: its translation, else `english` itself.
  std::string t(std::string_view english) const {
    const auto found = texts.find(LowerAscii(english));
    return found != texts.end() && !found->second.empty() ? found->second : std::string(english);
  }
};

// The texts of `path` (a language file) for `language`. Raises std::runtime_error naming the
// file when it cannot be read or is no JSON object of texts.
TReportTexts ReadReportTexts(const std::string& path, const std::string& language);

// The configured language's texts from `languageFolder` (<folder>/<language>.json); English
// when the language is empty, names no plain file name, or has no file there.
TReportTexts ReportTextsOf(const std::string& languageFolder, const std::string& language);

// How `language` writes the decimal separator: "." for English and the few others that do,
// "," for the rest (German 1,45).
char DecimalSeparatorOf(std::string_view language);

}  // namespace qx
