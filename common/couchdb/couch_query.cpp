#include "couchdb/couch_query.h"

#include "couchdb/url_encoding.h"

namespace qx {

TQuery::TQuery(std::initializer_list<std::pair<std::string, std::string>> params)
    : params_(params) {}

TQuery& TQuery::AddQueryParam(std::string paramName, std::string paramValue) {
  params_.emplace_back(std::move(paramName), std::move(paramValue));
  return *this;
}

std::string TQuery::GetQueryParams() const {
  std::string joined;
  for (const auto& [name, value] : params_) {
    if (!joined.empty()) joined += '&';
    joined += name + "=" + EncodeURIComponent(value);
  }
  return joined;
}

std::string TQuery::AppendTo(std::string url) const {
  if (!params_.empty()) url += '?' + GetQueryParams();
  return url;
}

}  // namespace qx
