#pragma once
// Helpers the files of the CouchDB client share (couchdb.h lists the files); not for its callers.

#include <string>
#include <string_view>

#include "json/json.h"

namespace qx::couch_internal {

// The root of the server's URLs ends in "/".
std::string WithFinalSlash(std::string root);
// A transport failure's message on one line, without surrounding spaces.
std::string OneLine(std::string_view message);
// Every occurrence of `from` replaced by `to`.
std::string Replace(std::string text, std::string_view from, std::string_view to);
// The "rows" array of an answer; an empty array when it has none.
JsonValue RowsOf(const JsonValue& answer);

}  // namespace qx::couch_internal
