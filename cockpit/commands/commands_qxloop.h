#pragma once
// The closed-loop program's command vocabulary ("QXLoop") and the report program's ("QXReport").
// Each operation builds one payload and hands it to SendCommand. Operations marked "text" return
// SendCommand's result (the JMF text on installations without the version-8 program).

#include <optional>
#include <string>

#include "commands/commands_master.h"

namespace qx {

class IQXCoomandLoop {
 public:
  virtual ~IQXCoomandLoop() = default;
  virtual std::string Archive(const std::string& jobName) = 0;
  // "UpdateUnits" for both sides, "UpdateUnits_Lower"/"_Upper" for one, "" for neither.
  virtual std::string Transfer(bool doUpper, bool doLower) = 0;
  virtual std::string Linearize(const std::string& jobName) = 0;
  virtual std::string LoadJob() = 0;
  virtual std::string MarkSearch(const std::string& jobName) = 0;
  virtual std::string BMode(const std::optional<JsonValue>& pressDoc) = 0;
  virtual std::string KeyStatusChanged(const std::optional<JsonValue>& pressDoc) = 0;
  virtual std::string ScanReceived(const std::string& dbName, const std::string& docName,
                                   const std::string& side, const JsonValue& inktargets,
                                   bool isInline, std::int64_t deltaCounter) = 0;
  // "ScanReceived" under a stamp chosen once per scan (NewStamp): sent again after an
  // interruption, it is not written a second time.
  virtual std::string ScanReceivedOnce(const std::string& stamp, const std::string& dbName,
                                       const std::string& docName, const std::string& side) = 0;
  virtual std::string NewStamp() const = 0;
  virtual std::string ScanFBReceived(const std::string& dbName, const std::string& docNameFront,
                                     const std::string& docNameBack, const JsonValue& inktargets,
                                     bool isInline, std::int64_t deltaCounter) = 0;
  virtual std::string Synchronize() = 0;
  virtual void TargetChanged(const std::string& side) = 0;
  virtual void Activate() = 0;
  virtual void ConfigPressChanged() = 0;
  virtual void QXCockpitLoaded() = 0;
  virtual void LoadPastArchivedJob(const std::string& jobName, const std::string& dbName) = 0;
  virtual void LoadQXVJob(const std::string& jobName, const std::string& dbName) = 0;
  virtual void ReprintJobWithNewName(const std::string& jobName, const std::string& dbName) = 0;
  virtual void DeltaDensities(const std::string& dbName, const JsonValue& rawMeasurement,
                              const JsonValue& statusDoc, const JsonValue& okSheet,
                              std::int64_t deltaCounter) = 0;
};

class IQXCommandReport {
 public:
  virtual ~IQXCommandReport() = default;
  virtual void OpenReportSheet(const std::string& name, std::int64_t sheet) = 0;
  virtual void OpenReportJob(const std::string& name) = 0;
};

// "QXLoop". Writes command documents exactly when PROGRAMFILES/Varde/OstrelHalden8/Ostrels.exe
// exists; then it also makes sure "ostrel-commands" exists (failures ignored).
class TCommandsQXLoop final : public TCommandsMaster, public IQXCoomandLoop {
 public:
  TCommandsQXLoop(bool useThrottler, const std::shared_ptr<IMainLoop>& loop,
                  const TCouchFactory& couchFactory = {});

  std::string Archive(const std::string& jobName) override;
  std::string Transfer(bool doUpper, bool doLower) override;
  std::string Linearize(const std::string& jobName) override;
  std::string LoadJob() override;
  std::string MarkSearch(const std::string& jobName) override;
  std::string BMode(const std::optional<JsonValue>& pressDoc) override;
  std::string KeyStatusChanged(const std::optional<JsonValue>& pressDoc) override;
  std::string ScanReceived(const std::string& dbName, const std::string& docName,
                           const std::string& side, const JsonValue& inktargets, bool isInline,
                           std::int64_t deltaCounter) override;
  std::string ScanReceivedOnce(const std::string& stamp, const std::string& dbName,
                               const std::string& docName, const std::string& side) override;
  std::string NewStamp() const override { return TCommandsMaster::NewStamp(); }
  std::string ScanFBReceived(const std::string& dbName, const std::string& docNameFront,
                             const std::string& docNameBack, const JsonValue& inktargets,
                             bool isInline, std::int64_t deltaCounter) override;
  std::string Synchronize() override;
  void TargetChanged(const std::string& side) override;
  void Activate() override;
  void ConfigPressChanged() override;
  void QXCockpitLoaded() override;
  void LoadPastArchivedJob(const std::string& jobName, const std::string& dbName) override;
  void LoadQXVJob(const std::string& jobName, const std::string& dbName) override;
  void ReprintJobWithNewName(const std::string& jobName, const std::string& dbName) override;
  void DeltaDensities(const std::string& dbName, const JsonValue& rawMeasurement,
                      const JsonValue& statusDoc, const JsonValue& okSheet,
                      std::int64_t deltaCounter) override;

 private:
  std::string Send(const std::string& commandName, const std::optional<JsonValue>& payload);
};

// "QXReport": always writes command documents.
class TCommandsQXReport final : public TCommandsMaster, public IQXCommandReport {
 public:
  TCommandsQXReport(bool useThrottler, const std::shared_ptr<IMainLoop>& loop,
                    const TCouchFactory& couchFactory = {});
  void OpenReportSheet(const std::string& name, std::int64_t sheet) override;
  void OpenReportJob(const std::string& name) override;
};

// The path whose presence marks the version-8 closed-loop program.
std::string ClosedLoopV8Marker();

// Payloads built from documents (exposed for the JMF and payload tests).
JsonValue KeyStatusUnits(const std::optional<JsonValue>& pressDoc);
JsonValue BModeUnits(const std::optional<JsonValue>& pressDoc);
// The payload of "DeltaDensities"; nullopt when the side's units or keys array is missing.
std::optional<JsonValue> DeltaDensitiesPayload(const std::string& dbName,
                                               const JsonValue& rawMeasurement,
                                               const JsonValue& statusDoc, const JsonValue& okSheet,
                                               std::int64_t deltaCounter);

}  // namespace qx
