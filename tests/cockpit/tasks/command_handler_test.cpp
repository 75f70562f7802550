// The commands changes feed against the test's database server: start sequence, batch order and
// last sequence, the filter, time-outs, restarts without losing a command, a server that goes
// away and comes back, answers that are not JSON, and command documents that cannot be read.
#include "tasks/command_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "main_loop_pump.h"
#include "scripted_http_peer.h"
#include "tcp_relay.h"
#include "text/dates.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* kDb = "ostrel-commands";
const std::string kByApp =
    R"(function(doc, req) { return doc._id.split("_")[0] === req.query.app; })";

// The filter the press-side programs provide: passes exactly the documents whose id begins with
// the application named by the query parameter "app". Installed (or corrected) when it differs.
void EnsureCommandsFilter(ICouchDB& db) {
  try {
    db.CreateDatabase(kDb);
  } catch (const ECouchError_DbExists&) {
  }
  JsonValue design = ParseJson(R"({"_id":"_design/commands"})");
  try {
    design = db.GetDesignDocument(kDb, "commands");
  } catch (const ECouchError_NotFound&) {
  }
  if (GetText(MemberObject(design, "filters"), "by_app") == kByApp) return;
  MemberObject(design, "filters")["by_app"] = kByApp;
  db.SaveDocument(kDb, design);
}

int ServerPort() {
  std::string url = CouchSettingsFromEnvironment().rootURL;
  return std::stoi(url.substr(url.rfind(':') + 1));
}

struct TRecorder {
  std::vector<JsonValue> messages;  // main thread
  std::vector<Clock::time_point> times;
  // Console lines come from the watchers' threads, which may outlive a test by a long-poll: the
  // sink owns its storage.
  struct TConsole {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<TConsole> console = std::make_shared<TConsole>();

  TConsoleLine Console() {
    return [store = console](const std::string& line) {
      std::lock_guard lock(store->mutex);
      store->lines.push_back(line);
    };
  }
  bool ConsoleHas(const std::string& prefix) { return ConsoleCount(prefix) > 0; }
  std::size_t ConsoleCount(const std::string& prefix) {
    std::lock_guard lock(console->mutex);
    return static_cast<std::size_t>(
        std::count_if(console->lines.begin(), console->lines.end(),
                      [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  // Operator notices, from the watchers' threads like the console lines.
  struct TNotices {
    std::mutex mutex;
    std::vector<TOperatorNotice> list;
  };
  std::shared_ptr<TNotices> notices = std::make_shared<TNotices>();
  TNoticeSink Notices() {
    return [store = notices](const TOperatorNotice& notice) {
      std::lock_guard lock(store->mutex);
      store->list.push_back(notice);
    };
  }
  std::vector<TOperatorNotice> NoticeList() {
    std::lock_guard lock(notices->mutex);
    return notices->list;
  }
  std::vector<JsonValue> With(const std::string& status, bool error = false) {
    std::vector<JsonValue> out;
    for (auto& m : messages)
      if (GetBool(m, "error") == error && (error || GetText(m, "status") == status))
        out.push_back(m);
    return out;
  }
};

class CommandsFeed : public ::testing::Test {
 protected:
  void SetUp() override { EnsureCommandsFilter(*db); }

  std::string Stamp() { return DateTimeText(std::chrono::system_clock::now(), true); }
  std::string Write(const std::string& id, ICouchDB* client = nullptr) {
    (client ? *client : *db).SaveDocument(kDb, ParseJson(R"({"_id":")" + id + R"(","n":1})"));
    return id;
  }
  std::string UpdateSeq() { return AsText(*FindMember(db->GetDatabaseInfo(kDb), "update_seq")); }

  // A handler from the database's current sequence, its commands' ids into `received`, its
  // console lines and notices into the recorder.
  std::unique_ptr<TQXCommandHandler> StartHandler(std::vector<std::string>& received) {
    TQXCommandHandler::TOptions options;
    options.consoleLog = recorder.Console();
    options.notices = recorder.Notices();
    options.startSeq = UpdateSeq();
    return std::make_unique<TQXCommandHandler>(
        "QXCockpit", [&received](const JsonValue& row) { received.push_back(GetText(row, "id")); },
        pump.Loop(), options);
  }

  std::unique_ptr<TTaskControl> RunWatcher(const std::string& seq, int pollTimeoutMs = 60000,
                                           const TCouchFactory& factory = {}) {
    auto worker =
        std::make_shared<TParallelWatchChangesFeed>(factory, recorder.Console(), pollTimeoutMs);
    auto control = std::make_unique<TTaskControl>(worker, pump.Loop());
    control->SetParameter("App", std::string("QXCockpit"));
    control->SetParameter("Seq", seq);
    control->OnMessage([this](const TTaskReport& report) {
      recorder.messages.push_back(TaskReportJson(report));
      recorder.times.push_back(Clock::now());
    });
    control->Run();
    return control;
  }

  TMainLoopPump pump;
  std::shared_ptr<ICouchDB> db = NewCouchDB();
  TRecorder recorder;
};

TEST_F(CommandsFeed, ABatchIsReportedInIdOrderAndAcknowledgedByItsEnd) {
  std::string since = UpdateSeq();
  std::string s = Stamp();
  // Written c, a, b: one answer, reported a, b, c.
  std::string c = Write("QXCockpit_" + s + "_c_KeysUpdated");
  std::string a = Write("qxcockpit_" + s + "_A_KeysUpdated");  // other app (case matters)
  a = Write("QXCockpit_" + s + "_A_KeysUpdated");
  std::string b = Write("QXCockpit_" + s + "_b_KeysUpdated_Upper");
  Write("QXLoop_" + s + "_ScanReceived");
  // The batch ends after its last change, not at c (first in the feed, last in id order):
  // a watcher started from there would deliver a and b again.
  std::string batchEnd = UpdateSeq();

  auto control = RunWatcher(since);
  ASSERT_TRUE(pump.RunUntil([&] { return !recorder.With("seq").empty(); }));
  control->Terminate(2000ms);

  auto changes = recorder.With("change");
  ASSERT_EQ(changes.size(), 3u);
  std::vector<std::string> ids;
  for (auto& m : changes)
    ids.push_back(GetText(m["doc"], "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(GetText(changes[1]["doc"]["doc"], "_id"), b);  // the command document rides along
  EXPECT_EQ(GetInteger(changes[1]["doc"]["doc"], "n"), 1);
  EXPECT_TRUE(HasMember(changes[1]["doc"], "changes"));
  EXPECT_EQ(GetText(recorder.With("seq").front(), "seq"), batchEnd);
  EXPECT_TRUE(recorder.ConsoleHas("Using watch start sequence " + since));
  EXPECT_TRUE(recorder.ConsoleHas("Last used sequence: " + batchEnd));
}

TEST_F(CommandsFeed, AFreshHandlerSeesOnlyNewCommandsAddressedToItsApplication) {
  Write("QXCockpit_" + Stamp() + "_Archive");  // before the start: never reported
  std::vector<JsonValue> received;
  TQXCommandHandler::TOptions options;
  options.consoleLog = recorder.Console();
  TQXCommandHandler handler(
      "QXCockpit", [&](const JsonValue& row) { received.push_back(row); }, pump.Loop(), options);
  ASSERT_TRUE(pump.RunUntil([&] { return recorder.ConsoleHas("Using watch start sequence "); }));
  pump.RunFor(300ms);
  EXPECT_TRUE(received.empty());

  Write("QXLoop_" + Stamp() + "_KeysUpdated");
  Write("QXCockpit");  // fewer than three pieces: delivered as it is, the watcher goes on
  std::string last = Write("QXCockpit_" + Stamp() + "_Close");
  ASSERT_TRUE(pump.RunUntil([&] { return received.size() >= 2; }));
  pump.RunFor(300ms);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(GetText(received[0], "id"), "QXCockpit");
  EXPECT_EQ(GetText(received[1]["doc"], "_id"), last);
  EXPECT_FALSE(handler.LastKnownSeq().empty());
}

TEST_F(CommandsFeed, AHandlerGivenAStartSequenceDeliversWhatWasWrittenSince) {
  std::string since = UpdateSeq();
  std::string id = Write("QXCockpit_" + Stamp() + "_SentToPress");
  std::vector<std::string> received;
  TQXCommandHandler::TOptions options;
  options.startSeq = since;
  TQXCommandHandler handler(
      "QXCockpit", [&](const JsonValue& row) { received.push_back(GetText(row, "id")); },
      pump.Loop(), options);
  ASSERT_TRUE(pump.RunUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{id});
  // The handler starts from `since`; the batch's end sequence is acknowledged after its rows were
  // handed out, so it may come a moment after the callback ran.
  EXPECT_TRUE(pump.RunUntil([&] { return handler.LastKnownSeq() != since; }))
      << "the sequence stayed at " << since;
}

// A restart before the handler has seen any batch: the change the old watcher fetched is still
// on its way to the main thread and goes with the old watcher; the new one starts where the old
// one started and delivers it.
TEST_F(CommandsFeed, ARestartBeforeTheFirstBatchLosesNothingTheOldWatcherFetched) {
  std::vector<std::string> received;
  TQXCommandHandler::TOptions options;
  options.consoleLog = recorder.Console();
  TQXCommandHandler handler(
      "QXCockpit", [&](const JsonValue& row) { received.push_back(GetText(row, "id")); },
      pump.Loop(), options);
  ASSERT_TRUE(pump.RunUntil([&] { return recorder.ConsoleHas("Using watch start sequence "); }));
  std::string id = Write("QXCockpit_" + Stamp() + "_KeysUpdated");
  // Fetched and reported by the watcher's thread, not yet handled on the main thread.
  for (int i = 0; i < 400 && !recorder.ConsoleHas("Last used sequence: "); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(recorder.ConsoleHas("Last used sequence: "));
  EXPECT_TRUE(handler.LastKnownSeq().empty());
  handler.Restart();
  ASSERT_TRUE(pump.RunUntil([&] { return !received.empty(); }));
  pump.RunFor(500ms);
  EXPECT_EQ(received, std::vector<std::string>{id});
}

// A feed that gives a change again (as a server may after an outage): handled once.
TEST_F(CommandsFeed, ACommandTheFeedGivesAgainIsHandledOnce) {
  std::atomic<int> polls{0};
  TScriptedHttpPeer peer([&](const TPeerRequest& r) {
    TPeerReply reply;
    if (r.target.find("_changes") != std::string::npos) {
      ++polls;
      reply.body = R"({"results":[{"seq":"5-a","id":"QXCockpit_1_KeysUpdated","changes":[]}],)"
                   R"("last_seq":"5-a"})";
      reply.delay = 100ms;
    } else {
      reply.body = R"({"_id":"QXCockpit_1_KeysUpdated","_rev":"1-x"})";
    }
    return reply;
  });
  std::vector<std::string> received;
  TQXCommandHandler::TOptions options;
  options.startSeq = "4-z";
  options.couchFactory = [&] {
    return std::make_shared<TCouchDBIndy>(peer.RootURL(), CouchSettingsFromEnvironment());
  };
  TQXCommandHandler handler(
      "QXCockpit", [&](const JsonValue& row) { received.push_back(GetText(row, "id")); },
      pump.Loop(), options);
  ASSERT_TRUE(pump.RunUntil([&] { return polls >= 4; }));
  handler.Restart();
  const int before = polls;
  ASSERT_TRUE(pump.RunUntil([&] { return polls >= before + 2; }));
  EXPECT_EQ(received, std::vector<std::string>{"QXCockpit_1_KeysUpdated"});
  EXPECT_EQ(handler.LastKnownSeq(), "5-a");
}

// Command documents the server stores and serves but the cockpit's reader refuses, written as
// raw text (the client cannot print them).
struct TUnreadableCase {
  const char* name;
  std::string body;
  std::string served;  // part of the server's answer that shows it kept the text as it is
};

const std::vector<TUnreadableCase> kUnreadable = {
    {"LoneSurrogate", R"({"s":"\ud800"})", R"("s":"\ud800")"},
    {"Nested601", "{\"d\":" + std::string(601, '[') + std::string(601, ']') + "}",
     "{\"d\":" + std::string(601, '[') + "]"},
};

void PrintTo(const TUnreadableCase& c, std::ostream* os) {
  *os << c.name;
}

class UnreadableCommand : public CommandsFeed,
                          public ::testing::WithParamInterface<TUnreadableCase> {};

TEST_P(UnreadableCommand, IsReportedOnceAndSkippedAndTheNextCommandIsHandled) {
  const TUnreadableCase& c = GetParam();
  const TCouchSettings account = CouchSettingsFromEnvironment();
  THttpConnection raw(account.user, account.password);
  std::vector<std::string> received;
  const auto handler = StartHandler(received);

  const std::string bad = "QXCockpit_" + Stamp() + "_" + c.name;
  const std::string url = account.rootURL + kDb + "/" + bad;
  ASSERT_EQ(raw.Perform("PUT", url, c.body).status, 201);
  THttpResponse served = raw.Perform("GET", url);
  ASSERT_NE(served.body.find(c.served), std::string::npos) << served.body.substr(0, 80);
  const std::string good = Write("QXCockpit_" + Stamp() + "_SentToPress");
  const std::string end = UpdateSeq();

  ASSERT_TRUE(pump.RunUntil([&] { return handler->LastKnownSeq() == end; }));
  EXPECT_EQ(received, std::vector<std::string>{good});
  auto notices = recorder.NoticeList();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].key, "command:" + bad);
  EXPECT_TRUE(notices[0].text.starts_with(
      "A command document cannot be read and is skipped: " + bad + " (Unknown data error: "))
      << notices[0].text;
  EXPECT_EQ(recorder.ConsoleCount(notices[0].text), 0u) << "said once, as a notice";
}

INSTANTIATE_TEST_SUITE_P(Documents, UnreadableCommand, ::testing::ValuesIn(kUnreadable),
                         [](const auto& each) { return std::string(each.param.name); });

// An id the feed itself cannot give as it is (a lone surrogate, kept by a JavaScript server): the
// feed goes on past it, and it is reported once with U+FFFD in its place.
TEST_F(CommandsFeed, AnIdHoldingALoneSurrogateDoesNotStopTheFeed) {
  const TCouchSettings account = CouchSettingsFromEnvironment();
  THttpConnection raw(account.user, account.password);
  std::vector<std::string> received;
  const auto handler = StartHandler(received);

  const std::string stamp = Stamp();
  ASSERT_EQ(raw.Perform("POST", account.rootURL + kDb,
                        R"({"_id":"QXCockpit_)" + stamp + R"(_\ud800Bad"})")
                .status,
            201);
  const std::string good = Write("QXCockpit_" + Stamp() + "_SentToPress");
  const std::string end = UpdateSeq();

  ASSERT_TRUE(pump.RunUntil([&] { return handler->LastKnownSeq() == end; }));
  EXPECT_EQ(received, std::vector<std::string>{good});
  auto notices = recorder.NoticeList();
  ASSERT_EQ(notices.size(), 1u);
  const std::string shown = "QXCockpit_" + stamp +
                            "_\xEF\xBF\xBD"
                            "Bad";
  EXPECT_EQ(notices[0].key, "command:" + shown);
  EXPECT_EQ(notices[0].text, "A command document cannot be read and is skipped: " + shown +
                                 " (its id cannot be read)");
}

// The same batch again and again, as from a watcher replaced before its batch was acknowledged:
// the unreadable document is reported once; a document whose request fails (503) is not
// skipped but fetched again with its batch and delivered.
TEST_F(CommandsFeed, AnUnreadableDocumentIsReportedOnceAcrossRestartsAndAFailedOneIsNotSkipped) {
  std::atomic<int> polls{0};
  std::atomic<int> busyAnswers{0};
  TScriptedHttpPeer peer([&](const TPeerRequest& r) {
    TPeerReply reply;
    if (r.target.find("_changes") != std::string::npos) {
      ++polls;
      reply.body = R"({"results":[)"
                   R"({"seq":"5-a","id":"QXCockpit_3_Good","changes":[]},)"
                   R"({"seq":"4-a","id":"QXCockpit_2_Busy","changes":[]},)"
                   R"({"seq":"3-a","id":"QXCockpit_1_Bad","changes":[]}],"last_seq":"5-a"})";
      reply.delay = 100ms;
    } else if (r.target.ends_with("QXCockpit_1_Bad")) {
      reply.body = R"({"_id":"QXCockpit_1_Bad","s":"\ud800"})";
    } else if (r.target.ends_with("QXCockpit_2_Busy") && ++busyAnswers == 1) {
      reply.status = 503;
      reply.body = R"({"error":"unavailable"})";
    } else {
      reply.body = R"({"_rev":"1-x"})";
    }
    return reply;
  });
  std::vector<std::string> received;
  TQXCommandHandler::TOptions options;
  options.startSeq = "2-z";
  options.consoleLog = recorder.Console();
  options.notices = recorder.Notices();
  options.couchFactory = [&] {
    return std::make_shared<TCouchDBIndy>(peer.RootURL(), CouchSettingsFromEnvironment());
  };
  TQXCommandHandler handler(
      "QXCockpit", [&](const JsonValue& row) { received.push_back(GetText(row, "id")); },
      pump.Loop(), options);
  ASSERT_TRUE(pump.RunUntil([&] { return handler.LastKnownSeq() == "5-a" && polls >= 4; }));
  handler.Restart();
  const int before = polls;
  ASSERT_TRUE(pump.RunUntil([&] { return polls >= before + 2; }));

  EXPECT_EQ(received, (std::vector<std::string>{"QXCockpit_2_Busy", "QXCockpit_3_Good"}));
  EXPECT_GE(busyAnswers, 2);
  auto notices = recorder.NoticeList();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].key, "command:QXCockpit_1_Bad");
  EXPECT_EQ(recorder.ConsoleCount("A command document cannot be read and is skipped: "), 0u);
}

TEST_F(CommandsFeed, APollThatTimesOutReportsNothingAndPollingGoesOn) {
  auto control = RunWatcher(UpdateSeq(), 700);
  pump.RunFor(2500ms);  // three time-outs
  EXPECT_TRUE(recorder.messages.empty());
  std::string id = Write("QXCockpit_" + Stamp() + "_ModeLoop");
  ASSERT_TRUE(pump.RunUntil([&] { return !recorder.With("change").empty(); }));
  EXPECT_EQ(GetText(recorder.With("change")[0]["doc"], "id"), id);
  EXPECT_TRUE(recorder.With("", true).empty());
}

TEST_F(CommandsFeed, RestartsEveryIntervalWithoutLosingOrRepeatingACommand) {
  std::multiset<std::string> received;
  TQXCommandHandler::TOptions options;
  options.restartInterval = 1200ms;
  options.consoleLog = recorder.Console();
  TQXCommandHandler handler(
      "QXCockpit", [&](const JsonValue& row) { received.insert(GetText(row, "id")); }, pump.Loop(),
      options);
  ASSERT_TRUE(pump.RunUntil([&] { return recorder.ConsoleHas("Using watch start sequence "); }));

  std::set<std::string> written;
  std::mutex writtenMutex;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    auto client = NewCouchDB();
    for (int i = 0; i < 16; ++i) {
      std::string id = "QXCockpit_" + Stamp() + "_KeysUpdated";
      Write(id, client.get());
      {
        std::lock_guard lock(writtenMutex);
        written.insert(id);
      }
      std::this_thread::sleep_for(250ms);
    }
    done = true;
  });
  bool all = pump.RunUntil([&] {
    std::lock_guard lock(writtenMutex);
    return done && received.size() >= written.size();
  });
  writer.join();
  pump.RunFor(500ms);
  EXPECT_TRUE(all);
  EXPECT_TRUE(recorder.ConsoleHas("Restarting watch thread"));
  EXPECT_EQ(std::set<std::string>(received.begin(), received.end()), written);
  EXPECT_EQ(received.size(), written.size());  // none twice
}

TEST_F(CommandsFeed, AStoppedServerGivesOneErrorPerFailedPollWithGrowingPausesThenRecovers) {
  TTcpRelay relay(ServerPort());
  TCouchFactory viaRelay = [&] {
    TCouchSettings s = CouchSettingsFromEnvironment();
    return std::make_shared<TCouchDBIndy>(relay.RootURL(), s);
  };
  auto control = RunWatcher(UpdateSeq(), 60000, viaRelay);
  pump.RunFor(600ms);  // polling
  relay.Stop();
  std::string meanwhile = Write("QXCockpit_" + Stamp() + "_KeysNotUpdated");
  pump.RunFor(4500ms);
  auto errors = recorder.With("", true);
  // Waits of 1 s and 2 s after the first failures: three or four failed polls, not hundreds.
  ASSERT_GE(errors.size(), 2u);
  EXPECT_LE(errors.size(), 4u);
  std::vector<Clock::time_point> errorTimes;
  for (std::size_t i = 0; i < recorder.messages.size(); ++i)
    if (GetBool(recorder.messages[i], "error")) errorTimes.push_back(recorder.times[i]);
  EXPECT_GE(errorTimes[1] - errorTimes[0], 900ms);
  EXPECT_FALSE(GetText(errors.back(), "status").empty());

  relay.Start();
  ASSERT_TRUE(pump.RunUntil([&] { return !recorder.With("change").empty(); }, 15s));
  EXPECT_EQ(GetText(recorder.With("change")[0]["doc"], "id"), meanwhile);
  control->Terminate(2000ms);
}

TEST_F(CommandsFeed, AnAnswerThatIsNotJsonIsAnErrorAndPollingGoesOnAfterAPause) {
  TScriptedHttpPeer peer([](const TPeerRequest& r) {
    TPeerReply reply;
    reply.body = r.target.find("_changes") != std::string::npos ? "<html>proxy</html>"
                                                                : R"({"update_seq":"7-g1AAAA"})";
    return reply;
  });
  auto control = RunWatcher("", 60000, [&] {
    return std::make_shared<TCouchDBIndy>(peer.RootURL(), CouchSettingsFromEnvironment());
  });
  ASSERT_TRUE(pump.RunUntil([&] { return recorder.With("", true).size() >= 2; }));
  control->Terminate(2000ms);
  auto requests = peer.Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/ostrel-commands");
  EXPECT_EQ(requests[1].target,
            "/ostrel-commands/_changes?feed=longpoll&since=7-g1AAAA&include_docs=false"
            "&filter=commands/by_app&app=QXCockpit");
  EXPECT_FALSE(GetText(recorder.With("", true)[0], "status").empty());
  EXPECT_GE(recorder.times[1] - recorder.times[0], 900ms);
}

TEST_F(CommandsFeed, AStoredSequenceIsUsedAsItIsAndAnEmptyAnswerChangesNothing) {
  std::atomic<int> polls{0};
  TScriptedHttpPeer peer([&](const TPeerRequest& r) {
    TPeerReply reply;
    if (r.target.find("_changes") != std::string::npos) {
      reply.body = ++polls > 3 ? R"({"results":[],"last_seq":"99-zzz"})"
                               : R"({"results":[],"last_seq":"42-yyy"})";
      reply.delay = 50ms;
    }
    return reply;
  });
  auto control = RunWatcher("3-g1AAAAopaque", 60000, [&] {
    return std::make_shared<TCouchDBIndy>(peer.RootURL(), CouchSettingsFromEnvironment());
  });
  ASSERT_TRUE(pump.RunUntil([&] { return polls >= 5; }));
  control->Terminate(2000ms);
  pump.RunFor(100ms);
  EXPECT_TRUE(recorder.messages.empty());
  auto requests = peer.Requests();
  ASSERT_GE(requests.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)  // no database information read, the since never moves
    EXPECT_EQ(requests[i].target,
              "/ostrel-commands/_changes?feed=longpoll&since=3-g1AAAAopaque&include_docs=false"
              "&filter=commands/by_app&app=QXCockpit");
}

TEST(CommandsFeedBackoff, GrowsFromOneSecondToThirty) {
  std::vector<long> waits;
  std::chrono::milliseconds w{0};
  for (int i = 0; i < 8; ++i)
    waits.push_back((w = TParallelWatchChangesFeed::NextBackoff(w)).count());
  EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

}  // namespace
}  // namespace qx::test
