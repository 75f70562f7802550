// Replication: starting one (after cancelling an identical running one) and cancelling all.
#include <thread>

#include "couchdb/couch_internal.h"
#include "couchdb/couchdb.h"

namespace qx {

using namespace std::chrono_literals;

JsonValue TCouchDBIndy::ReplicationBody(const std::string& source, const std::string& destination,
                                        bool continuous, bool createTarget) const {
  JsonValue body = JsonValue::object();
  body["source"] = source;
  body["target"] = destination;
  body["continuous"] = continuous;
  body["create_target"] = createTarget;
  return body;
}

void TCouchDBIndy::CancelReplications() {
  JsonValue tasks = SendRequest("GET", "_active_tasks");
  if (!tasks.is_array()) return;
  const std::string password = httpServer_.Password();
  for (const auto& task : tasks) {
    JsonValue body = JsonValue::object();
    body["cancel"] = true;
    body["continuous"] = true;
    body["create_target"] = true;
    // The server hides the password of a replication's addresses.
    body["source"] = couch_internal::Replace(GetText(task, "source"), "*****", password);
    body["target"] = couch_internal::Replace(GetText(task, "target"), "*****", password);
    SendRequest("POST", "_replicate", PrintJson(body));
  }
}

void TCouchDBIndy::CancelIdenticalReplication(const JsonValue& body) {
  JsonValue cancel = body;
  cancel["cancel"] = true;
  try {
    SendRequest("POST", "_replicate", PrintJson(cancel));
  } catch (...) {
    // No identical replication was running.
  }
}

bool TCouchDBIndy::Replicate(const std::string& source, const std::string& destination,
                             bool continuous, bool createTarget, int retries) {
  const JsonValue body = ReplicationBody(source, destination, continuous, createTarget);
  CancelIdenticalReplication(body);
  bool replicated = false;
  for (int attempt = 0; attempt < retries && !replicated; ++attempt) {
    try {
      SendRequest("POST", "_replicate", PrintJson(body));
      replicated = true;
    } catch (...) {
    }
    std::this_thread::sleep_for(500ms);
  }
  return replicated;
}

bool TCouchDBIndy::Replicate(const std::string& source, const std::string& destination,
                             bool continuous) {
  const JsonValue body = ReplicationBody(source, destination, continuous, true);
  CancelIdenticalReplication(body);
  try {
    SendRequest("POST", "_replicate", PrintJson(body));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qx
