#pragma once
// One HTTP connection over libcurl: a move-only owner of one easy handle, so consecutive requests
// reuse one keep-alive connection. Basic authentication is sent with every request without
// waiting for a challenge (none without a user). Network failures raise EHttpTransportError
// (EReadTimeout when nothing arrived within the read time-out); what this client refuses raises
// EHttpRefused: a redirect (never followed, so the credentials never go elsewhere and a redirect's
// answer is never taken as the document), plain http to another machine (plain_http.h), a
// certificate that does not verify. An HTTP error status is returned, not raised: the caller
// maps it.

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The server could not be reached, or the connection broke.
class EHttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No data arrived within the read time-out. The message is "Read timed out."
class EReadTimeout : public EHttpTransportError {
 public:
  EReadTimeout() : EHttpTransportError("Read timed out.") {}
};

// The client refused the exchange; the message says what and what to change.
class EHttpRefused : public EHttpTransportError {
 public:
  using EHttpTransportError::EHttpTransportError;
};

// The request was abandoned because its stop token was signalled.
class ETransferCancelled : public EHttpTransportError {
 public:
  ETransferCancelled() : EHttpTransportError("Request cancelled.") {}
};

// An HTTP error status answered by the server, for the places where it propagates unmapped.
class EHttpError : public std::runtime_error {
 public:
  EHttpError(int status, std::string statusLine, std::string body)
      : std::runtime_error(statusLine),
        status_(status),
        statusLine_(std::move(statusLine)),
        body_(std::move(body)) {}
  int Status() const { return status_; }
  const std::string& Body() const { return body_; }

 private:
  int status_;
  std::string statusLine_;
  std::string body_;
};

struct THttpResponse {
  int status = 0;
  std::string statusLine;  // "HTTP/1.1 404 Object Not Found"
  std::string body;
  // Header names in lower case; the last occurrence of a header wins.
  std::map<std::string, std::string, std::less<>> headers;

  std::string Header(std::string_view lowerCaseName) const;
  bool IsError() const { return status >= 400; }
};

// Request settings that stay on the connection until changed, as an HTTP component's properties
// do.
struct THttpRequestSettings {
  std::string contentType = "application/json";
  std::string accept;
  std::vector<std::string> customHeaders;       // "Name: value"
  std::chrono::milliseconds readTimeout{0};     // inactivity limit; 0 = none
  std::chrono::milliseconds connectTimeout{0};  // 0: libcurl's own (300 s)
  // A request in flight is abandoned (ETransferCancelled) soon after a stop is requested, so a
  // long poll does not keep a stopping thread waiting for its time-out.
  std::stop_token stopToken;
  // Plain http to another machine is refused unless QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP allows it;
  // false only for a peer that carries no database secrets.
  bool refusePlainHttpOutside = true;
};

class THttpConnection {
 public:
  THttpConnection(std::string user, std::string password);
  ~THttpConnection();
  THttpConnection(THttpConnection&&) noexcept;
  THttpConnection& operator=(THttpConnection&&) noexcept;
  THttpConnection(const THttpConnection&) = delete;
  THttpConnection& operator=(const THttpConnection&) = delete;

  void SetUser(std::string user) { user_ = std::move(user); }
  void SetPassword(std::string password) { password_ = std::move(password); }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }

  THttpRequestSettings& Settings() { return settings_; }

  // method: GET, POST, PUT, DELETE, HEAD, COPY, ... A body is sent for every method but GET and
  // HEAD (an empty body as Content-Length: 0).
  THttpResponse Perform(std::string_view method, const std::string& url,
                        std::string_view body = {});

  // Drops the connection; the next request opens a new one.
  void Close();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string user_;
  std::string password_;
  THttpRequestSettings settings_;
};

}  // namespace qx
