// The support package offered to the operator.
#include <filesystem>

#include "app/app_qxcockpit.h"
#include "app/support_package.h"

namespace qx {

void TAppQXCockpit::PackageForDebugging() {
  namespace fs = std::filesystem;
  try {
    ShowMessage("Exporting debug information, press OK then wait.");
    const std::string package = BuildSupportPackage(*FCouch, Environment().cockpitFolder);
    if (!FWindowHost) {
      ShowMessage("No save dialog is available without a window; the support package is " +
                  package);
      return;
    }
    auto chosen = FWindowHost->PickSaveFile("zip", "*.zip");
    if (!chosen) return;
    std::error_code ec;
    fs::remove(*chosen, ec);
    fs::rename(package, *chosen, ec);
    if (ec) {
      // Another file system: copy, then remove the original.
      fs::copy_file(package, *chosen, fs::copy_options::overwrite_existing);
      fs::remove(package);
    }
    FWindowHost->ShowInFileManager(*chosen);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error exporting system state. ") + e.what());
  }
}

}  // namespace qx
