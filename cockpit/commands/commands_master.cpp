/*
 * Sends commands in one of two ways: as documents in the commands database, or, when FIsV8 is
 * false, as JMF text returned to the caller. On the document path, ScanReceived, DeltaDensities
 * and senders without the throttle write at once. Otherwise the first command starts the timer and
 * later ones wait in queue_ as printed JSON. On each tick ReleaseOne writes the oldest one, or
 * stops the timer when the queue is empty. WriteCommand retries an id clash once, while
 * WriteCommandOnce tries up to ten suffixed ids and recognises its own earlier write.
 */
#include "commands/commands_master.h"

#include <cstdio>

#include <stdexcept>

#include "commands/jmf_messages.h"

namespace qx {

TCommandsMaster::TCommandsMaster(bool useThrottler, const std::shared_ptr<IMainLoop>& loop,
                                 const TCouchFactory& couchFactory)
    : FUseThrottler(useThrottler),
      FThrottleTimer(loop->NewTimer(std::chrono::milliseconds(1000), [this] { ReleaseOne(); })),
      FCouch(NewCouchFrom(couchFactory)),
      clock_([] { return std::chrono::system_clock::now(); }) {}

TCommandsMaster::~TCommandsMaster() = default;

std::string TCommandsMaster::SendCommand(const std::string& sendToApp,
                                         const std::string& commandName,
                                         const std::optional<JsonValue>& payload) {
  if (!FIsV8) {
    if (commandName == "ScanReceived") return ScanReceivedJmf(payload);
    return RenderJmf(commandName, payload, DateTimeText(clock_(), false));
  }
  // These two commands and unthrottled senders skip the queue, so they can overtake commands that
  // are already held back.
  if (commandName == "ScanReceived" || commandName == "DeltaDensities" || !FUseThrottler) {
    WriteCommand(sendToApp, commandName, payload);
  } else if (FThrottleTimer->Enabled()) {
    // The payload is kept as JSON text and parsed again on release. A missing payload is stored as
    // "{}", so its document becomes an empty object.
    queue_.push_back({commandName, payload ? PrintJson(*payload) : "{}", sendToApp});
  } else {
    // The write comes before Start. If the write throws, the timer stays stopped and the next
    // command is written at once too.
    WriteCommand(sendToApp, commandName, payload);
    FThrottleTimer->Start();
  }
  return {};
}

void TCommandsMaster::ReleaseOne() {
  // Stopping on an empty queue lets the next SendCommand write directly again instead of waiting a
  // second.
  if (queue_.empty()) {
    FThrottleTimer->Stop();
    return;
  }
  THeldCommand held = std::move(queue_.front());
  queue_.pop_front();
  // No caller waits on a released command. Its failure goes to the sink or the debug output, and
  // the next tick carries on with the queue.
  try {
    WriteCommand(held.app, held.name, ParseJson(held.payloadText));
  } catch (const std::exception& e) {
    if (releaseErrors_)
      releaseErrors_(e.what());
    else
      DebugOutput(e.what());
  }
}

void TCommandsMaster::WriteCommand(const std::string& sendToApp, const std::string& commandName,
                                   const std::optional<JsonValue>& payload) {
  std::string stamp = CommandStamp(clock_());
  JsonValue doc = BuildCommandDocument(sendToApp, stamp, commandName, payload);
  try {
    FCouch->SaveDocument(kCommandsDatabase, doc);
  } catch (const ECouchError_Conflict&) {
    doc["_id"] = CommandId(sendToApp, stamp + ".001", commandName);
    FCouch->SaveDocument(kCommandsDatabase, doc);  // a second clash propagates as it is
  } catch (const std::exception& e) {
    // Any other failure is rethrown with the command name in front of the message.
    throw std::runtime_error("Cannot send command " + commandName + ": " + e.what());
  }
}

void TCommandsMaster::WriteCommandOnce(const std::string& sendToApp, const std::string& commandName,
                                       const JsonValue& payload, const std::string& stamp) {
  JsonValue doc = BuildCommandDocument(sendToApp, stamp, commandName, payload);
  // Try 0 uses the bare stamp, and tries 1 to 9 append ".001" to ".009". Each suffix is 4
  // characters plus the terminator, which fits the 8-byte buffer.
  constexpr int kClashes = 10;
  for (int clash = 0; clash < kClashes; ++clash) {
    char suffix[8] = "";
    if (clash > 0) std::snprintf(suffix, sizeof suffix, ".%03d", clash);
    doc["_id"] = CommandId(sendToApp, stamp + suffix, commandName);
    try {
      FCouch->SaveDocument(kCommandsDatabase, doc);
      return;
    } catch (const ECouchError_Conflict&) {
      // On a clash the stored document is read back. The same Document value means this command
      // was written earlier, so the call returns without writing a second copy.
      JsonValue there = FCouch->GetDocument(kCommandsDatabase, GetText(doc, "_id"));
      if (GetText(there, "Document") == GetText(doc, "Document")) return;  // sent before
    } catch (const ECouchError_ServerOff&) {
      // A server that is off is passed up unwrapped, so callers can tell it apart from other
      // failures.
      throw;
    } catch (const std::exception& e) {
      throw std::runtime_error("Cannot send command " + commandName + ": " + e.what());
    }
  }
  // All ten ids are held by documents that name a different Document.
  throw std::runtime_error("Cannot send command " + commandName + ": " + stamp +
                           " is taken by other commands");
}

std::string TCommandsMaster::ScanReceivedJmf(const std::optional<JsonValue>& payload) {
  JsonValue p = payload ? *payload : NewObject();
  std::string db = GetText(p, "DB");
  // DB names the job database. The rows come back in the order of the keys, and docOfRow relies on
  // that order by index.
  JsonValue rows = FCouch->GetAllDocs(
      db, {{"keys", R"(["status","press","oksheet","targetset","colorbar_front","colorbar_back"])"},
           {"include_docs", "true"}});
  auto docOfRow = [&](std::size_t i) -> JsonValue {
    // A missing row, or a row without "doc", gives null instead of failing.
    if (!rows.is_array() || i >= rows.size()) return nullptr;
    const JsonValue* doc = FindMember(rows[i], "doc");
    return doc ? *doc : JsonValue(nullptr);
  };
  JsonValue object = NewObject();
  object["status"] = docOfRow(0);
  object["press"] = docOfRow(1);
  object["oksheet"] = docOfRow(2);
  object["targetset"] = docOfRow(3);
  // A Side of "Front" picks colorbar_front. Any other Side, the empty one included, picks
  // colorbar_back.
  object["colorbar"] = docOfRow(GetText(p, "Side") == "Front" ? 4 : 5);
  const JsonValue* inktargets = FindMember(p, "inktargets");
  object["inktargets"] = inktargets ? *inktargets : JsonValue(nullptr);
  // The text comes from the database's show function, named by "job" and "loop_xml_export",
  // applied to the Document with this object posted to it.
  return FCouch->PostShowXML(db, "job", "loop_xml_export", GetText(p, "Document"), object);
}

}  // namespace qx
