// The operator page's measurement and trend views: opening them in the secondary window and
// the job's trend read from the scans database.
#include <array>
#include <stdexcept>

#include "app/app_qxcockpit.h"
#include "database/design_doc.h"
#include "page/page_protocol.h"

namespace qx {

namespace {
// The routes OpenView opens; anything else is refused.
constexpr std::array<const char*, 4> kViewRoutes = {"qxcockpit/trend",
                                                    "qxcockpit/measurement/front",
                                                    "qxcockpit/measurement/back", "qxcockpit/jobs"};
}  // namespace

void TAppQXCockpit::OpenView(const std::string& route) {
  for (const char* known : kViewRoutes) {
    if (route == known) {
      if (FWindowHost) FWindowHost->SetSecondaryWindowToOpen(route);
      return;
    }
  }
  throw std::invalid_argument("unknown view \"" + route + "\"");
}

// The "trend" view's rows (key [side, sheet], value {n, ts, inks}). A scans database without the
// view gets the job design document (the start and every job reset write it too). No scans
// database yet: no rows.
void TAppQXCockpit::LoadTrend() {
  JsonValue payload = JsonValue::object();
  try {
    JsonValue rows = JsonValue::array();
    if (FCouch->IsDatabaseAvailable(kScansDatabase)) {
      try {
        rows = FCouch->GetView(kScansDatabase, "job", "trend");
      } catch (const ECouchError_NotFound&) {
        UpdateDesignDoc(*FCouch, kScansDatabase, RecordToJson(JobDesignDoc()));
        rows = FCouch->GetView(kScansDatabase, "job", "trend");
      }
    }
    payload["rows"] = std::move(rows);
  } catch (const std::exception& e) {
    FBrowser->ConsoleLog(std::string("Error loading trend: ") + e.what());
    payload["rows"] = JsonValue::array();
    payload["error"] = e.what();
  }
  FBrowser->CommitState(page::kCommitLoadTrend, payload);
  CommitToSecondary(page::kCommitLoadTrend, payload);
}

// Asks the server to bring the trend view's index up to date in the background, one new sheet
// at a time, so that opening the trend late in a long job does not wait for the whole index
// (CouchDB builds a view's index on its first query). Failures here cost nothing but that.
void TAppQXCockpit::KeepTrendCurrent() {
  // A second after the last of a burst of measurements (a backlog stores many a second), or at
  // the latest half a minute after the first: one request brings the index up to date for all
  // of them, and the server indexes them while no scan waits for it.
  if (!trendRefresh_) {
    trendRefresh_ = FLoop->NewTimer(std::chrono::seconds(1), [this] {
      trendRefresh_->Stop();
      trendStale_.reset();
      try {
        FCouch->RefreshStaleView(kScansDatabase, "job", "trend");
      } catch (const std::exception&) {
      }
    });
  }
  const auto now = std::chrono::steady_clock::now();
  if (!trendStale_) trendStale_ = now;
  if (now - *trendStale_ < std::chrono::seconds(30) || !trendRefresh_->Enabled())
    trendRefresh_->Start();
}

}  // namespace qx
