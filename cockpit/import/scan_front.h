#pragma once
// The entry into measurement import: which kind of scan a text is, and the document it becomes.

#include <functional>
#include <string>
#include <string_view>

#include "couchdb/couchdb.h"
#include "import/import_error.h"
#include "json/json.h"

namespace qx {

// Scan types, also the "ScanType" of a watched folder.
inline constexpr std::string_view kScanTypeSVF = "SVF";
inline constexpr std::string_view kScanTypeTVF = "TVF";
inline constexpr std::string_view kScanTypeTDF = "TDF";  // from the extension ".tdf" only
inline constexpr std::string_view kScanTypeXRiteXML = "XRite XML";
inline constexpr std::string_view kScanTypeBodoniXML = "Bodoni XML";
inline constexpr std::string_view kScanTypeExPressoXML = "ExPresso XML";

// "SVF", "TVF", "XRite XML", "Bodoni XML", "ExPresso XML" or empty when not recognised. A text
// that begins with "[Sheet Information]" but has fewer than 13 lines raises EImportError.
std::string DetectScanType(std::string_view text);

// The document of a scan: the measurement document (SVF, XRite XML, JMF; a JMF failure gives
// {"error": ...}), the targets document with "Targets": true (TVF, TDF) or {} for any other type.
// Parser and conversion failures raise EImportError. aliases and pressAssignment are the
// "aliases" and "press-halden" documents (empty objects when there are none).
JsonValue ConvertScanDocument(std::string_view text, std::string_view scanType,
                              const JsonValue& aliases, const JsonValue& pressAssignment);

using TConsoleLog = std::function<void(const std::string&)>;

// ConvertScanDocument with the aliases and press documents read from "ostrel-central" through
// the caller's client (an empty object for a document that is missing or cannot be read; a
// server that cannot be reached or fails the read with an error status raises
// ECouchError_ServerOff: the scan waits). Logs "Processing measurement file type <type>" first.
JsonValue ConvertScanText(std::string_view text, std::string_view scanType, ICouchDB& client,
                          const TConsoleLog& consoleLog = {});

}  // namespace qx
