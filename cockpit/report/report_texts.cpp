#include "report/report_texts.h"

#include <filesystem>
#include <stdexcept>

#include "json/json.h"
#include "text/text_files.h"

namespace qx {

char DecimalSeparatorOf(std::string_view language) {
  // The primary language subtag; the languages whose numbers use a decimal point.
  const std::string primary = LowerAscii(language.substr(0, language.find_first_of("-_")));
  return primary.empty() || IsOneOf(primary, {"en", "ja", "zh", "ko", "th", "he", "hi", "ga", "mt"})
             ? '.'
             : ',';
}

TReportTexts ReadReportTexts(const std::string& path, const std::string& language) {
  JsonValue file;
  try {
    file = ParseJson(ReadTextFile(path));
  } catch (const EJsonParseError& e) {
    throw std::runtime_error("The language file " + path + " is no JSON: " + e.what());
  }
  if (!file.is_object())
    throw std::runtime_error("The language file " + path + " holds no object of texts");
  TReportTexts texts;
  texts.language = language;
  texts.decimal_separator = DecimalSeparatorOf(language);
  for (const auto& [english, shown] : file.items()) {
    if (!shown.is_string())
      throw std::runtime_error("The language file " + path + " gives no text for \"" + english +
                               "\"");
    texts.texts.emplace(LowerAscii(english), shown.get<std::string>());
  }
  return texts;
}

TReportTexts ReportTextsOf(const std::string& languageFolder, const std::string& language) {
  if (language.empty() || language.find_first_of("/\\") != std::string::npos || language == "." ||
      language == "..")
    return {};
  const std::string path = languageFolder + "/" + language + ".json";
  if (!std::filesystem::is_regular_file(path)) return {};
  return ReadReportTexts(path, language);
}

}  // namespace qx
