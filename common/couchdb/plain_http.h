#pragma once
// Plain http:// to another machine sends the database account's password (Basic credentials, a
// login's body) and every document unencrypted across the network. Such a connection is refused
// unless QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP=1 allows it; then the programs warn. Loopback
// addresses (127.0.0.0/8, ::1) and "localhost" are this machine.

#include <string>
#include <string_view>

namespace qx {

// The host of `url` as written ("db.example", "10.0.0.5", "::1"); empty when it has none.
std::string UrlHost(std::string_view url);

// "scheme://host:port" of `url`, without account, path or query: what a message may show.
std::string UrlOrigin(std::string_view url);

bool IsThisMachine(std::string_view host);

// True when `url` is plain http:// to a host outside this machine.
bool IsPlainHttpOutside(std::string_view url);

// QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP is "1".
bool PlainHttpAllowed();

// The warning the programs show when the database server at `url` is reached over plain http
// outside this machine because the setting allows it; empty for any other address.
std::string PlainHttpWarning(std::string_view url);

}  // namespace qx
