#pragma once
// Command documents of "ostrel-commands": id = target application + "_" + time stamp + "_" +
// command name; the payload's members are the rest of the document. Receivers split the id at
// "_" (a fourth piece qualifies the command: "Upper", "Lower", "OK", "NOTOK").

#include <optional>
#include <string>

#include "database/documents.h"  // kCommandsDatabase
#include "json/json.h"
#include "text/helpers.h"

namespace qx {

// Local time as yyyy-mm-ddThh:nn:ss.zzz.
std::string CommandStamp(DateTime when);

// "%s_%s_%s": app, stamp, command name.
std::string CommandId(const std::string& app, const std::string& stamp,
                      const std::string& commandName);

// A copy of the payload (an empty object without one) with "_id" set; for "ScanReceived" the
// member "inktargets" is removed (it only serves the JMF rendering).
JsonValue BuildCommandDocument(const std::string& app, const std::string& stamp,
                               const std::string& commandName,
                               const std::optional<JsonValue>& payload);

}  // namespace qx
