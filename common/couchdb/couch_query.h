#pragma once
// The query parameters of one request: name/value pairs in the order given. A call that takes
// parameters (GetAllDocs, GetView, ...) is given its own, so nothing set for one call is left on
// the client for the next one to use up.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qx {

class TQuery {
 public:
  TQuery() = default;
  // TQuery{{"include_docs", "true"}, {"startkey", "\"b\""}}
  TQuery(std::initializer_list<std::pair<std::string, std::string>> params);

  // One more parameter after those already there; the value as it is (encoded for the URL).
  TQuery& AddQueryParam(std::string paramName, std::string paramValue);
  // "name=value&name=value": each value encoded with EncodeURIComponent (a space becomes "+"),
  // the names as they are; empty without parameters. The one place query values are encoded.
  std::string GetQueryParams() const;
  // url + "?" + GetQueryParams(), or the url alone without parameters.
  std::string AppendTo(std::string url) const;

  bool IsEmpty() const { return params_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> params_;
};

}  // namespace qx
