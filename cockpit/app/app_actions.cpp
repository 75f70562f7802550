// The operator's actions: settings, targets, key status, job and report requests, windows,
// other programs and the on-screen keyboard.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_qxcockpit.h"
#include "app/child_environment.h"
#include "app/helpers.h"
#include "app/processes.h"
#include "app/program_list.h"
#include "import/scan_conversion.h"
#include "page/page_protocol.h"
#include "text/helpers.h"

namespace qx {

namespace {

// Parses a page parameter that must be a JSON object.
JsonValue ParseObject(const std::string& text) {
  JsonValue value = ParseJson(text);
  if (!value.is_object()) throw std::runtime_error("a JSON object was expected");
  return value;
}

// Starts a program detached, in its own folder, without a shell (the path is the whole command).
// A grandchild runs the program, so the started program never becomes our child, and the child
// in between is reaped at once. Between fork and exec only async-signal-safe calls: the cockpit
// has threads. The program gets the cockpit's environment without its secrets.
void StartProgram(const std::string& path) {
  if (path.empty()) return;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const TChildEnvironment environment;
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  const pid_t child = fork();
  if (child < 0) return;
  if (child > 0) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return;
  }
  if (fork() != 0) _exit(0);
  setsid();
  // The program gets nothing of ours beyond the standard streams (sockets, the lock, pipes).
  close_range(3, ~0U, 0);
  if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
  execve(path.c_str(), argv, environment.Entries());
  _exit(127);
}

// A program by name in the folders of PATH, or "".
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
      return candidate;
  }
  return "";
}

}  // namespace

namespace {

// What SaveSettings writes: the configuration (and, from the settings view, the alias document),
// nothing else of "ostrel-central". Known members of the configuration must have their types;
// unknown members are kept as another program may have written them.
// "" when the document may be saved, else why not.
std::string SettingsDocumentRefusal(const JsonValue& document, const std::string& expectedId) {
  const std::string id = GetText(document, "_id");
  if (id != expectedId)
    return "Settings not saved: only the document \"" + expectedId + "\" is saved here, not \"" +
           id + "\".";
  if (expectedId != kConfigCockpitId) return {};
  const std::string wrong = RecordMemberOfWrongType<TConfigCockpit>(document);
  if (!wrong.empty())
    return "Settings not saved: the member \"" + wrong +
           "\" of the configuration has the wrong type.";
  return {};
}

}  // namespace

void TAppQXCockpit::SaveSettings(const std::string& newSettings) {
  JsonValue settings = ParseObject(newSettings);
  std::vector<JsonValue> documents;
  std::string refusal;
  const bool parts = HasMember(settings, "currentConfig") || HasMember(settings, "aliasDoc");
  for (const auto& [part, id] :
       {std::pair{"currentConfig", kConfigCockpitId}, std::pair{"aliasDoc", kAliasesId}}) {
    if (JsonValue* document = FindMember(settings, part)) {
      if (!document->is_object()) throw std::runtime_error(std::string(part) + " is no object");
      RemoveMember(*document, "_commit");
      documents.push_back(*document);
      refusal = SettingsDocumentRefusal(documents.back(), id);
      if (!refusal.empty()) break;
    }
  }
  if (!parts) {
    refusal = SettingsDocumentRefusal(settings, kConfigCockpitId);
    documents.push_back(std::move(settings));
  }
  // All are checked before any is saved: a refused part saves nothing.
  if (!refusal.empty()) {
    ShowMessage(refusal);
    return;
  }
  for (JsonValue& document : documents)
    FCouch->SaveDocument(kCentralDatabase, document);
  LoadConfiguration();
  StartWatching();
  UpdatePublishing();
}

void TAppQXCockpit::SaveTargets(const std::string& unitsArray) {
  JsonValue units = ParseJson(unitsArray);
  if (!units.is_array()) throw std::runtime_error("a JSON array was expected");
  JsonValue payload = JsonValue::object();
  if (!units.empty()) {
    JsonValue list = JsonValue::array();
    for (const JsonValue& unit : units) {
      JsonValue entry = JsonValue::object();
      // A number typed into the page may arrive as text with a decimal comma.
      const JsonValue* strength = FindMember(unit, "colorcontrol_adjustment");
      entry["regulation_strength"] = strength && strength->is_string()
                                         ? ReadNumberTolerant(AsText(*strength), 0.0)
                                         : GetNumber(unit, "colorcontrol_adjustment");
      entry["bestmatchmode"] = GetInteger(unit, "bestmatchmode");
      list.push_back(std::move(entry));
    }
    payload["unit_nonperfecting"] = std::move(list);
  }
  qxLoopCommands_->BMode(payload);
}

void TAppQXCockpit::SaveKeyStatus(const std::string& newKeys) {
  JsonValue payload = JsonValue::object();
  payload["inkkeys"] = newKeys.empty() ? JsonValue::object() : ParseObject(newKeys);
  qxLoopCommands_->KeyStatusChanged(payload);
  CancelWindow();
}

void TAppQXCockpit::LoadJob() {
  qxLoopCommands_->LoadJob();
}
void TAppQXCockpit::SaveJob() {
  qxLoopCommands_->Archive(FStatusDoc.name);
}
void TAppQXCockpit::LinearizeJob() {
  qxLoopCommands_->Linearize(FStatusDoc.name);
}

void TAppQXCockpit::OpenReportJob(const std::string& payload) {
  qxReportCommands_->OpenReportJob(GetText(ParseObject(payload), "name"));
}

void TAppQXCockpit::OpenReportSheet(const std::string& payload) {
  JsonValue request = ParseObject(payload);
  qxReportCommands_->OpenReportSheet(GetText(request, "name"), GetInteger(request, "sheet"));
}

void TAppQXCockpit::OpenKeyStatus() {
  if (FWindowHost) FWindowHost->SetSecondaryWindowToOpen("qxcockpit/keys");
}
void TAppQXCockpit::OpenTargets() {
  if (FWindowHost) FWindowHost->SetSecondaryWindowToOpen("qxcockpit/density");
}
void TAppQXCockpit::OpenSettings() {
  if (FWindowHost) FWindowHost->SetSecondaryWindowToOpen("qxcockpit/settings");
}
void TAppQXCockpit::CancelWindow() {
  if (FWindowHost) FWindowHost->CloseSecondaryWindow();
}

void TAppQXCockpit::OpenLoop() {
  if (FWindowHost) FWindowHost->ActivateWindowByTitle("ostrels");
}

void TAppQXCockpit::OpenOtherApp(const std::string& appObject) {
  JsonValue app = ParseObject(appObject);
  if (GetText(app, "name") == "OSK") {
    ShowOSK();
    return;
  }
  // Only a program button of the configuration, as the settings hold it: the page cannot name
  // any other program.
  const auto button = std::find_if(
      FConfigDoc.buttons.begin(), FConfigDoc.buttons.end(), [&](const TApplicationButton& b) {
        return b.exe_path == GetText(app, "exe_path") && b.name == GetText(app, "name") &&
               b.restore_title == GetText(app, "restore_title");
      });
  if (button == FConfigDoc.buttons.end() || button->exe_path.empty())
    throw std::runtime_error("not a program button of the configuration");
  const TApplicationButton program = *button;
  const std::string exeName = std::filesystem::path(program.exe_path).filename().string();
  if (!exeName.empty() && TAppHelpers::IsProcessRunning(exeName)) {
    if (FWindowHost) FWindowHost->ActivateWindowByTitle(program.restore_title);
    return;
  }
  // Only starting needs the list: bringing a running program's window forward starts nothing.
  if (StartsAsListed(program.exe_path)) StartProgram(program.exe_path);
}

bool TAppQXCockpit::StartsAsListed(const std::string& exePath) {
  const TProgramList list = ReadProgramList();
  if (list.Allows(exePath)) return true;
  ShowMessage("The program " + exePath + " is not started: only the programs listed in " +
              list.path + " may be started from the cockpit" +
              (list.error.empty() ? std::string(".") : " (" + list.error + ")."));
  return false;
}

void TAppQXCockpit::ShowOSK() {
  // The on-screen keyboard of this desktop is "onboard" (a script: its process is found by the
  // name it was started as).
  const char* keyboardTitle = "Onboard";
  const char* keyboardProcess = "onboard";
  if (FWindowHost) {
    TWindowState state = FWindowHost->WindowStateByTitle(keyboardTitle);
    if (state == TWindowState::Normal) {
      TAppHelpers::CloseProcess(keyboardProcess);
      return;
    }
    if (state == TWindowState::Minimised) {
      TAppHelpers::CloseProcess(keyboardProcess);
      // onboard keeps one instance through the session bus: a new one started while the old one
      // still holds its name asks that one to show itself and ends with an error when it goes.
      // So the new one starts once the old one has ended (a closing keyboard takes well under a
      // second; the wait is bounded).
      using namespace std::chrono_literals;
      for (auto waited = 0ms; waited < 3s && TAppHelpers::IsProcessRunning(keyboardProcess);
           waited += 50ms)
        std::this_thread::sleep_for(50ms);
    }
  } else if (TAppHelpers::IsProcessRunning(keyboardProcess)) {
    TAppHelpers::CloseProcess(keyboardProcess);
    return;
  }
  StartProgram(FindInPath(keyboardProcess));
}

void TAppQXCockpit::AddNewFolder() {
  try {
    if (!FWindowHost) throw std::runtime_error("no folder picker is available without a window");
    auto folder = FWindowHost->PickFolder();
    if (!folder) return;
    JsonValue payload = JsonValue::object();
    payload["path"] = *folder;
    DispatchToSecondary(page::kActionNewSourceFolder, payload);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error on folder pick: ") + e.what());
  }
}

void TAppQXCockpit::AddNewAppButton() {
  try {
    if (!FWindowHost) throw std::runtime_error("no file picker is available without a window");
    auto file = FWindowHost->PickFile("*.exe");
    if (!file) return;
    TApplicationButton button;
    button.name = std::filesystem::path(*file).filename().string();
    button.exe_path = *file;
    FConfigDoc.buttons.push_back(button);
    if (StartsAsListed(*file)) StartProgram(*file);
    SaveSettings(PrintJson(RecordToJson(FConfigDoc)));
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error on file pick: ") + e.what());
  }
}

void TAppQXCockpit::RunManualAliasTest(const std::string& input, const std::string& rawAliasDoc) {
  JsonValue aliases = rawAliasDoc.empty() ? JsonValue::object() : ParseObject(rawAliasDoc);
  auto conversion = NewScanConversion();
  JsonValue payload = JsonValue::object();
  payload["result"] =
      conversion->RunAliasMatch(TScanConversion::GenerateFinalAliasDoc(aliases), input);
  DispatchToSecondary(page::kActionResultFromAliasTest, payload);
}

void TAppQXCockpit::GenericTest() {
  qxLoopCommands_->LoadJob();
  qxLoopCommands_->LoadJob();
  qxLoopCommands_->TargetChanged("front");
  qxLoopCommands_->ConfigPressChanged();
  ShowMessage("done");
}

}  // namespace qx
