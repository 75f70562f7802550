#pragma once
// tools/node/fault-proxy.js in front of the test's database server: requests pass through
// unchanged until a rule makes the proxy answer them with an error status, hold them, delay
// them or drop their connection. The proxy ends with this object (its standard input closes).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "couchdb/http_connection.h"

namespace qx::test {

class TFaultProxy {
 public:
  // `target`: the server's root URL ("http://127.0.0.1:<port>/").
  explicit TFaultProxy(const std::string& target) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("fault proxy: no pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = std::string(QX_NODE_TOOLS_DIR) + "/fault-proxy.js";
    const char* argv[] = {QX_NODE_PROGRAM, script.c_str(), "--target", target.c_str(), nullptr};
    // posix_spawn takes the arguments as non-const for historical reasons; it does not change them.
    const int rc = ::posix_spawn(&pid_, QX_NODE_PROGRAM, &actions, nullptr,
                                 const_cast<char* const*>(argv), environ);  // NOLINT
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("fault proxy: cannot start node");
    }
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(out[0]);
    const std::string prefix = "fault-proxy: ";
    if (!line.starts_with(prefix)) throw std::runtime_error("fault proxy did not start: " + line);
    url_ = line.substr(prefix.size());
  }
  ~TFaultProxy() {
    ::close(stdin_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  TFaultProxy(const TFaultProxy&) = delete;
  TFaultProxy& operator=(const TFaultProxy&) = delete;

  // Where the cockpit should send its requests.
  const std::string& RootURL() const { return url_; }

  // A rule as tools/node/fault-proxy.js takes it, e.g.
  // {"method":"PUT","path":"^/ostrel-cockpit-scans/measurement_","action":"status","status":500}
  void AddRule(const std::string& ruleJson) { Control("POST", "rules", ruleJson); }
  // Every rule removed; held requests go on to the server.
  void ClearRules() { Control("DELETE", "rules"); }
  // [{"method","path","action"}...] of the requests seen.
  std::string Log() { return Control("GET", "log"); }

 private:
  std::string Control(const char* method, const std::string& what, const std::string& body = {}) {
    THttpConnection connection("", "");
    connection.Settings().readTimeout = std::chrono::milliseconds(5000);
    THttpResponse r = connection.Perform(method, url_ + "_fault-proxy/" + what, body);
    if (r.IsError()) throw std::runtime_error("fault proxy: " + r.statusLine + " " + r.body);
    return r.body;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string url_;
};

}  // namespace qx::test
