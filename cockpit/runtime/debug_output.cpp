#include "runtime/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qx {

bool DebugOutputEnabled() {
  static const bool enabled = [] {
    const char* v = std::getenv("QXCOCKPIT_DEBUG");
    return v && std::strcmp(v, "1") == 0;
  }();
  return enabled;
}

void DebugOutput(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace qx
