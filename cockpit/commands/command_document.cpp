/*
 * Turns a command into its database document. CommandStamp gives the time text, and CommandId
 * joins app, stamp and name with "_". BuildCommandDocument puts that id into a copy of the
 * payload.
 */
#include "commands/command_document.h"

namespace qx {

std::string CommandStamp(DateTime when) {
  return DateTimeText(when, true);
}

std::string CommandId(const std::string& app, const std::string& stamp,
                      const std::string& commandName) {
  return app + "_" + stamp + "_" + commandName;
}

JsonValue BuildCommandDocument(const std::string& app, const std::string& stamp,
                               const std::string& commandName,
                               const std::optional<JsonValue>& payload) {
  // A payload that is not an object, an array for example, is dropped and replaced by an empty
  // object.
  JsonValue doc = payload && payload->is_object() ? *payload : NewObject();
  doc["_id"] = CommandId(app, stamp, commandName);
  if (commandName == "ScanReceived") RemoveMember(doc, "inktargets");
  return doc;
}

}  // namespace qx
