#include "import/scan_front.h"

#include "colour/colors.h"
#include "couchdb/couch_errors.h"
#include "couchdb/http_connection.h"
#include "import/provider_xrite.h"
#include "import/scan_conversion.h"
#include "import/text_lines.h"
#include "import/xml_reading.h"
#include "text/strings.h"

namespace qx {

namespace {

// Lines of the text as the detection counts them: empty lines included.
std::vector<std::string_view> AllLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (const TTextLine& line : SplitTextLines(text))
    lines.push_back(line.text);
  return lines;
}

JsonValue ReadCentralDocument(ICouchDB& client, const std::string& id) {
  try {
    JsonValue document = client.GetDocument("ostrel-central", id);
    return document.is_object() ? document : JsonValue::object();
  } catch (const ECouchError_ServerOff&) {
    // Without the server the inks cannot be matched: the scan waits for it instead of being
    // converted without its rules.
    throw;
  } catch (const EHttpError& e) {
    // The server failed the read (an error status of its own): the same, the scan waits.
    throw ECouchError_ServerOff("Cannot read " + id + ": " + e.what());
  } catch (...) {
    // A missing or unreadable document means no rules: the scan still converts.
    return JsonValue::object();
  }
}

}  // namespace

std::string DetectScanType(std::string_view text) {
  std::string result;
  const auto lines = AllLines(text);
  if (!lines.empty() && lines[0] == "[Sheet Information]") {
    if (lines.size() < 13)
      throw EImportError("X-Rite text file has " + std::to_string(lines.size()) +
                         " lines; its sheet information needs at least 13");
    result = kScanTypeTVF;
    for (std::size_t i = 1; i < 13; ++i) {
      // Split at every tab: "Mode:" followed by a tab and nothing is a blank mode.
      const auto fields = SplitText(lines[i], '\t');
      if (fields.size() < 2 || fields[0] != "Mode:") continue;
      // Measurement files carry a press mode; target files another word.
      if (IsOneOf(LowerAscii(fields[1]), {"makeready", "print", "production", "oksheet"}) ||
          Trim(fields[1]).empty())
        result = kScanTypeSVF;
    }
  }
  if (!result.empty()) return result;

  pugi::xml_document document;
  if (!TryLoadXml(document, text)) return {};
  const pugi::xml_node root = document.document_element();
  const std::string_view name = root.name();
  if (name == "PostScan") return std::string(kScanTypeXRiteXML);
  if (name == "JMF") {
    const std::string_view sender = root.attribute("SenderID").value();
    if (sender == "pressSIGN") return std::string(kScanTypeBodoniXML);
    if (sender == "Color Measurement System") return std::string(kScanTypeExPressoXML);
  }
  return {};
}

JsonValue ConvertScanDocument(std::string_view text, std::string_view scanType,
                              const JsonValue& aliases, const JsonValue& pressAssignment) {
  if (scanType == kScanTypeSVF)
    return RecordToJson(
        TProviderXRite::ConvertToBaseMeasurement(TProviderXRite::ParseSVF(text), &aliases));
  if (scanType == kScanTypeTVF || scanType == kScanTypeTDF) {
    JsonValue targets = RecordToJson(TProviderXRite::ParseTVF(text, &aliases));
    targets["Targets"] = true;
    return targets;
  }
  if (scanType == kScanTypeXRiteXML)
    return RecordToJson(
        TProviderXRite::ConvertToBaseMeasurement(TProviderXRite::ParseXML(text), &aliases));
  if (scanType == kScanTypeBodoniXML || scanType == kScanTypeExPressoXML)
    return TScanConversion().ConvertXML_ExPresso(text, aliases, pressAssignment);
  return JsonValue::object();
}

JsonValue ConvertScanText(std::string_view text, std::string_view scanType, ICouchDB& client,
                          const TConsoleLog& consoleLog) {
  if (consoleLog) consoleLog("Processing measurement file type " + std::string(scanType));
  const JsonValue aliases = ReadCentralDocument(client, "aliases");
  const JsonValue press = ReadCentralDocument(client, "press-halden");
  return ConvertScanDocument(text, scanType, aliases, press);
}

}  // namespace qx
