// The support package offered to the operator.
#include <functional>
#include <iostream>
#include <string>

#include "app/app_qxcockpit.h"
#include "app/support_package.h"

namespace qx {

void TAppQXCockpit::PackageForDebugging() {
  try {
    ShowMessage("Exporting debug information, press OK then wait.");
    const TSupportPackage package(*FCouch, Environment().cockpitFolder);
    if (!FWindowHost) {
      // One file in the cockpit folder, replaced by the next package: nothing piles up. The
      // page downloads a package through the bridge instead.
      const std::string kept = Environment().cockpitFolder + "support-package.zip";
      package.MoveTo(kept);
      ShowMessage("No save dialog is available without a window; the support package is " + kept);
      return;
    }
    auto chosen = FWindowHost->PickSaveFile("zip", "*.zip");
    if (!chosen) return;
    package.MoveTo(*chosen);
    FWindowHost->ShowInFileManager(*chosen);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error exporting system state. ") + e.what());
  }
}

void TAppQXCockpit::SupportPackageForDownload(
    std::function<void(std::string zip, std::string error)> done) {
  serialWork_.Run([this, done = std::move(done)] {
    SettleBeforePageCall();
    std::string zip;
    std::string error;
    try {
      zip = TSupportPackage(*FCouch, Environment().cockpitFolder).Bytes();
    } catch (const std::exception& e) {
      error = e.what();
      std::cerr << "Error exporting system state. " << error << std::endl;
    }
    done(std::move(zip), std::move(error));
  });
}

}  // namespace qx
