/*
 * Renders closed-loop commands as one-line JMF messages for installations without the version-8
 * program. Two templates wrap a varde:command element in the same JMF and Command envelope,
 * stamped with the given time. RenderJmf picks a template by command name and fills it by text
 * replacement of %placeholders% and empty attributes. Job names are escaped before they go in, and
 * the unit lists of KeyStatusChanged and BMode become child elements.
 */
#include "commands/jmf_messages.h"

#include "text/numbers.h"
#include "text/strings.h"

namespace qx {
namespace {

std::string JmfEnvelope(const std::string& stamp, const std::string& body) {
  return std::string(R"(<JMF SenderID="QXV" Version="1.3" xmlns=")") + kJdfNamespace +
         R"(" xmlns:varde=")" + kVardeNamespace +
         R"("><Command ID="cmd.1" Type="Resource" Time=")" + stamp + R"(">)" + body +
         "</Command></JMF>";
}

void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
  // The search resumes after the inserted text, so replacement text that contains the search
  // string is not scanned again. For example, "a,b" with "," replaced by " " gives "a b".
  for (std::size_t at = text.find(search); at != std::string::npos;
       at = text.find(search, at + replacement.size()))
    text.replace(at, search.size(), replacement);
}

// Values from payloads go into attribute values: escaped, so a job name cannot break the XML.
std::string XmlAttributeText(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One empty element per entry of "Units": unit<Number> with the command's attributes.
std::string UnitElements(const std::optional<JsonValue>& payload, bool bMode) {
  std::string out;
  if (!payload) return out;
  const JsonValue* units = FindMember(*payload, "Units");
  if (!units || !units->is_array()) return out;
  for (const JsonValue& unit : *units) {
    // The element name carries the unit number, for example Number 3 gives "<unit3".
    out += "<unit" + std::to_string(GetInteger(unit, "Number"));
    if (bMode) {
      // BMode puts the regulation strength into the KeyStatus attribute, next to a fixed
      // value="FALSE".
      out += R"( value="FALSE" KeyStatus=")" +
             PointNumberText(GetNumber(unit, "ColorControl_Adjustment")) + "\"";
    } else {
      const JsonValue* status = FindMember(unit, "KeyStatus");
      // The array's JSON text is stripped of its brackets and its commas become spaces. For
      // example, printed [1,0,1] becomes "1 0 1". A missing KeyStatus becomes an empty attribute.
      std::string text = status ? PrintJson(*status) : "[]";
      if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
      ReplaceAll(text, ",", " ");
      out += R"( KeyStatus=")" + XmlAttributeText(text) + "\"";
    }
    out += "/>";
  }
  return out;
}

}  // namespace

std::string JmfTemplateA(const std::string& stamp) {
  return JmfEnvelope(stamp, R"(<varde:command To="" Command="" QXH="" JobManage_Upper="%MANAGE%" )"
                            R"(JobManage_Lower="%MANAGE%" JobName="%JOB%" ArchiveName="%JOB%"/>)");
}

std::string JmfTemplateB(const std::string& stamp) {
  return JmfEnvelope(stamp, R"(<varde:command QXH="" JobManage_Upper="" JobManage_Lower="" )"
                            R"(JobName="%JOB%" ArchiveName="%JOB%">%UNITS%</varde:command>)");
}

std::string RenderJmf(const std::string& commandName, const std::optional<JsonValue>& payload,
                      const std::string& stamp) {
  // Synchronize has a constant form without a stamp or envelope.
  if (commandName == "Synchronize") return "<JMF/>";
  if (IsOneOf(commandName, {"Linearize", "Archive", "MarkSearch"})) {
    std::string text = JmfTemplateA(stamp);
    // In template A both JobManage attributes take the command name, for example
    // JobManage_Upper="Archive".
    ReplaceAll(text, "%MANAGE%", XmlAttributeText(commandName));
    if (payload) ReplaceAll(text, "%JOB%", XmlAttributeText(GetText(*payload, "JobName")));
    return text;
  }
  if (IsOneOf(commandName, {"UpdateUnits", "UpdateUnits_Upper", "UpdateUnits_Lower"})) {
    std::string text = JmfTemplateA(stamp);
    // Transfer commands are addressed To="QXH" with Command="transfertoQXH", and QXH carries which
    // sides are transferred.
    ReplaceAll(text, R"(QXH="")", "QXH=\"" + commandName + "\"");
    ReplaceAll(text, R"(Command="")", R"(Command="transfertoQXH")");
    ReplaceAll(text, R"(To="")", R"(To="QXH")");
    return text;
  }
  if (commandName == "LoadJob") {
    std::string text = JmfTemplateA(stamp);
    ReplaceAll(text, R"(QXH="")", "QXH=\"" + commandName + "\"");
    // LoadJob removes the empty Command and To attributes and blanks both placeholders.
    ReplaceAll(text, R"(Command="")", "");
    ReplaceAll(text, R"(To="")", "");
    ReplaceAll(text, "%MANAGE%", "");
    ReplaceAll(text, "%JOB%", "");
    return text;
  }
  if (commandName == "KeyStatusChanged" || commandName == "BMode") {
    std::string text = JmfTemplateB(stamp);
    ReplaceAll(text, R"(QXH="")", "QXH=\"" + commandName + "\"");
    // %UNITS% becomes one unit element per entry of the payload's Units.
    ReplaceAll(text, "%UNITS%", UnitElements(payload, commandName == "BMode"));
    return text;
  }
  // Any other name gives the empty text; ScanReceived, DeltaDensities and TargetChanged are among
  // them.
  return {};
}

}  // namespace qx
