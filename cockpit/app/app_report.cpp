// The report view's calls: a job's colour report for the page.
#include "app/app_qxcockpit.h"
#include "page/page_protocol.h"
#include "report/report_command.h"

namespace qx {

void TAppQXCockpit::LoadJobReport(const std::string& id) {
  JsonValue payload = JsonValue::object();
  payload["id"] = id;
  try {
    payload["report"] = RecordToJson(MakeJobReport(*FCouch, id));
  } catch (const std::exception& e) {
    payload["error"] = e.what();
  }
  FBrowser->CommitState(page::kCommitLoadJobReport, payload);
}

}  // namespace qx
