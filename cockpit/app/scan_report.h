#pragma once
// What the folder watcher hands over for one scan file after conversion, as a typed value: its
// kind, the error text, and for a measurement the measurement document's record. The report as
// converted stays with it (it is logged, and targets are read from it).

#include <string>

#include "import/measurement.h"
#include "json/json.h"

namespace qx {

struct TScanReport {
  enum class TKind {
    None,           // null or an empty object: nothing to do
    Error,          // the conversion failed ("error")
    Targets,        // new targets from the instrument ("Targets": true)
    StartDetected,  // the instrument began a scan ("_id" kScanStatusDetected)
    Measurement,    // a measurement document ("type" "measurement")
    Other,          // anything else: logged only
  };
  TKind kind = TKind::None;
  JsonValue document;           // as converted
  std::string error;            // Error: the conversion's message
  bool namesError = false;      // the report has an "error" member, even an empty one
  TMeasurementDoc measurement;  // Measurement: the document, keeping what it was read from
};

// The report's kind is decided in this order: none, error, targets, scan detected, measurement.
TScanReport ReadScanReport(const JsonValue& report);

}  // namespace qx
