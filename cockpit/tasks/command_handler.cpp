#include "tasks/command_handler.h"

#include <algorithm>

#include "couchdb/couch_errors.h"

namespace qx {
namespace {

using std::chrono::milliseconds;

constexpr const char* kCommandsDb = "ostrel-commands";

bool IdLess(const JsonValue& a, const JsonValue& b) {
  std::string x = GetText(a, "id"), y = GetText(b, "id");
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return static_cast<unsigned char>(lower(p)) < static_cast<unsigned char>(lower(q));
  });
}

}  // namespace

// ---- THandledIds ----

bool THandledIds::FirstTime(const std::string& id) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  std::erase_if(ids_, [&](const auto& entry) { return now - entry.second > memory_; });
  return ids_.emplace(id, now).second;
}

// ---- TParallelWatchChangesFeed ----

TParallelWatchChangesFeed::TParallelWatchChangesFeed(const TCouchFactory& couchFactory,
                                                     TConsoleLine consoleLog, int pollTimeoutMs,
                                                     std::shared_ptr<TWatchStart> start,
                                                     TNoticeSink notices,
                                                     std::shared_ptr<THandledIds> handled)
    : TParallelBase(couchFactory),
      FTimeout(pollTimeoutMs),
      couchFactory_(couchFactory),
      consoleLog_(std::move(consoleLog)),
      start_(std::move(start)),
      notices_(std::move(notices)),
      handled_(handled ? std::move(handled)
                       : std::make_shared<THandledIds>(TQXCommandHandler::kHandledIdMemory)) {}

milliseconds TParallelWatchChangesFeed::NextBackoff(milliseconds current) {
  if (current < milliseconds(1000)) return milliseconds(1000);
  return std::min(current * 2, milliseconds(30000));
}

void TParallelWatchChangesFeed::Console(const std::string& line) const {
  if (consoleLog_) consoleLog_(line);
}

void TParallelWatchChangesFeed::Start() {
  TParallelBase::Start();
  FApp = ParamText("App");
  if (!ParamText("Seq").empty()) {
    DebugOutput("Starting with stored sequence ");
    FSeq = ParamText("Seq");
  }
  if (FSeq.empty()) {
    DebugOutput("Starting with fresh sequence ");
    if (!ReadStartSequence()) return;
  }
  DebugOutput("Using start sequence " + FSeq);
  Console("Using watch start sequence " + FSeq);
  if (start_) {
    std::lock_guard lock(start_->mutex);
    start_->seq = FSeq;
  }
  FCouchWatcher = couchFactory_ ? couchFactory_() : NewCouchDB();
  // A restart cancels this task: its long poll ends at once instead of holding the main thread
  // in the bounded wait for the old watcher.
  FCouchWatcher->SetStopToken(StopToken());
  WatchLoop();
  Sleep(milliseconds(500));  // returns at once when cancelled
}

// The database's current sequence. A server that cannot answer is reported and asked again
// (with the poll back-off) until it answers or the task is cancelled.
bool TParallelWatchChangesFeed::ReadStartSequence() {
  milliseconds backoff{0};
  while (!Cancelled() && Attached()) {
    try {
      JsonValue info = FCouch->GetDatabaseInfo(kCommandsDb);
      const JsonValue* seq = FindMember(info, "update_seq");
      FSeq = seq ? AsText(*seq) : "0";
      ClearError();
      return true;
    } catch (const std::exception& e) {
      SetError(e.what());
      backoff = NextBackoff(backoff);
      if (!Sleep(backoff)) return false;
    }
  }
  return false;
}

void TParallelWatchChangesFeed::WatchLoop() {
  milliseconds backoff{0};
  while (!Cancelled()) {
    if (!Attached()) break;
    if (Cancelled()) {
      // Cancelled since the loop test: the sequence is reported once more.
      DebugOutput("Cancelled watch thread " + FSeq);
      SetData("seq", FSeq);
      SetStatus(kFeedStatusSeq);
      break;
    }
    try {
      JsonValue answer = FCouchWatcher->WatchChangesFeedExtended(
          kCommandsDb, FSeq, "longpoll", "commands/by_app&app=" + FApp, false, FTimeout);
      DebugOutput("Normal return of http watch " + FSeq);
      if (Attached() && !Cancelled()) ParseChanges(answer);
      backoff = milliseconds(0);
    } catch (const EReadTimeout&) {
      DebugOutput("Timeout commands watch " + FSeq);
      backoff = milliseconds(0);
    } catch (const std::exception& e) {
      if (Cancelled()) break;
      SetError(e.what());
      // Without a pause a stopped server would be hammered and the main thread flooded.
      backoff = NextBackoff(backoff);
      if (!Sleep(backoff)) break;
    }
  }
}

// A batch is reported in id order and acknowledged by its end sequence only once all of it has
// been reported: a batch cut short (the server gone while its documents are read) is fetched
// again as a whole. A document whose answer cannot be read would stop the feed for good if it
// held up its batch, so it is skipped (reported once); a failed request is not.
void TParallelWatchChangesFeed::ParseChanges(const JsonValue& answer) {
  const JsonValue* results = FindMember(answer, "results");
  if (!results || !results->is_array() || results->empty()) return;
  std::string batchEnd = FSeq;
  if (const JsonValue* last = FindMember(answer, "last_seq"))
    batchEnd = AsText(*last);
  else if (const JsonValue* seq = FindMember(results->back(), "seq"))
    batchEnd = AsText(*seq);
  JsonValue rows = *results;
  std::stable_sort(rows.begin(), rows.end(), IdLess);
  JsonValue delivered = JsonValue::array();
  for (JsonValue& row : rows) {
    DebugOutput(PrintJson(row));
    try {
      row["doc"] = FCouch->GetDocument(kCommandsDb, GetText(row, "id"));
    } catch (const ECouchError_NotFound&) {
      // Removed since: nothing left to act on. Or its id could not be read from the feed (U+FFFD
      // stands where the id held a lone surrogate): then it is reported as unreadable.
      const std::string id = GetText(row, "id");
      if (id.find("\xEF\xBF\xBD") != std::string::npos) SkipUnreadable(id, "its id cannot be read");
      continue;
    } catch (const ECouchError_BadData& e) {
      SkipUnreadable(GetText(row, "id"), e.what());
      continue;
    }
    delivered.push_back(std::move(row));
  }
  for (JsonValue& row : delivered) {
    ClearError();
    SetData("doc", row);
    SetStatus(kFeedStatusChange);
  }
  FSeq = batchEnd;
  DebugOutput("LAst sequence after parse" + FSeq);
  RemoveData("doc");
  SetData("seq", FSeq);
  SetStatus(kFeedStatusSeq);
  Console("Last used sequence: " + FSeq);
}

void TParallelWatchChangesFeed::SkipUnreadable(const std::string& id, const std::string& reason) {
  if (!handled_->FirstTime(id)) return;
  const std::string text =
      "A command document cannot be read and is skipped: " + id + " (" + reason + ")";
  // The notice reaches the console through whoever shows notices; without one, the line does.
  if (notices_)
    notices_(TOperatorNotice{"command:" + id, text});
  else
    Console(text);
}

// ---- TQXCommandHandler ----

TQXCommandHandler::TQXCommandHandler(std::string appId, TCallback callback,
                                     std::shared_ptr<IMainLoop> loop)
    : TQXCommandHandler(std::move(appId), std::move(callback), std::move(loop), TOptions{}) {}

TQXCommandHandler::TQXCommandHandler(std::string appId, TCallback callback,
                                     std::shared_ptr<IMainLoop> loop, TOptions options)
    : FApp(std::move(appId)),
      loop_(std::move(loop)),
      options_(std::move(options)),
      FExternalCallback(std::move(callback)),
      FLastKnownSeq(options_.startSeq) {
  FRestartTimer = loop_->NewTimer(options_.restartInterval, [this] { RestartTick(); });
  FRestartTimer->Start();
  StartWatcher();
}

TQXCommandHandler::~TQXCommandHandler() {
  if (FTaskWatcher) FTaskWatcher->Terminate(milliseconds(1));
}

void TQXCommandHandler::RestartTick() {
  if (options_.consoleLog) options_.consoleLog("Restarting watch thread");
  StartWatcher();
}

void TQXCommandHandler::Restart() {
  StartWatcher();
}

void TQXCommandHandler::StartWatcher() {
  if (FTaskWatcher) {
    FTaskWatcher->CancelToken();
    FTaskWatcher->Terminate(options_.restartWait);
    FTaskWatcher.reset();
    // Before its first acknowledged batch the old watcher's start is where the new one begins:
    // whatever it fetched since is fetched again.
    if (FLastKnownSeq.empty() && watchStart_) {
      std::lock_guard lock(watchStart_->mutex);
      FLastKnownSeq = watchStart_->seq;
    }
  }
  watchStart_ = std::make_shared<TWatchStart>();
  auto worker = std::make_shared<TParallelWatchChangesFeed>(
      options_.couchFactory, options_.consoleLog, options_.pollTimeoutMs, watchStart_,
      options_.notices, handled_);
  FTaskWatcher = std::make_unique<TTaskControl>(worker, loop_);
  FTaskWatcher->SetParameter("App", FApp);
  FTaskWatcher->SetParameter("Seq", FLastKnownSeq);
  FTaskWatcher->OnMessage([this](const TTaskReport& r) { HandleMessage(r); });
  FTaskWatcher->Run();
}

void TQXCommandHandler::HandleMessage(const TTaskReport& report) {
  try {
    if (report.error) return;
    if (report.status == kFeedStatusSeq) {
      FLastKnownSeq = GetText(report.data, "seq");
    } else if (report.status == kFeedStatusChange && FExternalCallback) {
      const JsonValue* doc = FindMember(report.data, "doc");
      if (doc && !handled_->FirstTime(GetText(*doc, "id"))) {
        DebugOutput("Command handled before: " + GetText(*doc, "id"));
        return;
      }
      FExternalCallback(doc ? *doc : NewObject());
    }
  } catch (const std::exception& e) {
    DebugOutput(std::string("Error handling a command message: ") + e.what());
  }
}

}  // namespace qx
