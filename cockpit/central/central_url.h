#pragma once
// The central server's address as a setting gives it: "central_url" of "config-cockpit" for a
// publishing press, QXCOCKPIT_CENTRAL_URL for the overview and `setup-database --central`.

#include <string>
#include <string_view>

namespace qx {

// Raises std::invalid_argument, naming `setting`, when `url` is no http:// or https:// root of a
// server, holds an account (user@ or user:password@), or is plain http:// to another machine
// without allowPlainHttp (common/couchdb/plain_http.h). The URL itself is never in the message
// (it may hold a password); the plain-http refusal names its origin only.
void CheckCentralURL(const std::string& url, bool allowPlainHttp,
                     std::string_view setting = "central_url");

}  // namespace qx
