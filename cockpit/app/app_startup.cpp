// Start-up steps, the configuration, the language texts and the initial load of the page.
#include <filesystem>

#include "app/app_qxcockpit.h"
#include "app/program_list.h"
#include "database/design_doc.h"
#include "database/job_database.h"
#include "page/page_protocol.h"
#include "report/report_source.h"
#include "text/helpers.h"

namespace qx {

void TAppQXCockpit::EnsureScansDatabase() {
  if (!FCouch->IsDatabaseAvailable(kScansDatabase)) FCouch->CreateDatabase(kScansDatabase);
  LimitJobRevisions(*FCouch);
  // A job that ran under an older cockpit reads its trend with this one's views from now on.
  try {
    UpdateDesignDoc(*FCouch, kScansDatabase, RecordToJson(JobDesignDoc()));
    InstallReportViews(*FCouch, kScansDatabase);
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    // Refused (an account that may not write design documents): the views stay as they are;
    // the page reads rows of older views too.
    FBrowser->ConsoleLog(std::string("The job's views could not be updated: ") + e.what());
  }
}

void TAppQXCockpit::LoadConfiguration() {
  JsonValue stored;
  try {
    stored = FCouch->GetDocument(kCentralDatabase, kConfigCockpitId);
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception&) {
    TConfigCockpit fresh;
    fresh.id = kConfigCockpitId;
    stored = RecordToJson(fresh);
    RemoveMember(stored, "_rev");
    stored["_rev"] = FCouch->SaveDocumentRev(kCentralDatabase, stored);
  }
  if (!stored.is_object()) stored = JsonValue::object();
  JsonValue defaults = DefaultConfigurationJson();
  for (auto& [name, value] : defaults.items())
    if (!HasMember(stored, name)) stored[name] = value;
  FConfigDoc = RecordFromJson<TConfigCockpit>(stored);
  const std::chrono::milliseconds together(FConfigDoc.transfer_together_interval_ms);
  if (FTimerTransferTogether->Interval() != together) {
    bool wasRunning = FTimerTransferTogether->Enabled();
    FTimerTransferTogether = FLoop->NewTimer(together, [this] { TransferTogetherElapsed(); });
    if (wasRunning) FTimerTransferTogether->Start();
  }
  try {
    FAliasDoc = FCouch->GetDocument(kCentralDatabase, kAliasesId);
  } catch (const std::exception&) {
    FAliasDoc = JsonValue::object();
  }
  FConfigHalden = JsonValue::object();
  if (FCouch->IsDocumentAvailable(kCentralDatabase, kConfigHaldenId))
    FConfigHalden = FCouch->GetDocument(kCentralDatabase, kConfigHaldenId);
  FBrowser->CommitState(page::kCommitLoadSettings, RecordToJson(FConfigDoc));
  FBrowser->CommitState(page::kCommitLoadConfigHalden, FConfigHalden);
  CommitToSecondary(page::kCommitLoadSettings, RecordToJson(FConfigDoc));
  CommitToSecondaryOnly(page::kCommitLoadAlias, FAliasDoc);
  SendProgramList();
}

void TAppQXCockpit::SendProgramList() {
  CommitToSecondaryOnly(page::kCommitLoadPrograms, ReadProgramList().ToJson());
}

void TAppQXCockpit::SaveConfiguration() {
  JsonValue config = RecordToJson(FConfigDoc);
  if (FCouch->IsDocumentAvailable(kCentralDatabase, kConfigCockpitId))
    config["_rev"] = FCouch->GetDocumentRevision(kCentralDatabase, kConfigCockpitId);
  config["_id"] = kConfigCockpitId;
  FConfigDoc.rev = FCouch->SaveDocumentRev(kCentralDatabase, config);
  FConfigDoc.id = kConfigCockpitId;
  if (FBrowser) FBrowser->CommitState(page::kCommitLoadSettings, RecordToJson(FConfigDoc));
}

void TAppQXCockpit::LoadLanguage(const std::string& language) {
  try {
    // The language names a file of the language folder, never a path elsewhere.
    if (language.empty() || language.find_first_of("/\\") != std::string::npos || language == "." ||
        language == "..")
      return;
    std::string path = Environment().documentsFolder + "/Varde/lang/" + language + ".json";
    if (!std::filesystem::is_regular_file(path)) return;
    JsonValue texts = ParseJson(ReadTextFile(path));
    FBrowser->CommitState(page::kCommitSetTexts, texts);
    CommitToSecondary(page::kCommitSetTexts, texts);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error loading language: ") + e.what());
  }
}

void TAppQXCockpit::ListDisplays() {
  FCurrentDisplays.clear();
  if (!FWindowHost) return;
  for (TAvailableDisplay display : FWindowHost->Displays()) {
    if (display.name.size() > 32) display.name.resize(32);
    FCurrentDisplays.push_back(std::move(display));
  }
}

void TAppQXCockpit::ReadPressAndStatus() {
  try {
    FPressDoc = FCouch->GetDocument(kCentralDatabase, kPressHaldenId);
  } catch (const std::exception&) {
    FPressDoc = JsonValue::object();
  }
  try {
    FStatusDoc = RecordFromJson<TJobStatusDoc>(FCouch->GetDocument(kScansDatabase, kStatusId));
  } catch (const std::exception&) {
    FStatusDoc = RecordFromJson<TJobStatusDoc>(JsonValue::object());
  }
}

void TAppQXCockpit::LoadReportDoc() {
  if (FCouch->IsDocumentAvailable(kScansDatabase, kReportId))
    FBrowser->CommitState(page::kCommitLoadReport, FCouch->GetDocument(kScansDatabase, kReportId));
}

void TAppQXCockpit::LoadMeasurements(const JsonValue& measurement) {
  try {
    const std::string side = LowerAscii(GetText(measurement, "Side"));
    if (side == "front") FBrowser->CommitState(page::kCommitLoadMeasurementFront, measurement);
    if (side == "back") FBrowser->CommitState(page::kCommitLoadMeasurementBack, measurement);
  } catch (const std::exception& e) {
    FBrowser->ConsoleLog(std::string("Error loading measurement ") + e.what());
  }
}

void TAppQXCockpit::LoadMeasurements() {
  try {
    JsonValue status = FCouch->GetDocument(kScansDatabase, kStatusId);
    // A measurement that cannot be read is shown as none; the page waits for the next.
    auto read = [&](const char* member) {
      try {
        return LatestMeasurement(*FCouch, kScansDatabase, status, member);
      } catch (const std::exception&) {
        return JsonValue::object();
      }
    };
    JsonValue front = read("sheet_counter_front");
    JsonValue back = read("sheet_counter_back");
    FBrowser->CommitState(page::kCommitLoadMeasurementFront, front);
    CommitToSecondary(page::kCommitLoadMeasurementFront, front);
    FBrowser->CommitState(page::kCommitLoadMeasurementBack, back);
    CommitToSecondary(page::kCommitLoadMeasurementBack, back);
  } catch (const std::exception& e) {
    FBrowser->ConsoleLog(std::string("Error loading measurement ") + e.what());
  }
}

void TAppQXCockpit::InitialLoad() {
  auto step = [this](const char* prefix, const std::function<void()>& work) {
    try {
      work();
    } catch (const std::exception& e) {
      ShowMessage(prefix + std::string(e.what()));
    }
  };
  TApp::InitialLoad();
  step("Error loading initial settings: ", [this] {
    FBrowser->CommitState(page::kCommitLoadSettings, RecordToJson(FConfigDoc));
    FBrowser->CommitState(page::kCommitLoadConfigHalden, FConfigHalden);
    CommitToSecondary(page::kCommitLoadSettings, RecordToJson(FConfigDoc));
    CommitToSecondaryOnly(page::kCommitLoadAlias, FAliasDoc);
    SendProgramList();
  });
  step("Error reading press doc: ", [this] { ReadPressAndStatus(); });
  step("Error sending press doc: ", [this] {
    FBrowser->CommitState(page::kCommitLoadPress, FPressDoc);
    FBrowser->CommitState(page::kCommitLoadStatus, RecordToJson(FStatusDoc));
    CommitToSecondary(page::kCommitLoadPress, FPressDoc);
  });
  step("Error loading oksheet doc: ", [this] {
    if (FCouch->IsDocumentAvailable(kScansDatabase, kOKSheetId)) {
      FOKSheetDoc = RecordFromJson<TOKSheetDoc>(FCouch->GetDocument(kScansDatabase, kOKSheetId));
      CommitOKSheet();
    }
  });
  step("Error loading measurements: ", [this] { LoadMeasurements(); });
  step("Error loading report: ", [this] { LoadReportDoc(); });
  notices_->SendToPage();
  // What the loop said last, per side and activity: a page loaded after it shows it too.
  for (const auto& [commit, text] : loopStatus_) {
    if (!commit.empty() && !text.empty()) FBrowser->CommitState(commit, text);
  }
  if (FConfigDoc.sheet_counter_enabled && FSheetCounter)
    FSheetCounter->Initialize(true, FConfigDoc.sheet_counter_ip, "",
                              FConfigDoc.sheet_counter_interval);
  LoadLanguage(FConfigDoc.language);
  if (!FInitialLoadDone) {
    step("Error sending loaded command: ", [this] { qxLoopCommands_->QXCockpitLoaded(); });
    FInitialLoadDone = true;
  }
}

void TAppQXCockpit::CallbackSheetCounter(std::int32_t currentCounter, std::int32_t, bool) {
  JsonValue value = JsonValue::object();
  value["isError"] = currentCounter == -1;
  value["value"] = currentCounter == -1 ? 0 : currentCounter;
  FBrowser->CommitState(page::kCommitSetSheetCounter, PrintJson(value));
}

bool TAppQXCockpit::ChangeOrientation(const std::string& newOrientation) {
  try {
    if (FConfigDoc.orientation == newOrientation && !newOrientation.empty() &&
        FConfigDoc.style == "appbar")
      return false;
    if (!newOrientation.empty()) {
      FConfigDoc.style = "appbar";
      FConfigDoc.orientation = newOrientation;
    } else {
      FConfigDoc.style = "floating";
    }
    SaveConfiguration();
    qxLoopCommands_->QXCockpitLoaded();
    return true;
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error changing orientation: ") + e.what());
    return false;
  }
}

}  // namespace qx
