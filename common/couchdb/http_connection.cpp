/*
 * Sends one HTTP request at a time over libcurl, through a Handle that pairs an easy handle with
 * its own multi handle. Perform resets the easy handle, refuses cancelled requests and plain http
 * outside this machine, and sets options and headers from the connection's settings. RunTransfer
 * then drives the multi loop while OnHeader and OnBody fill the THttpResponse through a shared
 * Transfer record, which also tracks when data last arrived. Afterwards, cancellation, time-out
 * and libcurl errors each replace the Handle through Close and raise an exception; a 3xx status
 * raises EHttpRefused, and any other status is returned.
 */
#include "couchdb/http_connection.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "couchdb/plain_http.h"
#include "text/strings.h"

namespace qx {

namespace {

// curl_global_init must run before the first handle is created, and call_once keeps two threads
// constructing their first connections at the same moment from both running it.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by Perform, the two callbacks and RunTransfer: the callbacks fill the response and
// refresh lastActivity, which RunTransfer measures readTimeout against, so the time-out limits
// silence, not total duration. It lives on Perform's stack and is valid only while the transfer
// runs.
struct Transfer {
  THttpResponse* response;
  std::chrono::steady_clock::time_point lastActivity;
  std::chrono::milliseconds readTimeout;
  std::stop_token stopToken;
};

// Reporting the whole chunk as taken matters: a smaller return value makes libcurl abort the
// transfer with a write error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->response->body.append(data, size * count);
  t->lastActivity = std::chrono::steady_clock::now();
  return size * count;
}

// Called for every header line, including the status line and the blank line that ends a block;
// the blank line has no colon and is ignored.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  t->lastActivity = std::chrono::steady_clock::now();
  line = Trim(line);
  if (line.starts_with("HTTP/")) {
    // A new status line (after a redirect or a 100 Continue) starts a new header block.
    t->response->statusLine = std::string(line);
    t->response->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // The name is lower-cased so Header() finds it by its lower-case name; a repeated name
    // overwrites the earlier value.
    t->response->headers[LowerAscii(Trim(line.substr(0, colon)))] =
        std::string(Trim(line.substr(colon + 1)));
  }
  return size * count;
}

}  // namespace

// Returns a copy, empty when the header is absent, so an absent header and an empty one look
// alike.
std::string THttpResponse::Header(std::string_view lowerCaseName) const {
  auto it = headers.find(lowerCaseName);
  return it == headers.end() ? std::string() : it->second;
}

// One easy handle driven through its own multi handle: the multi handle keeps the connection
// alive between requests, lets the wait for data end at the read time-out to the millisecond,
// and can be woken from another thread when the request's stop token is signalled.
struct THttpConnection::Handle {
  CURL* curl = nullptr;
  CURLM* multi = nullptr;
  char error[CURL_ERROR_SIZE]{};
  Handle() {
    GlobalInitOnce();
    curl = curl_easy_init();
    multi = curl_multi_init();
    // Whichever handle was created is released here, because a destructor does not run for a
    // constructor that throws.
    if (!curl || !multi) {
      if (curl) curl_easy_cleanup(curl);
      if (multi) curl_multi_cleanup(multi);
      throw EHttpTransportError("cannot create an HTTP connection");
    }
  }
  ~Handle() {
    curl_multi_cleanup(multi);  // closes the cached connection
    curl_easy_cleanup(curl);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

namespace {

enum class TTransferEnd { Done, TimedOut, Cancelled };

// Runs the transfer of `c` on `multi` until it is done, no data arrived within the read
// time-out, or a stop is requested. `done` receives the transfer's result.
TTransferEnd RunTransfer(CURLM* multi, CURL* c, Transfer& transfer, CURLcode& done) {
  using namespace std::chrono;
  // The easy handle is attached only for one transfer and detached at the end, so the next Perform
  // can reset and reuse it.
  curl_multi_add_handle(multi, c);
  // While this is in scope, a stop requested from another thread wakes curl_multi_poll at once
  // instead of letting it wait out its time-out.
  std::stop_callback wake(transfer.stopToken, [multi] { curl_multi_wakeup(multi); });
  TTransferEnd end = TTransferEnd::Done;
  done = CURLE_OK;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    // A failure of the multi handle itself is reported as a receive error, so Perform raises
    // EHttpTransportError.
    if (mc != CURLM_OK) {
      done = CURLE_RECV_ERROR;
      break;
    }
    // Nothing running means the transfer completed; its result code is read from the message
    // queue, which is drained.
    if (!running) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) done = msg->data.result;
      break;
    }
    // Checked after perform, so a transfer that finished in the same pass counts as Done, not
    // Cancelled.
    if (transfer.stopToken.stop_requested()) {
      end = TTransferEnd::Cancelled;
      break;
    }
    // Polls at most one second at a time, less when the read time-out is nearer. Example:
    // readTimeout 5000 ms with the last data 4200 ms ago gives left 800, so the poll waits 800 ms;
    // if nothing arrives, the next pass finds left <= 0 and ends TimedOut.
    milliseconds wait{1000};
    if (transfer.readTimeout.count() > 0) {
      auto left = transfer.readTimeout -
                  duration_cast<milliseconds>(steady_clock::now() - transfer.lastActivity);
      if (left <= milliseconds(0)) {
        end = TTransferEnd::TimedOut;
        break;
      }
      wait = std::min(wait, left);
    }
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  curl_multi_remove_handle(multi, c);
  return end;
}

}  // namespace

// The Handle is created at once, so a libcurl initialisation failure surfaces from the
// constructor.
THttpConnection::THttpConnection(std::string user, std::string password)
    : handle_(std::make_unique<Handle>()), user_(std::move(user)), password_(std::move(password)) {}
THttpConnection::~THttpConnection() = default;
THttpConnection::THttpConnection(THttpConnection&&) noexcept = default;
THttpConnection& THttpConnection::operator=(THttpConnection&&) noexcept = default;

// Destroying the old Handle closes its cached connection; the credentials and settings stay.
void THttpConnection::Close() {
  handle_ = std::make_unique<Handle>();
}

THttpResponse THttpConnection::Perform(std::string_view method, const std::string& url,
                                       std::string_view body) {
  // A moved-from connection has no Handle; one is created on its first request.
  if (!handle_) handle_ = std::make_unique<Handle>();
  CURL* c = handle_->curl;
  // Reset clears the options but keeps the live connection for reuse.
  curl_easy_reset(c);
  THttpResponse response;
  // The read time-out and stop token are copied when the request starts, so changing Settings()
  // during it has no effect on it.
  Transfer transfer{&response, std::chrono::steady_clock::now(), settings_.readTimeout,
                    settings_.stopToken};
  if (transfer.stopToken.stop_requested()) throw ETransferCancelled();
  // Checked before any option is set, so a refused URL never touches the network.
  if (settings_.refusePlainHttpOutside && IsPlainHttpOutside(url) && !PlainHttpAllowed())
    throw EHttpRefused("plain http to " + UrlOrigin(url) +
                       " would send the database password unencrypted: use https://, or set "
                       "QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP=1 to allow it");

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, handle_->error);
  handle_->error[0] = 0;
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which matters when requests run on threads
  // other than the main one.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (settings_.connectTimeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connectTimeout.count()));
  // Without an account the request goes without credentials: servers refuse an empty one.
  curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  // A null value clears the option, so without a user no Authorization header is sent, even when a
  // password is set.
  curl_easy_setopt(c, CURLOPT_USERNAME, user_.empty() ? nullptr : user_.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, user_.empty() ? nullptr : password_.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

  // Any method but GET and HEAD is sent as a POST carrying the body, even an empty one, and
  // CUSTOMREQUEST then replaces the verb; PUT thus sends its body under the verb PUT.
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps this pointer rather than a copy; the caller's body outlives Perform, so it
    // stays valid through RunTransfer.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // libcurl copies string options, so a temporary is fine here.
    if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
  }

  curl_slist* headers = nullptr;
  // If curl_slist_append fails, that header is skipped and the list built so far is kept.
  auto addHeader = [&](const std::string& h) {
    curl_slist* next = curl_slist_append(headers, h.c_str());
    if (next) headers = next;
  };
  if (!settings_.contentType.empty()) addHeader("Content-Type: " + settings_.contentType);
  if (!settings_.accept.empty()) addHeader("Accept: " + settings_.accept);
  for (const auto& h : settings_.customHeaders)
    addHeader(h);
  addHeader("Expect:");  // no 100-continue round trip for larger bodies
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  CURLcode rc = CURLE_OK;
  TTransferEnd end = RunTransfer(handle_->multi, c, transfer, rc);
  // Detached before the list is freed, so the handle keeps no pointer to freed memory.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);

  // A transfer left half-way leaves its connection unusable: the next request opens a new one.
  if (end == TTransferEnd::Cancelled) {
    Close();
    throw ETransferCancelled();
  }
  // CURLE_OPERATION_TIMEDOUT is also what an expired connect time-out yields, so it raises
  // EReadTimeout too.
  if (end == TTransferEnd::TimedOut || rc == CURLE_OPERATION_TIMEDOUT) {
    Close();
    throw EReadTimeout();
  }
  if (rc != CURLE_OK) {
    // Read before Close, which destroys the Handle that holds the error buffer.
    std::string message = handle_->error[0] ? handle_->error : curl_easy_strerror(rc);
    Close();
    if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
      throw EHttpRefused("the certificate of " + UrlOrigin(url) + " does not verify (" + message +
                         "): install the certificate of the authority that signed it on this "
                         "machine (/usr/local/share/ca-certificates, then update-ca-certificates)");
    throw EHttpTransportError(message);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  // Only 3xx raises; 4xx and 5xx are returned for the caller to map. The Location header is shown
  // only as its origin, so its path and query stay out of the message.
  if (status >= 300 && status < 400) {
    const std::string location = response.Header("location");
    throw EHttpRefused("the server at " + UrlOrigin(url) + " answers " + response.statusLine +
                       (location.empty() ? "" : " towards " + UrlOrigin(location)) +
                       ": redirects are not followed; give the server's own address");
  }
  return response;
}

}  // namespace qx
