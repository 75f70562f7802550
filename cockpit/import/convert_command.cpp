/*
 * Runs one scan-file conversion for the command line. An explicit scan type is checked against the
 * known ones; otherwise the type comes from the extension or from detection. The file and the
 * optional aliases and press documents are read, ConvertScanDocument builds the JSON, and the
 * result is printed compact or indented. Any exception becomes a message on err and exit status 2.
 */
#include "import/convert_command.h"

#include <filesystem>

#include "colour/colors.h"
#include "import/scan_front.h"
#include "json/json.h"
#include "text/strings.h"
#include "text/text_files.h"

namespace qx {

namespace {

JsonValue ReadDocumentFile(const std::string& path, const char* what) {
  // An unset path stands for an empty object, so the conversion runs without aliases or a press
  // assignment.
  if (path.empty()) return JsonValue::object();
  try {
    return ParseJson(ReadTextFile(path));
  } catch (const std::exception& e) {
    // The message names the document that failed and wraps the reader's or parser's message; the
    // caller's catch prints it.
    throw std::runtime_error(std::string("cannot read the ") + what + " document " + path + ": " +
                             e.what());
  }
}

std::string Render(const JsonValue& document, bool pretty) {
  // Compact output comes from PrintJson; the indented dump replaces invalid UTF-8 instead of
  // throwing.
  if (!pretty) return PrintJson(document);
  // ASCII only with \u escapes, as the compact form.
  return document.dump(2, ' ', true, JsonValue::error_handler_t::replace);
}

}  // namespace

int RunConvertCommand(const TConvertOptions& options, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kTypes[] = {kScanTypeSVF,       kScanTypeTVF,
                                         kScanTypeTDF,       kScanTypeXRiteXML,
                                         kScanTypeBodoniXML, kScanTypeExPressoXML};
  // An explicit type must be one of the listed ones, and it is checked before any file is read.
  if (!options.scanType.empty() &&
      std::find(std::begin(kTypes), std::end(kTypes), options.scanType) == std::end(kTypes)) {
    err << "qxcockpit: unknown scan type \"" << options.scanType << "\"\n";
    return 1;
  }
  const std::string& file = options.file;
  try {
    const std::string text = ReadTextFile(file);
    const JsonValue aliases = ReadDocumentFile(options.aliasesFile, "aliases");
    const JsonValue press = ReadDocumentFile(options.pressFile, "press");
    std::string type = options.scanType;
    if (type.empty()) {
      // The extension check ignores letter case, so "scan.TDF" is taken as TDF without detection.
      type = LowerAscii(std::filesystem::path(file).extension().string()) == ".tdf"
                 ? std::string(kScanTypeTDF)
                 : DetectScanType(text);
    }
    if (type.empty()) {
      // Prints {} so that out always carries a JSON document, even when the file is rejected.
      out << "{}\n";
      err << "qxcockpit: " << file << ": not a scan file of a known type\n";
      return 3;
    }
    const JsonValue document = ConvertScanDocument(text, type, aliases, press);
    out << Render(document, options.pretty) << "\n";
    // Only a document whose sole member is "error" counts as a failed conversion; an error
    // alongside other members still exits 0.
    if (const JsonValue* error = FindMember(document, "error"); error && document.size() == 1) {
      err << "qxcockpit: " << file << " (" << type << "): " << AsText(*error) << "\n";
      return 2;
    }
    return 0;
  } catch (const std::exception& e) {
    err << "qxcockpit: " << file << ": " << e.what() << "\n";
    return 2;
  }
}

}  // namespace qx
