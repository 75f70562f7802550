#include "host/headless_bridge.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "page/page_frame.h"
#include "page/page_protocol.h"
#include "runtime/debug_output.h"

namespace qx {

namespace {

constexpr const char* kCookieName = "qx_token";
constexpr const char* kSocketPath = "/bridge";
constexpr const char* kPagePrefix = "/ui/";
constexpr const char* kSupportPackagePath = "/support-package";
constexpr const char* kDownloadPath = "/download";
// Longer ids than any job's or measurement's are refused before the source sees them.
constexpr std::size_t kMaxDownloadId = 512;
// The largest page calls (a settings document, an alias document with a test input) are tens of
// kilobytes; a longer frame closes the connection (WebSocket status 1009).
constexpr guint64 kMaxFrameBytes = 1024u * 1024u;
// More pages than an operator opens; each further socket is refused.
constexpr std::size_t kMaxPages = 16;

// 32 random bytes from the kernel, base64url without padding (43 characters).
std::string NewToken() {
  unsigned char bytes[32];
  std::size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
    if (n > 0) {
      have += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (have < sizeof bytes) {  // kernels without getrandom
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && have < sizeof bytes) {
      const ssize_t n = read(fd, bytes + have, sizeof bytes - have);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    if (fd >= 0) close(fd);
  }
  if (have < sizeof bytes) throw std::runtime_error("no random bytes for the bridge token");
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string token;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char b : bytes) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      token += kAlphabet[(bits >> count) & 63u];
    }
  }
  if (count > 0) token += kAlphabet[(bits << (6 - count)) & 63u];
  return token;
}

// Compares without stopping at the first difference.
bool SameToken(const std::string& given, const std::string& token) {
  if (given.size() != token.size() || token.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    diff = static_cast<unsigned char>(diff | (given[i] ^ token[i]));
  return diff == 0;
}

std::string CookieToken(SoupMessageHeaders* headers) {
  const char* cookie = soup_message_headers_get_list(headers, "Cookie");
  if (!cookie) return {};
  std::string_view rest(cookie);
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of(";,");
    std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!part.empty() && part.front() == ' ')
      part.remove_prefix(1);
    const std::string_view prefix = "qx_token=";
    if (part.starts_with(prefix)) return std::string(part.substr(prefix.size()));
  }
  return {};
}

const char* MimeType(const std::string& path) {
  const auto dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  return "application/octet-stream";
}

// On every response: never kept, never sniffed, never framed (a page on another port of this
// machine counts as the same site for the cookie and must not put the cockpit in a frame).
constexpr std::array<std::array<const char*, 2>, 5> kSafetyHeaders = {{
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy", "frame-ancestors 'none'"},
    {"X-Frame-Options", "DENY"},
}};

void AddSafetyHeaders(SoupMessageHeaders* out) {
  for (const auto& [name, value] : kSafetyHeaders)
    soup_message_headers_replace(out, name, value);
}

// Answers a refused request right after its headers and closes the connection, so that no body
// a request announces is ever read (libsoup would read all of it before answering).
void RefuseAndClose(SoupServerMessage* msg, guint status) {
  GIOStream* stream = soup_server_message_steal_connection(msg);
  if (!stream) return;
  const std::string body = std::string(soup_status_get_phrase(status)) + "\n";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) +
                       "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\n"
                       "Content-Length: " +
                       std::to_string(body.size()) + "\r\n";
  for (const auto& [name, value] : kSafetyHeaders)
    answer += std::string(name) + ": " + value + "\r\n";
  answer += "\r\n" + body;
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), answer.data(), answer.size(),
                            nullptr, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

// True when the request announces a body (only GET and HEAD are served: none is ever needed).
bool HasBody(SoupMessageHeaders* headers) {
  switch (soup_message_headers_get_encoding(headers)) {
    case SOUP_ENCODING_CONTENT_LENGTH:
      return soup_message_headers_get_content_length(headers) > 0;
    case SOUP_ENCODING_NONE:
      return false;
    default:
      return true;
  }
}

void AnswerNotFound(SoupServerMessage* msg) {
  static constexpr std::string_view kText = "not found\n";
  soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC,
                                   kText.data(), kText.size());
}

// /download's parameters as the bridge checks them before the source sees them: `what` a short
// lower-case word, the id printable ASCII without spaces or quotes.
bool IsDownloadWhat(const char* what) {
  if (!what || !*what) return false;
  std::size_t n = 0;
  for (const char* c = what; *c; ++c, ++n) {
    if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-') || n >= 32)
      return false;
  }
  return true;
}

bool IsDownloadId(const char* id) {
  if (!id || !*id) return false;
  std::size_t n = 0;
  for (const char* c = id; *c; ++c, ++n) {
    if (*c <= ' ' || *c >= 0x7f || *c == '"' || *c == '\\' || n >= kMaxDownloadId) return false;
  }
  return true;
}

// The file name of a Content-Disposition: letters, digits, ".", "_" and "-"; anything else "_".
std::string AttachmentName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    out += plain ? c : '_';
  }
  while (out.starts_with("."))
    out.erase(0, 1);
  return out.empty() ? std::string("download") : out;
}

// The file below `root` (a real path) that a request path names, or "" when there is none or the
// path would lead outside: no "." or ".." segments, no NUL or backslash, and the resolved file
// (symbolic links followed) must still lie inside `root`.
std::string PageFile(const std::string& root, const char* requestPath) {
  std::string path = requestPath ? requestPath : "";
  if (!path.starts_with(kPagePrefix)) return {};
  char* decoded = g_uri_unescape_string(path.c_str() + 3, nullptr);
  if (!decoded) return {};  // an escaped NUL or a broken escape
  std::string relative = decoded;
  g_free(decoded);
  if (relative.find('\\') != std::string::npos || relative.find('\0') != std::string::npos)
    return {};
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string segment = relative.substr(start, end - start);
    if (segment == "." || segment == "..") return {};
    start = end + 1;
  }
  const std::string candidate = root + relative;
  char resolved[PATH_MAX];
  if (!realpath(candidate.c_str(), resolved)) return {};
  std::string real = resolved;
  if (!real.starts_with(root)) return {};
  struct stat info {};
  if (stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return real;
}

}  // namespace

// The server runs on a thread of its own with a main context of its own: the page is served,
// and its socket kept, while the main thread waits for the database. Page calls and the page's
// console lines go to the main thread in arrival order; messages for the pages come from any
// thread through the outbox, in the order they were posted.
struct THeadlessBridge::TImpl {
  THeadlessBridge* owner = nullptr;
  std::weak_ptr<TImpl> weakSelf;
  std::string token = NewToken();
  std::string root;  // the page folder's real path, ending in "/"
  std::atomic<int> port = 0;
  std::string origin;
  // The bridge thread's: the server, its connections and their signals live only there.
  SoupServer* server = nullptr;
  std::vector<SoupWebsocketConnection*> connections;
  std::atomic<std::size_t> connectionCount = 0;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  std::mutex outboxMutex;
  std::vector<std::string> outbox;  // messages for the pages not yet sent
  TPackageSource packageSource;     // the main thread's
  TDownloadSource downloadSource;   // the main thread's

  // An answer made on another thread, set on the bridge thread.
  struct TReply {
    guint status = SOUP_STATUS_OK;
    std::string contentType;
    std::string body;
    std::string attachment;  // the file name of a download, empty for none
  };

  std::string Listen(int wantedPort);

  // Every request passes here first, right after its headers: a wrong host, no token, a method
  // other than GET and HEAD, a body, or (for the socket) a foreign origin or only the cookie end
  // it there and close the connection.
  static void Gate(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                   gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    AddSafetyHeaders(soup_server_message_get_response_headers(msg));
    const guint status = self->Refusal(msg, path, query);
    if (status == SOUP_STATUS_NONE) return;
    DebugOutput("headless bridge: refused " + std::string(path ? path : "") + " with " +
                std::to_string(status));
    RefuseAndClose(msg, status);
  }

  // SOUP_STATUS_NONE when the request may go on, else the status that refuses it.
  guint Refusal(SoupServerMessage* msg, const char* path, GHashTable* query) const {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const char* hostHeader = soup_message_headers_get_one(headers, "Host");
    const std::string host = hostHeader ? hostHeader : "";
    const std::string suffix = ":" + std::to_string(port);
    const bool hostOk = host == "127.0.0.1" + suffix || host == "localhost" + suffix;
    const char* queryToken =
        query ? static_cast<const char*>(g_hash_table_lookup(query, "token")) : nullptr;
    const bool queryTokenOk = SameToken(queryToken ? queryToken : "", token);
    const bool cookieTokenOk = SameToken(CookieToken(headers), token);
    const bool isSocket = path && std::string(path) == kSocketPath;
    if (soup_message_headers_get_one(headers, "Upgrade") || isSocket) {
      // The socket only from the page's own origin (the one its address named) and only with the
      // token in its address: a document that did not get the token cannot open it by the
      // cookie alone.
      const char* pageOrigin = soup_message_headers_get_one(headers, "Origin");
      if (!hostOk || !queryTokenOk || !isSocket || !pageOrigin || pageOrigin != "http://" + host)
        return SOUP_STATUS_FORBIDDEN;
      if (connections.size() >= kMaxPages) return SOUP_STATUS_SERVICE_UNAVAILABLE;
    } else if (!hostOk || !(queryTokenOk || cookieTokenOk)) {
      return SOUP_STATUS_FORBIDDEN;
    }
    const char* method = soup_server_message_get_method(msg);
    if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD)
      return SOUP_STATUS_METHOD_NOT_ALLOWED;
    if (HasBody(headers)) return SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
    return SOUP_STATUS_NONE;
  }

  static void ServeFile(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                        gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    const std::string file = PageFile(self->root, path);
    gchar* contents = nullptr;
    gsize length = 0;
    if (file.empty() || !g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
      AnswerNotFound(msg);
      return;
    }
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    if (query && g_hash_table_lookup(query, "token")) {
      const std::string cookie =
          std::string(kCookieName) + "=" + self->token + "; HttpOnly; SameSite=Strict; Path=/";
      soup_message_headers_append(out, "Set-Cookie", cookie.c_str());
    }
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(msg, MimeType(file), SOUP_MEMORY_TAKE, contents, length);
  }

  // The package is built on the main thread (it holds the database client) while the request
  // waits, paused; the answer is set back on the bridge thread.
  static void ServeSupportPackage(SoupServer*, SoupServerMessage* msg, const char* path,
                                  GHashTable*, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    if (!path || std::string(path) != kSupportPackagePath) {
      AnswerNotFound(msg);
      return;
    }
    if (soup_server_message_get_method(msg) == SOUP_METHOD_HEAD) {
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
      soup_message_headers_set_content_type(soup_server_message_get_response_headers(msg),
                                            "application/zip", nullptr);
      return;
    }
    soup_server_message_pause(msg);
    g_object_ref(msg);
    self->owner->Loop()->Post([weak = self->weakSelf, msg] {
      auto alive = weak.lock();
      if (!alive || !alive->packageSource) {
        if (alive) alive->AnswerPackage(msg, {}, {}, false);
        return;
      }
      alive->packageSource([weak, msg](std::string zip, const std::string& error) {
        if (auto still = weak.lock()) still->AnswerPackage(msg, std::move(zip), error, true);
      });
    });
  }

  // Any thread: the answer goes to the bridge thread, which resumes the request. Not `made`:
  // there is no source (404).
  void AnswerPackage(SoupServerMessage* msg, std::string zip, const std::string& error, bool made) {
    if (!made) {
      Reply(msg, NotFoundReply());
    } else if (error.empty()) {
      GDateTime* now = g_date_time_new_now_local();
      char* stamp = g_date_time_format(now, "%Y%m%d-%H%M%S");
      const std::string name = std::string("qxcockpit-support-") + stamp + ".zip";
      g_free(stamp);
      g_date_time_unref(now);
      Reply(msg, {SOUP_STATUS_OK, "application/zip", std::move(zip), name});
    } else {
      Reply(msg, {SOUP_STATUS_INTERNAL_SERVER_ERROR, "text/plain; charset=utf-8",
                  "The support package could not be made: " + error + "\n", ""});
    }
  }

  static TReply NotFoundReply() {
    return {SOUP_STATUS_NOT_FOUND, "text/plain; charset=utf-8", "not found\n", ""};
  }

  // A file the program makes on request: the source (the application) makes it on the main
  // thread while the request waits, paused. The bridge checks the parameters' form only; what
  // `what` names and whether the id is one is the source's to say.
  static void ServeDownload(SoupServer*, SoupServerMessage* msg, const char* path,
                            GHashTable* query, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    if (!path || std::string(path) != kDownloadPath) {
      AnswerNotFound(msg);
      return;
    }
    const auto* what =
        query ? static_cast<const char*>(g_hash_table_lookup(query, "what")) : nullptr;
    const auto* id = query ? static_cast<const char*>(g_hash_table_lookup(query, "id")) : nullptr;
    if (!IsDownloadWhat(what) || !IsDownloadId(id)) {
      static constexpr std::string_view kText = "what and id are needed\n";
      soup_server_message_set_status(msg, SOUP_STATUS_BAD_REQUEST, nullptr);
      soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC,
                                       kText.data(), kText.size());
      return;
    }
    const bool headOnly = soup_server_message_get_method(msg) == SOUP_METHOD_HEAD;
    soup_server_message_pause(msg);
    g_object_ref(msg);
    self->owner->Loop()->Post(
        [weak = self->weakSelf, msg, headOnly, what = std::string(what), id = std::string(id)] {
          auto alive = weak.lock();
          if (!alive) return;
          if (!alive->downloadSource) {
            alive->Reply(msg, NotFoundReply());
            return;
          }
          if (headOnly) {
            // Nothing is made for HEAD: the headers say only that a GET would be served.
            alive->Reply(msg, {SOUP_STATUS_OK, "application/octet-stream", "", ""});
            return;
          }
          auto answered = std::make_shared<bool>(false);
          const std::string refusal = alive->downloadSource(
              what, id,
              [weak, msg, answered](std::string bytes, const std::string& fileName,
                                    const std::string& contentType, const std::string& error) {
                if (std::exchange(*answered, true)) return;
                auto still = weak.lock();
                if (!still) return;
                if (!error.empty())
                  still->Reply(msg, {SOUP_STATUS_INTERNAL_SERVER_ERROR, "text/plain; charset=utf-8",
                                     "The file could not be made: " + error + "\n", ""});
                else
                  still->Reply(msg, {SOUP_STATUS_OK,
                                     contentType.empty() ? "application/octet-stream" : contentType,
                                     std::move(bytes), AttachmentName(fileName)});
              });
          if (!refusal.empty() && !std::exchange(*answered, true))
            alive->Reply(
                msg, {SOUP_STATUS_BAD_REQUEST, "text/plain; charset=utf-8", refusal + "\n", ""});
        });
  }

  // Any thread: the reply goes to the bridge thread, which sets it and resumes the request (a
  // request of a stopped bridge is gone with its server).
  void Reply(SoupServerMessage* msg, TReply reply) {
    struct TAnswer {
      SoupServerMessage* msg;
      TReply reply;
    };
    std::lock_guard lock(outboxMutex);
    if (!context) return;
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          auto* answer = static_cast<TAnswer*>(data);
          SoupServerMessage* m = answer->msg;
          const TReply& r = answer->reply;
          if (!r.attachment.empty()) {
            const std::string disposition = "attachment; filename=\"" + r.attachment + "\"";
            soup_message_headers_replace(soup_server_message_get_response_headers(m),
                                         "Content-Disposition", disposition.c_str());
          }
          soup_server_message_set_status(m, r.status, nullptr);
          if (soup_server_message_get_method(m) == SOUP_METHOD_HEAD)
            soup_message_headers_set_content_type(soup_server_message_get_response_headers(m),
                                                  r.contentType.c_str(), nullptr);
          else
            soup_server_message_set_response(m, r.contentType.c_str(), SOUP_MEMORY_COPY,
                                             r.body.data(), r.body.size());
          soup_server_message_unpause(m);
          return G_SOURCE_REMOVE;
        },
        new TAnswer{msg, std::move(reply)},
        +[](gpointer data) {
          auto* answer = static_cast<TAnswer*>(data);
          g_object_unref(answer->msg);
          delete answer;
        });
  }

  static void NotFound(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
    AnswerNotFound(msg);
  }

  static void Connected(SoupServer*, SoupServerMessage*, const char*,
                        SoupWebsocketConnection* connection, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    g_object_ref(connection);
    soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxFrameBytes);
    soup_websocket_connection_set_keepalive_interval(connection, 30);
    g_signal_connect(connection, "message", G_CALLBACK(&TImpl::Received), self);
    g_signal_connect(connection, "closed", G_CALLBACK(&TImpl::Closed), self);
    self->connections.push_back(connection);
    self->connectionCount = self->connections.size();
    DebugOutput("headless bridge: a page connected");
  }

  static void Received(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
    self->owner->Loop()->Post(
        [weak = self->weakSelf, text = std::string(bytes ? bytes : "", size)] {
          if (auto alive = weak.lock()) alive->owner->HandleFrame(text);
        });
  }

  static void Closed(SoupWebsocketConnection* connection, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    std::erase(self->connections, connection);
    self->connectionCount = self->connections.size();
    g_signal_handlers_disconnect_by_data(connection, self);
    g_object_unref(connection);
    DebugOutput("headless bridge: a page disconnected");
  }

  // Any thread: queued for the bridge thread, which sends the queue in order.
  void Send(std::string text) {
    bool wake = false;
    {
      std::lock_guard lock(outboxMutex);
      if (!context) return;
      wake = outbox.empty();
      outbox.push_back(std::move(text));
    }
    if (wake) g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, &TImpl::Flush, this, nullptr);
  }

  static gboolean Flush(gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    std::vector<std::string> texts;
    {
      std::lock_guard lock(self->outboxMutex);
      texts.swap(self->outbox);
    }
    for (const std::string& text : texts)
      self->SendToPages(text);
    return G_SOURCE_REMOVE;
  }

  void SendToPages(const std::string& text) {
    for (SoupWebsocketConnection* connection : std::vector(connections)) {
      if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_send_text(connection, text.c_str());
    }
  }

  void CloseAll() {
    connectionCount = 0;
    for (SoupWebsocketConnection* connection : std::exchange(connections, {})) {
      g_signal_handlers_disconnect_by_data(connection, this);
      if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
      g_object_unref(connection);
    }
    if (server) {
      soup_server_disconnect(server);
      g_object_unref(server);
      server = nullptr;
    }
  }
};

THeadlessBridge::THeadlessBridge(std::shared_ptr<IMainLoop> loop)
    : TBrowserBase(std::move(loop)), impl_(std::make_shared<TImpl>()) {
  impl_->owner = this;
  impl_->weakSelf = impl_;
}

THeadlessBridge::~THeadlessBridge() {
  Stop();
}

void THeadlessBridge::Start(const std::string& uiFolder, int port) {
  if (impl_->thread.joinable()) throw std::runtime_error("the headless bridge runs already");
  char resolved[PATH_MAX];
  if (!realpath(uiFolder.c_str(), resolved))
    throw std::runtime_error("the page folder " + uiFolder + " does not exist");
  impl_->root = std::string(resolved) + "/";

  TImpl* self = impl_.get();
  self->context = g_main_context_new();
  self->loop = g_main_loop_new(self->context, FALSE);
  std::promise<std::string> listening;
  self->thread = std::thread([self, port, &listening] {
    g_main_context_push_thread_default(self->context);
    const std::string error = self->Listen(port);
    listening.set_value(error);
    if (error.empty()) {
      g_main_loop_run(self->loop);
      self->CloseAll();
      while (g_main_context_iteration(self->context, FALSE)) {
      }
    }
    g_main_context_pop_thread_default(self->context);
  });
  const std::string error = listening.get_future().get();
  if (!error.empty()) {
    Stop();
    throw std::runtime_error(error);
  }
  FlushConsoleQueue();
}

// On the bridge thread: "" once listening, else why not.
std::string THeadlessBridge::TImpl::Listen(int wantedPort) {
  SoupServer* soup = soup_server_new("server-header", "qxcockpit", nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(wantedPort));
  GError* error = nullptr;
  const gboolean listened =
      soup_server_listen(soup, address, static_cast<SoupServerListenOptions>(0), &error);
  g_object_unref(address);
  g_object_unref(loopback);
  if (!listened) {
    const std::string why = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_object_unref(soup);
    return "cannot listen on 127.0.0.1:" + std::to_string(wantedPort) + ": " + why;
  }
  GSList* uris = soup_server_get_uris(soup);
  const int bound = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : wantedPort;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  origin = "http://127.0.0.1:" + std::to_string(bound);

  // libsoup picks one handler entry per request (the longest matching path); each entry gets the
  // gate as its early handler.
  for (const char* path :
       {static_cast<const char*>(nullptr), "/ui", kSocketPath, kSupportPackagePath, kDownloadPath})
    soup_server_add_early_handler(soup, path, &TImpl::Gate, this, nullptr);
  soup_server_add_handler(soup, nullptr, &TImpl::NotFound, this, nullptr);
  soup_server_add_handler(soup, "/ui", &TImpl::ServeFile, this, nullptr);
  soup_server_add_handler(soup, kSupportPackagePath, &TImpl::ServeSupportPackage, this, nullptr);
  soup_server_add_handler(soup, kDownloadPath, &TImpl::ServeDownload, this, nullptr);
  // The gate checks the origin: the one of the host name the page was loaded by.
  soup_server_add_websocket_handler(soup, kSocketPath, nullptr, nullptr, &TImpl::Connected, this,
                                    nullptr);
  server = soup;
  port = bound;
  return {};
}

void THeadlessBridge::Stop() {
  DropWaitingPageCalls();
  TImpl* self = impl_.get();
  if (!self->thread.joinable()) return;
  g_main_loop_quit(self->loop);
  self->thread.join();
  {
    std::lock_guard lock(self->outboxMutex);
    self->outbox.clear();
    g_main_loop_unref(self->loop);
    g_main_context_unref(self->context);
    self->loop = nullptr;
    self->context = nullptr;
  }
}

int THeadlessBridge::Port() const {
  return impl_->port;
}

const std::string& THeadlessBridge::Token() const {
  return impl_->token;
}

std::string THeadlessBridge::PageAddress(const std::string& route) const {
  return impl_->origin + "/ui/index.html?token=" + impl_->token + "#/" + route;
}

std::size_t THeadlessBridge::ConnectionCount() const {
  return impl_->connectionCount;
}

void THeadlessBridge::SetSupportPackageSource(TPackageSource source) {
  impl_->packageSource = std::move(source);
}

void THeadlessBridge::SetDownloadSource(TDownloadSource source) {
  impl_->downloadSource = std::move(source);
}

void THeadlessBridge::ShowMessageBox(const std::string& text) {
  std::cerr << "qxcockpit: " << text << std::endl;
  BroadcastEvent(page::kEventMessageBox, text);
}

void THeadlessBridge::OpenURL(const std::string& url) {
  std::cout << "qxcockpit: open " << url << std::endl;
}

void THeadlessBridge::PostMessageText(const std::string& jsonText) {
  impl_->Send(jsonText);
}

bool THeadlessBridge::ConsoleReady() const {
  // Set on the main thread by Start; a line racing with it is still queued or flushed once.
  return impl_->port != 0;
}

void THeadlessBridge::WriteConsoleLine(const std::string& text) {
  // Any thread: the pages, stderr and the log are the main thread's.
  Loop()->Post([weak = std::weak_ptr<TImpl>(impl_), text] {
    auto self = weak.lock();
    if (!self) return;
    JsonValue message = JsonValue::object();
    message["_event"] = page::kEventConsoleLog;
    message["_value"] = text;
    self->Send(PrintJson(message));
    std::cerr << "console: " << text << std::endl;
    // In the desktop the line lands in the page's console, which feeds the console log.
    self->owner->LogConsoleEntry(text);
  });
}

void THeadlessBridge::HandleFrame(const std::string& text) {
  TPageFrame frame = ReadPageFrame(text);
  switch (frame.kind) {
    case TPageFrame::TKind::Console:
      LogConsoleEntry(frame.console);
      return;
    case TPageFrame::TKind::Call:
      DebugOutput("page call " + frame.name);
      DeliverPageCall(frame.name, frame.p1, frame.p2);
      return;
    case TPageFrame::TKind::None:
      DebugOutput("headless bridge: a frame that is no page call: " + frame.error);
      return;
  }
}

}  // namespace qx
