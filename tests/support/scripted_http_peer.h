#pragma once
// An HTTP/1.1 server on a loopback port inside the test, answering each request with what the
// test's script says: a status with headers and body, silence for a while, or a dropped
// connection. It records every request it received.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::test {

struct TPeerRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  int connection = 0;  // which accepted connection carried it (1, 2, ...)
};

struct TPeerReply {
  int status = 200;
  std::string body = "{}";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // wait before answering
  bool drop = false;                   // close the connection without answering
};

class TScriptedHttpPeer {
 public:
  using Script = std::function<TPeerReply(const TPeerRequest&)>;
  explicit TScriptedHttpPeer(Script script);
  ~TScriptedHttpPeer();

  std::string RootURL() const;  // http://127.0.0.1:PORT/
  std::vector<TPeerRequest> Requests() const;

 private:
  void Serve();
  void ServeConnection(int fd, int connection);

  Script script_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<TPeerRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A loopback port on which nothing listens.
int UnusedLoopbackPort();

}  // namespace qx::test
