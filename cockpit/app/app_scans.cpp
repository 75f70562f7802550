#include "app/app_qxcockpit.h"
namespace qx {
void TAppQXCockpit::StartWatching() {}
void TAppQXCockpit::HandleScanFetchCallback(const JsonValue& newScan) {
  RunSerialised([this, newScan] { HandleScanReport(newScan); });
}
void TAppQXCockpit::HandleScanReport(const JsonValue&) {}
void TAppQXCockpit::ResetJob() {}
}  // namespace qx
