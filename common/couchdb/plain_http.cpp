/*
 * Classifies database URLs. Authority cuts host and port out of a URL, and UrlHost and UrlOrigin
 * build on it; IsThisMachine recognises loopback names and addresses. IsPlainHttpOutside combines
 * them, so the connection can refuse such a URL, and PlainHttpWarning can warn about it, depending
 * on the variable PlainHttpAllowed reads.
 */
#include "couchdb/plain_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>

#include "text/strings.h"

namespace qx {

namespace {

// "host:port" of "scheme://account@host:port/path?query"; empty without "://".
std::string_view Authority(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
    rest.remove_prefix(at + 1);
  return rest;
}

}  // namespace

std::string UrlHost(std::string_view url) {
  const std::string_view authority = Authority(url);
  // A bracketed IPv6 host loses its brackets: "[::1]:5984" gives "::1"; without "]" everything
  // after "[" is kept.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    return std::string(authority.substr(1, close == std::string_view::npos ? close : close - 1));
  }
  // Otherwise the host ends at the first colon: "db:5984" gives "db", and a host without a port is
  // kept whole.
  return std::string(authority.substr(0, authority.find(':')));
}

std::string UrlOrigin(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  return std::string(url.substr(0, scheme + 3)) + std::string(Authority(url));
}

bool IsThisMachine(std::string_view host) {
  std::string name = LowerAscii(host);
  // A trailing dot is dropped, so "localhost." counts too.
  if (name.ends_with('.')) name.pop_back();
  // RFC 6761: "localhost" and the names under it are loopback.
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

bool IsPlainHttpOutside(std::string_view url) {
  // The scheme is compared without regard to case; https and every other scheme never count.
  return LowerAscii(url.substr(0, 7)) == "http://" && !IsThisMachine(UrlHost(url));
}

bool PlainHttpAllowed() {
  const char* value = std::getenv("QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP");
  // Only exactly "1" allows it; "true" or "yes" do not.
  return value && std::string_view(value) == "1";
}

std::string PlainHttpWarning(std::string_view url) {
  if (!IsPlainHttpOutside(url) || !PlainHttpAllowed()) return {};
  return "warning: the database server " + UrlOrigin(url) +
         " is reached over plain http: its password and the documents cross the network "
         "unencrypted (QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP=1); use https:// instead";
}

}  // namespace qx
