#include "app/scan_report.h"

#include "tasks/scan_fetch.h"

namespace qx {

TScanReport ReadScanReport(const JsonValue& report) {
  TScanReport read;
  read.document = report;
  if (report.is_null() || (report.is_object() && report.empty())) return read;
  read.namesError = HasMember(report, "error");
  read.error = GetText(report, "error");
  if (!read.error.empty())
    read.kind = TScanReport::TKind::Error;
  else if (GetBool(report, "Targets"))
    read.kind = TScanReport::TKind::Targets;
  else if (GetText(report, "_id") == kScanStatusDetected)
    read.kind = TScanReport::TKind::StartDetected;
  else if (GetText(report, "type") == "measurement")
    read.kind = TScanReport::TKind::Measurement;
  else
    read.kind = TScanReport::TKind::Other;
  if (read.kind == TScanReport::TKind::Measurement)
    read.measurement = RecordFromJson<TMeasurementDoc>(report);
  return read;
}

}  // namespace qx
