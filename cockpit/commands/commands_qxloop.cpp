/*
 * Turns each closed-loop and report operation into a command name and a payload object and passes
 * them to TCommandsMaster::SendCommand. The QXLoop sender decides once, in its constructor,
 * whether the version-8 program is present by looking for the marker file. That choice is kept in
 * FIsV8 and decides, for each later send, between writing a document and returning JMF text. The
 * report sender sets FIsV8 itself, so it always writes documents. ScanReceivedOnce skips the
 * throttle and writes under a stamp the caller chose.
 */
#include "commands/commands_qxloop.h"

#include <filesystem>

#include "runtime/platform_paths.h"

namespace qx {
namespace {

// Builds an object from name and value pairs in their order; a repeated name keeps the last value.
JsonValue Object(std::initializer_list<std::pair<const char*, JsonValue>> members) {
  JsonValue o = NewObject();
  for (const auto& [name, value] : members)
    o[name] = value;
  return o;
}

// Shared by ScanReceived and ScanReceivedOnce. isInline false gives InstrumentType "offline".
JsonValue ScanReceivedPayload(const std::string& dbName, const std::string& docName,
                              const std::string& side, const JsonValue& inktargets, bool isInline,
                              std::int64_t deltaCounter) {
  return Object({{"DB", dbName},
                 {"Document", docName},
                 {"Side", side},
                 {"InstrumentType", isInline ? "inline" : "offline"},
                 {"SheetsDeltaCounter", deltaCounter},
                 {"inktargets", inktargets}});
}

}  // namespace

std::string ClosedLoopV8Marker() {
  return ProgramFilesFolder() + "/Varde/OstrelHalden8/Ostrels.exe";
}

// ---- TCommandsQXLoop ----

TCommandsQXLoop::TCommandsQXLoop(bool useThrottler, const std::shared_ptr<IMainLoop>& loop,
                                 const TCouchFactory& couchFactory)
    : TCommandsMaster(useThrottler, loop, couchFactory) {
  FApp = "QXLoop";
  std::error_code ec;
  // The error_code overload turns a path that cannot be checked into "absent" instead of throwing.
  FIsV8 = std::filesystem::exists(ClosedLoopV8Marker(), ec);
  if (FIsV8) {
    try {
      // Any error is swallowed, so a server that is off does not stop construction.
      FCouch->CreateDatabase(kCommandsDatabase);
    } catch (const std::exception&) {
      // As a rule the database exists already.
    }
  }
}

std::string TCommandsQXLoop::Send(const std::string& commandName,
                                  const std::optional<JsonValue>& payload) {
  // Every QXLoop operation passes through here with FApp, which is "QXLoop".
  return SendCommand(FApp, commandName, payload);
}

std::string TCommandsQXLoop::Archive(const std::string& jobName) {
  return Send("Archive", Object({{"JobName", jobName}}));
}

std::string TCommandsQXLoop::Transfer(bool doUpper, bool doLower) {
  // For example, doUpper true with doLower false gives "UpdateUnits_Upper". Both false gives the
  // empty name, which SendCommand receives as it is.
  std::string name = doUpper && doLower ? "UpdateUnits"
                     : doLower          ? "UpdateUnits_Lower"
                     : doUpper          ? "UpdateUnits_Upper"
                                        : "";
  // No payload, so on version 8 the document holds only its _id.
  return Send(name, std::nullopt);
}

std::string TCommandsQXLoop::Linearize(const std::string& jobName) {
  return Send("Linearize", Object({{"JobName", jobName}}));
}

std::string TCommandsQXLoop::LoadJob() {
  return Send("LoadJob", std::nullopt);
}

std::string TCommandsQXLoop::MarkSearch(const std::string& jobName) {
  return Send("MarkSearch", Object({{"JobName", jobName}}));
}

std::string TCommandsQXLoop::BMode(const std::optional<JsonValue>& pressDoc) {
  // The units come from the press document. A missing press document gives an empty Units array.
  return Send("BMode", Object({{"Units", BModeUnits(pressDoc)}}));
}

std::string TCommandsQXLoop::KeyStatusChanged(const std::optional<JsonValue>& pressDoc) {
  return Send("KeyStatusChanged", Object({{"Units", KeyStatusUnits(pressDoc)}}));
}

std::string TCommandsQXLoop::ScanReceived(const std::string& dbName, const std::string& docName,
                                          const std::string& side, const JsonValue& inktargets,
                                          bool isInline, std::int64_t deltaCounter) {
  return Send("ScanReceived",
              ScanReceivedPayload(dbName, docName, side, inktargets, isInline, deltaCounter));
}

std::string TCommandsQXLoop::ScanReceivedOnce(const std::string& stamp, const std::string& dbName,
                                              const std::string& docName, const std::string& side) {
  // The payload has an empty inktargets, "offline" and counter 0. BuildCommandDocument drops
  // inktargets again anyway.
  const JsonValue payload = ScanReceivedPayload(dbName, docName, side, NewObject(), false, 0);
  // Without version 8 the JMF comes from the database, and the caller's stamp is not used.
  if (!FIsV8) return ScanReceivedJmf(payload);
  // Skips the throttle and the clock, so a repeat of the same scan under the same stamp finds its
  // earlier document instead of adding one.
  WriteCommandOnce(FApp, "ScanReceived", payload, stamp);
  return {};
}

std::string TCommandsQXLoop::ScanFBReceived(const std::string& dbName,
                                            const std::string& docNameFront,
                                            const std::string& docNameBack,
                                            const JsonValue& inktargets, bool isInline,
                                            std::int64_t deltaCounter) {
  // Same command name as ScanReceived, but with front and back documents and no Side. Its
  // database-rendered JMF therefore picks colorbar_back.
  return Send("ScanReceived", Object({{"DB", dbName},
                                      {"Document", docNameFront},
                                      {"DocumentBack", docNameBack},
                                      {"InstrumentType", isInline ? "inline" : "offline"},
                                      {"SheetsDeltaCounter", deltaCounter},
                                      {"inktargets", inktargets}}));
}

std::string TCommandsQXLoop::Synchronize() {
  // An empty object payload. Its JMF form is the fixed text "<JMF/>".
  return Send("Synchronize", NewObject());
}

void TCommandsQXLoop::TargetChanged(const std::string& side) {
  // These void operations discard SendCommand's result, which is the JMF text on older
  // installations.
  Send("TargetChanged", Object({{"Side", side}}));
}

void TCommandsQXLoop::Activate() {
  Send("Activate", NewObject());
}

void TCommandsQXLoop::ConfigPressChanged() {
  Send("ConfigPressChanged", NewObject());
}

void TCommandsQXLoop::QXCockpitLoaded() {
  Send("QXCockpitLoaded", NewObject());
}

void TCommandsQXLoop::LoadPastArchivedJob(const std::string& jobName, const std::string& dbName) {
  Send("LoadPastArchivedJob", Object({{"JobName", jobName}, {"DB", dbName}}));
}

void TCommandsQXLoop::LoadQXVJob(const std::string& jobName, const std::string& dbName) {
  Send("LoadQXVJob", Object({{"JobName", jobName}, {"DB", dbName}}));
}

void TCommandsQXLoop::ReprintJobWithNewName(const std::string& jobName, const std::string& dbName) {
  Send("ReprintJobWithNewName", Object({{"JobName", jobName}, {"DB", dbName}}));
}

void TCommandsQXLoop::DeltaDensities(const std::string& dbName, const JsonValue& rawMeasurement,
                                     const JsonValue& statusDoc, const JsonValue& okSheet,
                                     std::int64_t deltaCounter) {
  auto payload = DeltaDensitiesPayload(dbName, rawMeasurement, statusDoc, okSheet, deltaCounter);
  // No payload, because the side or a unit list is missing, means nothing is sent.
  if (payload) Send("DeltaDensities", payload);
}

// ---- TCommandsQXReport ----

TCommandsQXReport::TCommandsQXReport(bool useThrottler, const std::shared_ptr<IMainLoop>& loop,
                                     const TCouchFactory& couchFactory)
    : TCommandsMaster(useThrottler, loop, couchFactory) {
  FApp = "QXReport";
  // Report commands ignore the marker file and are always written as documents.
  FIsV8 = true;
}

void TCommandsQXReport::OpenReportSheet(const std::string& name, std::int64_t sheet) {
  // Calls SendCommand directly with "QXReport"; the throttle still applies unless it is switched
  // off.
  SendCommand(FApp, "OpenReportSheet", Object({{"Job", name}, {"Sheet", sheet}}));
}

void TCommandsQXReport::OpenReportJob(const std::string& name) {
  SendCommand(FApp, "OpenReportJob", Object({{"Job", name}}));
}

}  // namespace qx
