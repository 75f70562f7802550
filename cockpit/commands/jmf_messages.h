#pragma once
// The older output of the command senders, for installations without the version-8 closed-loop
// program: a command rendered as a CIP4 JMF 1.3 message with the private element varde:command.
// One line, no whitespace between elements.

#include <optional>
#include <string>

#include "json/json.h"

namespace qx {

inline constexpr const char* kJdfNamespace = "http://www.CIP4.org/JDFSchema_1_1";
inline constexpr const char* kVardeNamespace = "urn:varde:ostrel:jmf";

// Template A: an empty varde:command with the placeholders %MANAGE% and %JOB%. `stamp` is the
// local time as yyyy-mm-ddThh:nn:ss.
std::string JmfTemplateA(const std::string& stamp);
// Template B: varde:command with %JOB% and the content %UNITS%.
std::string JmfTemplateB(const std::string& stamp);

// The JMF text of a command; empty for a command without a JMF form. "ScanReceived" is rendered
// by the database (a show function), not here: it gives an empty text too.
std::string RenderJmf(const std::string& commandName, const std::optional<JsonValue>& payload,
                      const std::string& stamp);

}  // namespace qx
