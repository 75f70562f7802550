#pragma once
// A window for the tests: records what the cockpit asks of it and answers pickers as told.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window_host.h"

namespace qx::test {

class TFakeWindowHost : public IWindowHost {
 public:
  std::vector<std::string> boxes;
  std::vector<std::string> secondary;  // "name payload" of commits and dispatches
  std::vector<std::string> routes;
  std::vector<std::string> shownFiles;
  int closeSecondary = 0;
  std::optional<std::string> pickAnswer;
  // Runs inside a message box, as a nested loop of a modal box would run other work.
  std::function<void(const std::string&)> duringBox;

  void ShowMessage(const std::string& text) override {
    boxes.push_back(text);
    if (duringBox) duringBox(text);
  }
  void CommitToSecondary(const std::string& name, const JsonValue& payload) override {
    secondary.push_back(name + " " + PrintJson(payload));
  }
  void DispatchToSecondary(const std::string& name, JsonValue& payload) override {
    secondary.push_back(name + " " + PrintJson(payload));
  }
  void SetSecondaryWindowToOpen(const std::string& route) override { routes.push_back(route); }
  void CloseSecondaryWindow() override { ++closeSecondary; }
  void ApplyLayout(const JsonValue&) override {}
  int WindowLeft() const override { return 321; }
  int WindowTop() const override { return 123; }
  std::optional<std::string> PickFolder() override { return pickAnswer; }
  std::optional<std::string> PickFile(const std::string&) override { return pickAnswer; }
  std::optional<std::string> PickSaveFile(const std::string&, const std::string&) override {
    return pickAnswer;
  }
  std::vector<std::string> WindowTitles() override { return {"ostrels", "", "Editor"}; }
  TWindowState WindowStateByTitle(const std::string&) override { return TWindowState::Missing; }
  bool ActivateWindowByTitle(const std::string&) override { return false; }
  void ShowInFileManager(const std::string& path) override { shownFiles.push_back(path); }
  std::vector<TAvailableDisplay> Displays() override { return {{"DP-1", 1920, 1080}}; }
};

}  // namespace qx::test
