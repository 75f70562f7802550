/*
 * Runs one follower thread per database. Run makes the client, calls Follow, and on any thrown
 * error reports it and pauses with a doubling backoff before trying again. Follow notes the
 * database's update sequence, hands the whole database to the news callback, then long-polls the
 * changes feed from that sequence, passing on either the changed documents or a fresh whole read.
 * Report drops a problem whose text equals the previous one. answered_ links the two loops: Follow
 * sets it after a successful read, and Run uses it to restart the backoff.
 */
#include "overview/database_follower.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "couchdb/couch_errors.h"
#include "couchdb/http_connection.h"

namespace qx {

using namespace std::chrono_literals;

namespace {
// The server ends a long poll without changes after 60 s (CouchDB's default); the client waits a
// little longer before it takes the silence for the same.
constexpr int kLongPollWaitMs = 75000;
// The pause starts at 1 s and doubles after each failed round (1, 2, 4, 8, 16 s), then stays at 30
// s.
constexpr auto kFirstPause = 1s;
constexpr auto kLongestPause = 30s;

// A sequence may be a JSON string or another value; a non-string is printed as JSON so it can be
// sent back as the since parameter.
std::string SequenceText(const JsonValue& seq) {
  return seq.is_string() ? seq.get<std::string>() : PrintJson(seq);
}

// Waits `pause` unless the follower is stopped meanwhile.
void Pause(const std::stop_token& stop, std::chrono::milliseconds pause) {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  // The predicate never holds and nothing notifies, so the wait ends only at the timeout or when a
  // stop request wakes it.
  cv.wait_for(lock, stop, pause, [] { return false; });
}
}  // namespace

TDatabaseFollower::TDatabaseFollower(TCouchFactory factory, TDatabaseFollowing following)
    : factory_(std::move(factory)), following_(std::move(following)) {
  // The thread starts only after factory_ and following_ are set, because Run reads them at once.
  thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

TDatabaseFollower::~TDatabaseFollower() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TDatabaseFollower::Report(TFollowProblem problem) {
  // The same failure, retried every pause, calls the problem callback only the first time.
  if (problem.text == lastProblem_) return;
  lastProblem_ = problem.text;
  if (following_.problem) following_.problem(std::move(problem));
}

void TDatabaseFollower::Run(const std::stop_token& stop) {
  std::chrono::milliseconds pause = kFirstPause;
  std::shared_ptr<ICouchDB> couch;
  while (!stop.stop_requested()) {
    try {
      if (!couch) {
        // The client is made on the first round and kept for every retry; the stop token lets a
        // request that is under way end when the follower stops.
        couch = NewCouchFrom(factory_);
        couch->SetStopToken(stop);
      }
      Follow(*couch, stop);
    } catch (const ECouchError_NotFound&) {
      // An error thrown because a stop cut a request short is not reported.
      if (stop.stop_requested()) return;
      Report({following_.database + " is not on the central server", true});
    } catch (const std::exception& e) {
      if (stop.stop_requested()) return;
      Report({following_.database + ": " + e.what(), false});
    }
    if (answered_) pause = kFirstPause;  // away again after it answered: a short pause first
    answered_ = false;
    Pause(stop, pause);
    // Example: after pauses of 8 s and 16 s, the next pause is 30 s rather than 32 s.
    pause = std::min<std::chrono::milliseconds>(pause * 2, kLongestPause);
  }
}

std::vector<JsonValue> TDatabaseFollower::ReadWhole(ICouchDB& couch) const {
  std::vector<JsonValue> documents;
  for (JsonValue& row :
       couch.GetAllDocs(following_.database, {{"include_docs", "true"}, {"conflicts", "true"}})) {
    JsonValue* doc = FindMember(row, "doc");
    // Rows without a document object, and design documents, are left out.
    if (doc && doc->is_object() && !GetText(*doc, "_id").starts_with("_design/"))
      documents.push_back(std::move(*doc));
  }
  return documents;
}

void TDatabaseFollower::Follow(ICouchDB& couch, const std::stop_token& stop) {
  // The sequence first: a change made while the documents are read comes again in the feed.
  std::string since = SequenceText(couch.GetDatabaseInfo(following_.database)["update_seq"]);
  following_.news({ReadWhole(couch), true});
  answered_ = true;
  // lastProblem_ starts empty, so after a first read with no earlier error this reports nothing.
  // After an error it sends the empty text once to say the database reads again.
  Report({});
  while (!stop.stop_requested()) {
    JsonValue changes;
    try {
      // Document bodies are requested only when the changed documents themselves are passed on.
      // With wholeOnChange, the database is read anew instead.
      changes = couch.WatchChangesFeedExtended(following_.database, since, "longpoll", "",
                                               !following_.wholeOnChange, kLongPollWaitMs);
    } catch (const EReadTimeout&) {
      // The client gave up on a quiet long poll, so the same since is polled again.
      continue;  // nothing changed
    }
    std::vector<JsonValue> changed;
    const JsonValue* results = FindMember(changes, "results");
    if (results && results->is_array()) {
      for (const JsonValue& change : *results) {
        const std::string id = GetText(change, "id");
        if (id.empty() || id.starts_with("_design/")) continue;
        JsonValue doc = JsonValue::object();
        if (const JsonValue* stored = FindMember(change, "doc"); stored && stored->is_object())
          doc = *stored;
        // The id is set even when the feed carried no body, so a deleted document still reaches
        // the news with its id and _deleted.
        doc["_id"] = id;
        if (const JsonValue* deleted = FindMember(change, "deleted"); deleted && *deleted == true)
          doc["_deleted"] = true;
        changed.push_back(std::move(doc));
      }
    }
    if (!changed.empty()) {
      if (following_.wholeOnChange)
        following_.news({ReadWhole(couch), true});
      else
        following_.news({std::move(changed), false});
    }
    // since moves on only when the reply has last_seq; otherwise the next poll starts from the
    // same point.
    if (const JsonValue* last = FindMember(changes, "last_seq")) since = SequenceText(*last);
  }
}

}  // namespace qx
