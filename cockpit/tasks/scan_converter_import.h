#pragma once
// The folder watcher's scan conversion taken from the measurement import (cockpit/import):
// DetectScanType and ConvertScanText, with the aliases and press documents read through the
// task's own database client.

#include <memory>

#include "tasks/scan_fetch.h"

namespace qx {

std::unique_ptr<IScanConverter> NewImportScanConverter();

}  // namespace qx
