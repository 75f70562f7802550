#pragma once
// The environment of a program the cockpit starts: the cockpit's own without its secrets (the
// database passwords of couch_settings.h). Built before fork, so that the child only hands the
// finished block to exec (no allocation between fork and exec: the cockpit has threads).

#include <string>
#include <vector>

namespace qx {

class TChildEnvironment {
 public:
  TChildEnvironment();
  TChildEnvironment(const TChildEnvironment&) = delete;
  TChildEnvironment& operator=(const TChildEnvironment&) = delete;
  // "NAME=value" entries ended by a null pointer, for execve and execvpe.
  char* const* Entries() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace qx
