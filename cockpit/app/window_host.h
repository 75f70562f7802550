#pragma once
// What the cockpit asks of its window when it has one. The desktop host implements it; a
// headless cockpit has none (the application then reports that no picker is available and skips
// everything that needs a window). All calls on the main thread.

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace qx {

// A display attached to the desktop with its current resolution.
struct TAvailableDisplay {
  std::string name;
  int width = 0;
  int height = 0;
};

enum class TWindowState { Missing, Normal, Minimised };

class IWindowHost {
 public:
  virtual ~IWindowHost() = default;

  // A modal message box; returns when the operator closed it.
  virtual void ShowMessage(const std::string& text) = 0;

  // The secondary window's page (nothing when no secondary window is open).
  virtual void CommitToSecondary(const std::string& commitName, const JsonValue& payload) = 0;
  virtual void DispatchToSecondary(const std::string& actionName, JsonValue& payload) = 0;
  // Opens the secondary window on a page route shortly after the call returns.
  virtual void SetSecondaryWindowToOpen(const std::string& route) = 0;
  // Closes the secondary window shortly after the call returns.
  virtual void CloseSecondaryWindow() = 0;

  // Re-applies the docked or floating layout of the configuration (JSON of "config-cockpit").
  virtual void ApplyLayout(const JsonValue& config) = 0;
  // The main window's position (for the floating position kept in the configuration).
  virtual int WindowLeft() const = 0;
  virtual int WindowTop() const = 0;

  // Pickers: the chosen path, or nothing when the operator cancelled. Errors raise.
  virtual std::optional<std::string> PickFolder() = 0;
  // mask such as "*.exe".
  virtual std::optional<std::string> PickFile(const std::string& mask) = 0;
  // Save dialog asking before overwriting.
  virtual std::optional<std::string> PickSaveFile(const std::string& defaultExtension,
                                                  const std::string& mask) = 0;

  // Top-level windows: visible titles in z-order, the state of a window by title, bringing one
  // to the top and the foreground (false when there is none).
  virtual std::vector<std::string> WindowTitles() = 0;
  virtual TWindowState WindowStateByTitle(const std::string& title) = 0;
  virtual bool ActivateWindowByTitle(const std::string& title) = 0;
  // Shows a file selected in the file manager.
  virtual void ShowInFileManager(const std::string& path) = 0;

  virtual std::vector<TAvailableDisplay> Displays() = 0;
};

}  // namespace qx
