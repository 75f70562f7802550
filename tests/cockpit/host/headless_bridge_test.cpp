// The headless bridge over real sockets: the token and origin rules, the page folder as the only
// thing served, page calls in and page messages out through real WebSocket clients, and the
// console log fed from the pages.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "host/headless_bridge.h"
#include "temp_folder.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Runs the default main context (the bridge's) until `done` holds or 20 s have passed.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

void RunFor(std::chrono::milliseconds duration) {
  RunUntil([] { return false; }, duration);
}

struct TRawAnswer {
  int status = 0;
  std::string text;  // head and body
};

// One request exactly as written (no client normalises the path), sent from a thread while the
// main context runs.
TRawAnswer Raw(int port, const std::string& request, int family = AF_INET,
               bool runMainContext = true) {
  auto answer = std::async(std::launch::async, [=] {
    TRawAnswer result;
    const int fd = socket(family, SOCK_STREAM, 0);
    int rc = -1;
    if (family == AF_INET) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_port = htons(static_cast<uint16_t>(port));
      address.sin6_addr = in6addr_loopback;
      rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (rc != 0) {
      close(fd);
      result.status = -1;
      return result;
    }
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // A connection the bridge closed early must not end the test with SIGPIPE.
    (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      result.text.append(buffer, static_cast<std::size_t>(n));
      // Kept-alive and upgraded sockets stay open: stop once the head and its body are in.
      const auto head = result.text.find("\r\n\r\n");
      if (head == std::string::npos) continue;
      if (result.text.starts_with("HTTP/1.1 101")) break;
      std::smatch length;
      if (std::regex_search(result.text.cbegin(), result.text.cbegin() + static_cast<long>(head),
                            length, std::regex("Content-Length: (\\d+)", std::regex::icase)) &&
          result.text.size() >= head + 4 + std::stoul(length[1]))
        break;
    }
    close(fd);
    if (result.text.size() > 12) result.status = std::stoi(result.text.substr(9, 3));
    return result;
  });
  if (runMainContext)
    EXPECT_TRUE(RunUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
  else
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
  return answer.get();
}

TRawAnswer Get(int port, const std::string& target, const std::string& extraHeaders = {},
               const std::string& host = {}) {
  const std::string h = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
  return Raw(port, "GET " + target + " HTTP/1.1\r\nHost: " + h + "\r\n" + extraHeaders +
                       "Connection: close\r\n\r\n");
}

TRawAnswer Upgrade(int port, const std::string& target, const std::string& origin,
                   const std::string& host = {}, const std::string& extraHeaders = {}) {
  std::string headers =
      "Upgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
      "Sec-WebSocket-Version: 13\r\n" +
      extraHeaders;
  if (!origin.empty()) headers += "Origin: " + origin + "\r\n";
  const std::string h = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
  return Raw(port, "GET " + target + " HTTP/1.1\r\nHost: " + h + "\r\n" + headers + "\r\n");
}

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A page as the browser runs it: a WebSocket client of libsoup on the same main context.
class TPage {
 public:
  TPage(int port, const std::string& token) {
    session_ = soup_session_new();
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/bridge?token=" + token;
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    soup_session_websocket_connect_async(session_, msg, origin.c_str(), nullptr, G_PRIORITY_DEFAULT,
                                         nullptr, &TPage::OnConnected, this);
    g_object_unref(msg);
    RunUntil([this] { return connection_ != nullptr || failed_; });
  }
  ~TPage() {
    Close();
    g_object_unref(session_);
  }
  bool Open() const { return connection_ != nullptr; }
  void Send(const std::string& text) {
    soup_websocket_connection_send_text(connection_, text.c_str());
  }
  void Close() {
    if (!connection_) return;
    g_signal_handlers_disconnect_by_data(connection_, this);
    if (soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      RunUntil(
          [this] {
            return soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_CLOSED;
          },
          5s);
    }
    g_clear_object(&connection_);
  }
  std::vector<std::string> received;

 private:
  static void OnConnected(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<TPage*>(data);
    GError* error = nullptr;
    self->connection_ = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    if (!self->connection_) {
      self->failed_ = true;
      g_clear_error(&error);
      return;
    }
    g_signal_connect(self->connection_, "message", G_CALLBACK(&TPage::OnMessage), self);
  }
  static void OnMessage(SoupWebsocketConnection*, gint, GBytes* message, gpointer data) {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
    static_cast<TPage*>(data)->received.emplace_back(bytes, size);
  }
  SoupSession* session_ = nullptr;
  SoupWebsocketConnection* connection_ = nullptr;
  bool failed_ = false;
};

class HeadlessBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    cockpit_ = dir_ / "cockpit";
    ui_ = cockpit_ / "ui";
    WriteFile(ui_ / "index.html", "<!doctype html><title>cockpit page</title>");
    WriteFile(ui_ / "js" / "main.js", "export const x = 1;");
    WriteFile(dir_ / "secret.txt", "SECRET-OUTSIDE");
    fs::create_symlink(dir_ / "secret.txt", ui_ / "link.txt");
    fs::create_directory_symlink(dir_, ui_ / "up");
    bridge_ = std::make_unique<THeadlessBridge>(loop_);
    bridge_->SetCallHandler(
        [this](const std::string& n, const std::string& a, const std::string& b) {
          calls_.push_back({n, a, b});
        });
    bridge_->Start(ui_.string());
    port_ = bridge_->Port();
    token_ = bridge_->Token();
  }
  void TearDown() override {
    bridge_.reset();
    RunFor(50ms);
  }

  std::shared_ptr<IMainLoop> loop_ = NewGlibMainLoop();
  test::TTempFolder temp_{"qx-headless"};
  const fs::path dir_ = temp_.Path();
  fs::path cockpit_, ui_;
  std::unique_ptr<THeadlessBridge> bridge_;
  int port_ = 0;
  std::string token_;
  std::vector<std::array<std::string, 3>> calls_;
};

// The main thread may wait for the database server for seconds: the page is still served.
TEST_F(HeadlessBridge, ThePageIsServedWhileTheMainThreadIsBusy) {
  const TRawAnswer page = Raw(port_,
                              "GET /ui/index.html?token=" + token_ +
                                  " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                  "\r\nConnection: close\r\n\r\n",
                              AF_INET, false);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("cockpit page"), std::string::npos);
}

TEST_F(HeadlessBridge, ServesNothingWithoutTheToken) {
  EXPECT_EQ(token_.size(), 43u);
  EXPECT_TRUE(std::regex_match(token_, std::regex("[A-Za-z0-9_-]+")));
  EXPECT_NE(THeadlessBridge(loop_).Token(), token_) << "every bridge draws a token of its own";
  EXPECT_EQ(bridge_->PageAddress(), "http://127.0.0.1:" + std::to_string(port_) +
                                        "/ui/index.html?token=" + token_ + "#/qxcockpit/home");

  for (const std::string& target : std::vector<std::string>{
           "/ui/index.html", "/ui/index.html?token=wrong", "/ui/index.html?token=" + token_ + "x",
           "/ui/js/main.js", "/", "/elsewhere"}) {
    const auto answer = Get(port_, target);
    EXPECT_EQ(answer.status, 403) << target;
    EXPECT_EQ(answer.text.find("cockpit page"), std::string::npos) << target;
  }
  EXPECT_EQ(Get(port_, "/ui/js/main.js", "Cookie: qx_token=wrong\r\n").status, 403);
  // Another host name (a rebound DNS name pointing here) is refused even with the token.
  EXPECT_EQ(
      Get(port_, "/ui/index.html?token=" + token_, {}, "evil.example:" + std::to_string(port_))
          .status,
      403);

  const auto page = Get(port_, "/ui/index.html?token=" + token_);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("<title>cockpit page</title>"), std::string::npos);
  EXPECT_NE(
      page.text.find("Set-Cookie: qx_token=" + token_ + "; HttpOnly; SameSite=Strict; Path=/"),
      std::string::npos)
      << page.text;
  EXPECT_NE(page.text.find("text/html"), std::string::npos);
  // The page's own requests carry the token as the cookie.
  const auto script = Get(port_, "/ui/js/main.js", "Cookie: other=1; qx_token=" + token_ + "\r\n");
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.text.find("export const x"), std::string::npos);
  EXPECT_NE(script.text.find("text/javascript"), std::string::npos);

  EXPECT_EQ(Get(port_, "/ui/missing.js?token=" + token_).status, 404);
  EXPECT_EQ(Get(port_, "/elsewhere?token=" + token_).status, 404);
}

// The support package as a download: only with the token, as an attachment, built on the main
// thread by the source the program sets.
TEST_F(HeadlessBridge, TheSupportPackageDownloadsWithTheTokenOnly) {
  EXPECT_EQ(Get(port_, "/support-package?token=" + token_).status, 404) << "no source yet";
  int built = 0;
  std::string failure;
  bridge_->SetSupportPackageSource([&](const THeadlessBridge::TPackageDone& done) {
    ++built;
    if (failure.empty())
      done("PK\x03\x04 zip\0bytes"s, {});
    else
      done({}, failure);
  });
  for (const std::string& target :
       std::vector<std::string>{"/support-package", "/support-package?token=wrong"}) {
    const auto answer = Get(port_, target);
    EXPECT_EQ(answer.status, 403) << target;
  }
  EXPECT_EQ(Get(port_, "/support-package", "Cookie: qx_token=wrong\r\n").status, 403);
  EXPECT_EQ(Raw(port_, "POST /support-package?token=" + token_ + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(port_) + "\r\nConnection: close\r\n\r\n")
                .status,
            405);
  EXPECT_EQ(built, 0);

  const auto answer = Get(port_, "/support-package?token=" + token_);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.text.find("Content-Type: application/zip"), std::string::npos) << answer.text;
  EXPECT_TRUE(std::regex_search(
      answer.text,
      std::regex(
          "Content-Disposition: attachment; filename=\"qxcockpit-support-\\d{8}-\\d{6}\\.zip\"")))
      << answer.text;
  EXPECT_NE(answer.text.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_TRUE(answer.text.ends_with("\r\n\r\nPK\x03\x04 zip\0bytes"s));
  // The page's cookie is enough, as for the page's other requests.
  EXPECT_EQ(Get(port_, "/support-package", "Cookie: qx_token=" + token_ + "\r\n").status, 200);
  EXPECT_EQ(Get(port_, "/support-package/more?token=" + token_).status, 404);

  failure = "the database server is not answering";
  const auto failed = Get(port_, "/support-package?token=" + token_);
  EXPECT_EQ(failed.status, 500);
  EXPECT_NE(failed.text.find("The support package could not be made: the database server is not "
                             "answering"),
            std::string::npos);
}

// Files the program makes on request: the bridge checks the token and the parameters' form, the
// source (the program) says which `what` it makes and whether the id is one; a file is an
// attachment under the name the source gives, made on the main thread.
TEST_F(HeadlessBridge, DownloadsWhatTheSourceMakesWithTheTokenOnly) {
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  const std::string cgats = "/download?what=cgats&id=ostrel-job-a%2Fmeasurement_12&token=";
  EXPECT_EQ(Get(port_, cgats + token_).status, 404) << "no source yet";
  std::vector<std::pair<std::string, std::string>> asked;
  std::string failure;
  bridge_->SetDownloadSource([&](const std::string& what, const std::string& id,
                                 const THeadlessBridge::TDownloadDone& done) -> std::string {
    asked.emplace_back(what, id);
    if (what != "cgats") return "no download " + what;
    if (id == "nothing") return "no measurement or job nothing";
    if (!failure.empty())
      done({}, {}, {}, failure);
    else
      done("CGATS.17\nEND_DATA\n", "job \"a\"/measurement_12.txt", "text/plain; charset=utf-8", {});
    return {};
  });

  const struct {
    std::string request;
    int status;
  } refused[] = {
      {"GET " + cgats + " HTTP/1.1\r\nHost: " + own + "\r\n", 403},
      {"GET " + cgats + "wrong HTTP/1.1\r\nHost: " + own + "\r\n", 403},
      {"GET " + cgats + " HTTP/1.1\r\nHost: " + own + "\r\nCookie: qx_token=wrong\r\n", 403},
      {"GET " + cgats + token_ + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) +
           "\r\n",
       403},
      {"POST " + cgats + token_ + " HTTP/1.1\r\nHost: " + own + "\r\n", 405},
      {"GET /download?id=measurement_12&token=" + token_ + " HTTP/1.1\r\nHost: " + own + "\r\n",
       400},
      {"GET /download?what=cgats&token=" + token_ + " HTTP/1.1\r\nHost: " + own + "\r\n", 400},
      {"GET /download?what=CGATS&id=measurement_12&token=" + token_ + " HTTP/1.1\r\nHost: " + own +
           "\r\n",
       400},
      {"GET /download?what=cgats&id=a%0Ab&token=" + token_ + " HTTP/1.1\r\nHost: " + own + "\r\n",
       400},
      {"GET /download?what=cgats&id=" + std::string(600, 'a') + "&token=" + token_ +
           " HTTP/1.1\r\nHost: " + own + "\r\n",
       400},
      {"GET /download/more?what=cgats&id=a&token=" + token_ + " HTTP/1.1\r\nHost: " + own + "\r\n",
       404},
  };
  for (const auto& c : refused)
    EXPECT_EQ(Raw(port_, c.request + "Connection: close\r\n\r\n").status, c.status) << c.request;
  EXPECT_TRUE(asked.empty()) << "refused before the source";

  const auto answer = Get(port_, cgats + token_);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            (std::pair<std::string, std::string>{"cgats", "ostrel-job-a/measurement_12"}));
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.text.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
  // The name as a header may hold it: no quote, no folder.
  EXPECT_NE(answer.text.find(
                "Content-Disposition: attachment; filename=\"job__a__measurement_12.txt\"\r\n"),
            std::string::npos)
      << answer.text;
  EXPECT_NE(answer.text.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_TRUE(answer.text.ends_with("\r\n\r\nCGATS.17\nEND_DATA\n"));
  EXPECT_EQ(Get(port_, "/download?what=cgats&id=x", "Cookie: qx_token=" + token_ + "\r\n").status,
            200);

  // What the source refuses is 400 with its reason; what fails to be made 500 with its reason.
  const auto unknown = Get(port_, "/download?what=report-pdf&id=x&token=" + token_);
  EXPECT_EQ(unknown.status, 400);
  EXPECT_TRUE(unknown.text.ends_with("no download report-pdf\n"));
  const auto nothing = Get(port_, "/download?what=cgats&id=nothing&token=" + token_);
  EXPECT_EQ(nothing.status, 400);
  EXPECT_TRUE(nothing.text.ends_with("no measurement or job nothing\n"));
  failure = "no measurement measurement_99 in the job current";
  const auto failed = Get(port_, "/download?what=cgats&id=measurement_99&token=" + token_);
  EXPECT_EQ(failed.status, 500);
  EXPECT_NE(failed.text.find("The file could not be made: no measurement measurement_99 in the "
                             "job current"),
            std::string::npos);
  // HEAD: the headers, nothing made.
  const std::size_t before = asked.size();
  EXPECT_EQ(Raw(port_, "HEAD " + cgats + token_ + " HTTP/1.1\r\nHost: " + own +
                           "\r\nConnection: close\r\n\r\n")
                .status,
            200);
  EXPECT_EQ(asked.size(), before);
}

// Refused requests are answered right after their headers and the connection is closed: the body
// a request announces is never read (only the head is sent here; waiting for the body would
// time out).
TEST_F(HeadlessBridge, RefusesAtTheHeadersWithoutReadingABody) {
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  const std::string withToken = "/ui/index.html?token=" + token_;
  struct TCase {
    std::string name;
    std::string head;
    int status;
  } cases[] = {
      {"300 MB to a foreign host",
       "POST /ui/x HTTP/1.1\r\nHost: evil.example\r\n"
       "Content-Length: 300000000\r\n\r\n",
       403},
      {"300 MB without the token",
       "POST /ui/x HTTP/1.1\r\nHost: " + own + "\r\nContent-Length: 300000000\r\n\r\n", 403},
      {"POST with the token",
       "POST " + withToken + " HTTP/1.1\r\nHost: " + own + "\r\nContent-Length: 300000000\r\n\r\n",
       405},
      {"empty POST with the token",
       "POST " + withToken + " HTTP/1.1\r\nHost: " + own + "\r\nContent-Length: 0\r\n\r\n", 405},
      {"PUT with the cookie",
       "PUT /ui/index.html HTTP/1.1\r\nHost: " + own + "\r\nCookie: qx_token=" + token_ +
           "\r\nContent-Length: 5000000\r\n\r\n",
       405},
      {"GET with a body",
       "GET " + withToken + " HTTP/1.1\r\nHost: " + own + "\r\nContent-Length: 300000000\r\n\r\n",
       413},
      {"GET with a chunked body",
       "GET " + withToken + " HTTP/1.1\r\nHost: " + own + "\r\nTransfer-Encoding: chunked\r\n\r\n",
       413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = Raw(port_, c.head);
    EXPECT_EQ(answer.status, c.status) << answer.text;
    EXPECT_NE(answer.text.find("Connection: close"), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find("X-Frame-Options: DENY"), std::string::npos) << answer.text;
  }
  // libsoup ends a head longer than 64 KiB without an answer; the bridge still serves.
  EXPECT_LE(Raw(port_, "GET / HTTP/1.1\r\nX-Long: " + std::string(100000, 'a') + "\r\n\r\n").status,
            0);
  EXPECT_EQ(Get(port_, withToken).status, 200);
}

// No page on another port of this machine (the same site for the browser's cookie) may put the
// cockpit into a frame: every answer says so.
TEST_F(HeadlessBridge, EveryAnswerForbidsFraming) {
  for (const std::string& target :
       std::vector<std::string>{"/ui/index.html?token=" + token_, "/ui/missing.js?token=" + token_,
                                "/ui/index.html", "/elsewhere?token=" + token_}) {
    const auto answer = Get(port_, target);
    EXPECT_NE(answer.text.find("Content-Security-Policy: frame-ancestors 'none'\r\n"),
              std::string::npos)
        << target << answer.text;
    EXPECT_NE(answer.text.find("X-Frame-Options: DENY\r\n"), std::string::npos) << target;
    EXPECT_NE(answer.text.find("Cache-Control: no-store\r\n"), std::string::npos) << target;
  }
}

TEST_F(HeadlessBridge, NoRequestPathLeavesThePageFolder) {
  const std::string t = "?token=" + token_;
  for (const std::string& target : std::vector<std::string>{
           "/ui/../secret.txt", "/ui/%2e%2e/secret.txt", "/ui/js/%2E%2E/%2e%2e/secret.txt",
           "/ui/..%2fsecret.txt", "/ui/link.txt", "/ui/up/secret.txt", "/ui/%00index.html",
           "/ui/js/..%5c..%5csecret.txt", "/ui//etc/passwd", "/ui/js/", "/ui/"}) {
    const auto answer = Get(port_, target + t);
    EXPECT_NE(answer.status, 200) << target;
    EXPECT_EQ(answer.text.find("SECRET-OUTSIDE"), std::string::npos) << target;
    EXPECT_EQ(answer.text.find("root:"), std::string::npos) << target;
  }
}

TEST_F(HeadlessBridge, ListensOnTheIPv4LoopbackOnly) {
  EXPECT_EQ(Get(port_, "/ui/index.html?token=" + token_).status, 200);
  EXPECT_EQ(Raw(port_, "GET / HTTP/1.1\r\n\r\n", AF_INET6).status, -1) << "not on [::1]";
  // Every address of this machine other than 127.0.0.1 is refused as well.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  GResolver* resolver = g_resolver_get_default();
  GList* addresses = g_resolver_lookup_by_name(resolver, host, nullptr, nullptr);
  for (GList* a = addresses; a; a = a->next) {
    gchar* text = g_inet_address_to_string(G_INET_ADDRESS(a->data));
    if (g_inet_address_get_family(G_INET_ADDRESS(a->data)) == G_SOCKET_FAMILY_IPV4 &&
        !g_inet_address_get_is_loopback(G_INET_ADDRESS(a->data))) {
      auto refused = std::async(std::launch::async, [&] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        inet_pton(AF_INET, text, &address.sin_addr);
        const int rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        close(fd);
        return rc != 0;
      });
      EXPECT_TRUE(refused.get()) << text;
    }
    g_free(text);
  }
  g_resolver_free_addresses(addresses);
  g_object_unref(resolver);
}

TEST_F(HeadlessBridge, TheSocketNeedsTheTokenAndThePagesOrigin) {
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  const std::string withToken = "/bridge?token=" + token_;
  EXPECT_EQ(Upgrade(port_, withToken, own).status, 101);
  EXPECT_EQ(Upgrade(port_, withToken, "http://evil.example").status, 403);
  EXPECT_EQ(Upgrade(port_, withToken, "http://localhost:" + std::to_string(port_)).status, 403)
      << "the origin must be the one of the host name asked for";
  EXPECT_EQ(Upgrade(port_, withToken, "null").status, 403);
  EXPECT_EQ(Upgrade(port_, withToken, "").status, 403) << "no Origin: no browser page of ours";
  EXPECT_EQ(Upgrade(port_, "/bridge", own).status, 403);
  EXPECT_EQ(Upgrade(port_, "/bridge?token=nope", own).status, 403);
  EXPECT_EQ(Upgrade(port_, "/elsewhere?token=" + token_, own).status, 403);
  EXPECT_EQ(Upgrade(port_, "/ui/index.html?token=" + token_, own).status, 403);
  // A page loaded as http://localhost:<port> connects from that origin.
  const std::string localhost = "localhost:" + std::to_string(port_);
  EXPECT_EQ(Upgrade(port_, withToken, "http://" + localhost, localhost).status, 101);
  EXPECT_EQ(Upgrade(port_, withToken, own, localhost).status, 403);
  EXPECT_EQ(Upgrade(port_, withToken, "http://localhost:1", localhost).status, 403);
  // The cookie alone (a document that was not given the token, such as the page framed by
  // another) never opens the socket.
  EXPECT_EQ(Upgrade(port_, "/bridge", own, {}, "Cookie: qx_token=" + token_ + "\r\n").status, 403);
}

TEST_F(HeadlessBridge, TakesAtMostSixteenPages) {
  std::vector<std::unique_ptr<TPage>> pages;
  for (int i = 0; i < 16; ++i) {
    pages.push_back(std::make_unique<TPage>(port_, token_));
    ASSERT_TRUE(pages.back()->Open()) << i;
  }
  ASSERT_TRUE(RunUntil([&] { return bridge_->ConnectionCount() == 16; }));
  EXPECT_EQ(
      Upgrade(port_, "/bridge?token=" + token_, "http://127.0.0.1:" + std::to_string(port_)).status,
      503);
  pages.pop_back();
  ASSERT_TRUE(RunUntil([&] { return bridge_->ConnectionCount() == 15; }));
  EXPECT_TRUE(TPage(port_, token_).Open());
}

// Hostile frames cost neither the process nor the connection of the next call.
TEST_F(HeadlessBridge, HostileFramesAreDroppedAndTheBridgeGoesOn) {
  auto nested = [](int depth) {
    return R"({"name":"InitialLoad","p1":)" + std::string(depth, '[') + std::string(depth, ']') +
           "}";
  };
  TPage page(port_, token_);
  ASSERT_TRUE(page.Open());
  page.Send(nested(60000));  // printing p1 recursed once per level
  page.Send(nested(513));
  page.Send(nested(511).replace(9, 11, "Deep"));  // with the frame itself 512 levels
  page.Send(R"({"name":"After"})");
  ASSERT_TRUE(RunUntil([&] { return calls_.size() == 2; }));
  EXPECT_EQ(calls_[0][0], "Deep");
  EXPECT_EQ(calls_[0][1].size(), 1022u);
  EXPECT_EQ(calls_[1][0], "After");

  // A frame longer than any page call needs closes its connection; the page connects again.
  page.Send(R"({"name":"Big","p1":")" + std::string(1024 * 1024, 'x') + R"("})");
  ASSERT_TRUE(RunUntil([&] { return bridge_->ConnectionCount() == 0; }));
  TPage again(port_, token_);
  ASSERT_TRUE(again.Open());
  again.Send(R"({"name":"Small","p1":")" + std::string(512 * 1024, 'x') + R"("})");
  ASSERT_TRUE(RunUntil([&] { return calls_.size() == 3; }));
  EXPECT_EQ(calls_[2][0], "Small");
  EXPECT_EQ(calls_.size(), 3u) << "the long frame was never delivered";
}

TEST_F(HeadlessBridge, CarriesCallsInAndMessagesToEveryPage) {
  TPage first(port_, token_);
  TPage second(port_, token_);
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  ASSERT_TRUE(RunUntil([&] { return bridge_->ConnectionCount() == 2; }));

  first.Send(R"({"name":"InitialLoad"})");
  first.Send("not json at all");
  first.Send(R"(["SaveSettings"])");
  first.Send(R"({"name":"SaveSettings","p1":{"currentConfig":{"a":1}},"p2":5})");
  // Two sockets keep no order between them: the second page sends once the first's calls came.
  ASSERT_TRUE(RunUntil([&] { return calls_.size() == 2; }));
  second.Send(R"({"name":"RunManualAliasTest","p1":"Cyan \"X\"","p2":null})");
  ASSERT_TRUE(RunUntil([&] { return calls_.size() == 3; }));
  EXPECT_EQ(calls_[0], (std::array<std::string, 3>{"InitialLoad", "", ""}));
  EXPECT_EQ(calls_[1],
            (std::array<std::string, 3>{"SaveSettings", R"({"currentConfig":{"a":1}})", "5"}));
  EXPECT_EQ(calls_[2], (std::array<std::string, 3>{"RunManualAliasTest", "Cyan \"X\"", ""}));

  bridge_->CommitState("cockpit/LoadStatus", ParseJson(R"({"name":"Job \"1\" \\ ü"})"));
  bridge_->Broadcast("MeasurementStartDetected");
  bridge_->ShowMessageBox("Error calling server function: X");
  std::thread([&] { bridge_->ConsoleLog("from a task's thread"); }).join();
  const std::vector<std::string> expected = {
      R"({"name":"Job \"1\" \\ \u00fc","_commit":"cockpit/LoadStatus"})",
      R"({"_event":"MeasurementStartDetected","_value":""})",
      R"({"_event":"MessageBox","_value":"Error calling server function: X"})",
      R"({"_event":"ConsoleLog","_value":"from a task's thread"})"};
  ASSERT_TRUE(RunUntil([&] { return first.received.size() == 4 && second.received.size() == 4; }));
  EXPECT_EQ(first.received, expected);
  EXPECT_EQ(second.received, expected);

  first.Close();
  ASSERT_TRUE(RunUntil([&] { return bridge_->ConnectionCount() == 1; }));
  bridge_->CommitState("cockpit/SetIsLoading", "false");
  ASSERT_TRUE(RunUntil([&] { return second.received.size() == 5; }));
  EXPECT_EQ(second.received.back(), R"({"_commit":"cockpit/SetIsLoading","_value":"false"})");
}

TEST_F(HeadlessBridge, CallsRunOneAtATimeInArrivalOrder) {
  std::vector<std::string> trace;
  bridge_->SetCallHandler([&](const std::string& name, const std::string&, const std::string&) {
    trace.push_back("begin " + name);
    // Work that lets the main loop run (as processing a measurement does): calls that arrive
    // meanwhile must wait.
    if (name == "First") RunFor(600ms);
    trace.push_back("end " + name);
  });
  TPage page(port_, token_);
  ASSERT_TRUE(page.Open());
  page.Send(R"({"name":"First"})");
  page.Send(R"({"name":"Second"})");
  page.Send(R"({"name":"Third"})");
  ASSERT_TRUE(RunUntil([&] { return trace.size() == 6; }));
  EXPECT_EQ(trace, (std::vector<std::string>{"begin First", "end First", "begin Second",
                                             "end Second", "begin Third", "end Third"}));
}

TEST_F(HeadlessBridge, PageConsoleMessagesGoToTheConsoleLogWhileItExists) {
  const fs::path log = cockpit_ / "console.log";
  bridge_->SetBaseRoamingPath(cockpit_.string() + "/");
  EXPECT_FALSE(bridge_->ConsoleLogOn());
  TPage page(port_, token_);
  ASSERT_TRUE(page.Open());
  page.Send(R"({"console":"not recorded"})");
  RunFor(1200ms);
  EXPECT_FALSE(fs::exists(log));

  WriteFile(log, "");
  bridge_->SetBaseRoamingPath(cockpit_.string() + "/");
  EXPECT_TRUE(bridge_->ConsoleLogOn());
  page.Send(R"({"console":"page line 1"})");
  page.Send(R"({"console":"page line 2"})");
  auto entries = [&] {
    const std::string text = ReadAll(log);
    return std::count(text.begin(), text.end(), '\r');
  };
  ASSERT_TRUE(RunUntil([&] { return entries() == 2; }));
  bridge_->ConsoleLog("native line");
  ASSERT_TRUE(RunUntil([&] { return entries() == 3; }));
  const std::string text = ReadAll(log);
  EXPECT_TRUE(std::regex_match(
      text, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z: page line 1\\r"
                       "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z: page line 2\\r"
                       "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z: native line\\r")))
      << text;

  fs::remove(log);
  bridge_->SetBaseRoamingPath(cockpit_.string() + "/");
  EXPECT_FALSE(bridge_->ConsoleLogOn());
  page.Send(R"({"console":"off again"})");
  RunFor(1200ms);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(bridge_->BasePath(), cockpit_.string() + "/");
}

}  // namespace
}  // namespace qx
