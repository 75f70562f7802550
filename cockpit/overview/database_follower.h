#pragma once
// One database of the central server followed on a thread of its own with a connection of its
// own: everything read once, then its "_changes" feed in long polls from the last sequence (no
// polling). A server that is away or refuses is retried after a pause that doubles up to 30 s,
// the problem reported; once it answers again the database is read whole and followed on.
//
// The callbacks run on the follower's thread; the owner hands their news to its main thread.
// The destructor abandons the long poll under way (a stop token) and waits for the thread.

#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "runtime/couch_factory.h"

namespace qx {

// Documents read: `whole`, every document of the database (read with their "_conflicts"); else
// the documents of the changes since the last news ("_deleted" ones included).
struct TFollowedDocuments {
  std::vector<JsonValue> documents;
  bool whole = false;
};

// What keeps a database from being read, "" once it is read again. `missing`: the database is
// not on the server (yet).
struct TFollowProblem {
  std::string text;
  bool missing = false;
};

struct TDatabaseFollowing {
  std::string database;
  // true: every change brings the whole database anew (a few documents); false: the changed
  // documents alone (the feed's own, "include_docs").
  bool wholeOnChange = false;
  std::function<void(TFollowedDocuments)> news;
  std::function<void(TFollowProblem)> problem;
};

class TDatabaseFollower {
 public:
  TDatabaseFollower(TCouchFactory factory, TDatabaseFollowing following);
  ~TDatabaseFollower();
  TDatabaseFollower(const TDatabaseFollower&) = delete;
  TDatabaseFollower& operator=(const TDatabaseFollower&) = delete;

 private:
  void Run(const std::stop_token& stop);
  void Follow(ICouchDB& couch, const std::stop_token& stop);
  std::vector<JsonValue> ReadWhole(ICouchDB& couch) const;
  void Report(TFollowProblem problem);

  TCouchFactory factory_;
  TDatabaseFollowing following_;
  std::string lastProblem_;  // follower thread only
  bool answered_ = false;    // follower thread only: read since the last pause
  std::jthread thread_;
};

}  // namespace qx
