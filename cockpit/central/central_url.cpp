#include "central/central_url.h"

#include <stdexcept>

#include "couchdb/plain_http.h"

namespace qx {

void CheckCentralURL(const std::string& url, bool allowPlainHttp, std::string_view setting) {
  const std::string name(setting);
  const bool http = url.starts_with("http://") || url.starts_with("https://");
  if (!http)
    throw std::invalid_argument(name +
                                " is not an http:// or https:// address of the central server");
  const std::size_t start = url.find("://") + 3;
  const std::string authority = url.substr(start, url.find('/', start) - start);
  if (authority.find('@') != std::string::npos)
    throw std::invalid_argument(name +
                                " holds an account (user@ or user:password@): give it in "
                                "QXCOCKPIT_CENTRAL_USER and QXCOCKPIT_CENTRAL_PASSWORD instead");
  if (authority.empty()) throw std::invalid_argument(name + " names no server");
  if (!allowPlainHttp && IsPlainHttpOutside(url))
    throw std::invalid_argument(
        name + " " + UrlOrigin(url) +
        " is plain http:// to another machine: the central account's password and the documents "
        "would cross the network unencrypted; use https:// (or set "
        "QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP=1)");
}

}  // namespace qx
