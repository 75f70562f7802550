#pragma once
// Conditions the operator must see for as long as they last: a full disk that keeps a scan
// where it was, a scan that could not be read, a command document that cannot be read, the
// database server not answering. Each has a key of its own; the application shows a notice once
// when it begins or its text changes (console and page) and takes it off the page when it ends,
// so a task does not write the notice's text to the console itself.

#include <functional>
#include <string>

namespace qx {

struct TOperatorNotice {
  std::string key;   // e.g. "scan-disk", "scan-failed:<file>", "command:<id>", "database"
  std::string text;  // what the operator reads; empty: the condition has ended
};

// Called from any thread (the tasks report from theirs).
using TNoticeSink = std::function<void(const TOperatorNotice&)>;

}  // namespace qx
