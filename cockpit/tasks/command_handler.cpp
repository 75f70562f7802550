#include "tasks/command_handler.h"

#include <algorithm>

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

// ---- TParallelWatchChangesFeed ----

TParallelWatchChangesFeed::TParallelWatchChangesFeed(const TCouchFactory& couchFactory,
                                                     TConsoleLine consoleLog, int pollTimeoutMs)
    : TParallelBase(couchFactory),
      FTimeout(pollTimeoutMs),
      couchFactory_(couchFactory),
      consoleLog_(std::move(consoleLog)) {}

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
      currentStatus["error"] = false;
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
      SetStatus("seq");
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

void TParallelWatchChangesFeed::ParseChanges(const JsonValue& answer) {
  const JsonValue* results = FindMember(answer, "results");
  if (!results || !results->is_array() || results->empty()) return;
  JsonValue rows = *results;
  std::stable_sort(rows.begin(), rows.end(), IdLess);
  for (JsonValue& row : rows) {
    DebugOutput(PrintJson(row));
    const JsonValue* seq = FindMember(row, "seq");
    FSeq = seq ? AsText(*seq) : FSeq;
    currentStatus["error"] = false;
    row["doc"] = FCouch->GetDocument(kCommandsDb, GetText(row, "id"));
    SetData("doc", row);
    SetStatus("change");
  }
  DebugOutput("LAst sequence after parse" + FSeq);
  SetData("seq", FSeq);
  SetStatus("seq");
  Console("Last used sequence: " + FSeq);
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

void TQXCommandHandler::StartWatcher() {
  if (FTaskWatcher) {
    FTaskWatcher->CancelToken();
    FTaskWatcher->Terminate(options_.restartWait);
    FTaskWatcher.reset();
  }
  auto worker = std::make_shared<TParallelWatchChangesFeed>(
      options_.couchFactory, options_.consoleLog, options_.pollTimeoutMs);
  FTaskWatcher = std::make_unique<TTaskControl>(worker, loop_);
  FTaskWatcher->SetParameter("App", FApp);
  FTaskWatcher->SetParameter("Seq", FLastKnownSeq);
  FTaskWatcher->OnMessage([this](const TTaskMessage& m) { HandleMessage(m); });
  FTaskWatcher->Run();
}

void TQXCommandHandler::HandleMessage(const TTaskMessage& message) {
  try {
    JsonValue status = ParseJson(message.data);
    if (GetBool(status, "error")) return;
    std::string kind = GetText(status, "status");
    if (kind == "seq") {
      FLastKnownSeq = GetText(status, "seq");
    } else if (kind == "change" && FExternalCallback) {
      const JsonValue* doc = FindMember(status, "doc");
      FExternalCallback(doc ? *doc : NewObject());
    }
  } catch (const std::exception& e) {
    DebugOutput(std::string("Error handling a command message: ") + e.what());
  }
}

}  // namespace qx
