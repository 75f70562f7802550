#include "app/notice_board.h"
#include "page/page_protocol.h"

#include <algorithm>

namespace qx {

TNoticeBoard::TNoticeBoard(std::shared_ptr<IBrowser> browser) : browser_(std::move(browser)) {}

void TNoticeBoard::Set(const TOperatorNotice& notice) {
  auto it = std::find_if(notices_.begin(), notices_.end(),
                         [&](const TOperatorNotice& n) { return n.key == notice.key; });
  if (notice.text.empty()) {
    if (it == notices_.end()) return;
    notices_.erase(it);
  } else {
    if (it != notices_.end() && it->text == notice.text) return;
    if (it != notices_.end())
      it->text = notice.text;
    else
      notices_.push_back(notice);
    browser_->ConsoleLog(notice.text);
  }
  SendToPage();
}

void TNoticeBoard::SendToPage() const {
  JsonValue list = JsonValue::array();
  for (const TOperatorNotice& n : notices_) {
    JsonValue item = JsonValue::object();
    item["key"] = n.key;
    item["text"] = n.text;
    list.push_back(std::move(item));
  }
  browser_->CommitState(page::kCommitSetNotices, list);
}

TNoticeSink TNoticeBoard::Sink(const std::shared_ptr<IMainLoop>& loop) {
  return [loop, weak = weak_from_this()](const TOperatorNotice& notice) {
    loop->Post([weak, notice] {
      if (auto board = weak.lock()) board->Set(notice);
    });
  };
}

}  // namespace qx
