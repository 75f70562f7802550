#pragma once
// The operator's notices (tasks/operator_notice.h) on the main thread: a notice is said once on
// the console when it begins or its text changes, and the page gets the whole list
// ("cockpit/SetNotices": [{"key","text"}, ...] in the order they began) whenever it changes and
// at every initial load.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "page/browser.h"
#include "runtime/main_loop.h"
#include "tasks/operator_notice.h"

namespace qx {

class TNoticeBoard : public std::enable_shared_from_this<TNoticeBoard> {
 public:
  explicit TNoticeBoard(std::shared_ptr<IBrowser> browser);

  // Main thread.
  void Set(const TOperatorNotice& notice);
  void SendToPage() const;
  const std::vector<TOperatorNotice>& Current() const { return notices_; }

  // A sink for any thread: the notice is posted to `loop` and set there while the board lives.
  TNoticeSink Sink(const std::shared_ptr<IMainLoop>& loop);

 private:
  std::shared_ptr<IBrowser> browser_;
  std::vector<TOperatorNotice> notices_;  // in the order they began
};

}  // namespace qx
