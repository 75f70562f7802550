// Publishing this press to the shop's central server (cockpit/central/README.md): the cockpit
// only tells the publisher what is new; what fails is the operator's notice "central" (console
// and page).
#include "app/app_qxcockpit.h"
#include "couchdb/couch_settings.h"
#include "couchdb/plain_http.h"
#include "page/page_protocol.h"

namespace qx {

namespace {
constexpr const char* kCentralNotice = "central";
}  // namespace

void TAppQXCockpit::StartPublishing() {
  const TCouchSettings local = CouchSettingsFromEnvironment();
  const TCentralAccount central = CentralAccountFromEnvironment();
  TPublishAccounts accounts{local.rootURL, local.user,       local.password,
                            central.user,  central.password, PlainHttpAllowed()};
  TCentralConnect connect = [central](const std::string& url) {
    std::shared_ptr<ICouchDB> couch = NewCouchDB();
    couch->SetNewCredentials(url, central.user, central.password);
    return couch;
  };
  std::weak_ptr<TNoticeBoard> notices = notices_;
  std::shared_ptr<IMainLoop> loop = FLoop;
  publisher_ = std::make_unique<TPublisher>(
      std::move(accounts), [] { return NewCouchDB(); }, std::move(connect),
      PublishHeartbeatFromEnvironment(),
      [loop, notices](const std::string& notice) {
        loop->Post([notices, notice] {
          if (auto board = notices.lock()) board->Set({kCentralNotice, notice});
        });
      });
  UpdatePublishing();
}

void TAppQXCockpit::UpdatePublishing() {
  if (!publisher_) return;
  TPublishRequest request;
  request.centralURL = FConfigDoc.central_url;
  request.pressId = FConfigDoc.press_id;
  if (archive_) {
    // Without a press id of its own the press publishes under the one its archives carry.
    if (request.pressId.empty()) request.pressId = archive_->Settings().pressId;
    request.runningArchive = archive_->CurrentId();
  }
  const auto text = [this](const char* commit) {
    const auto found = loopStatus_.find(commit);
    return found == loopStatus_.end() ? std::string() : found->second;
  };
  request.loop = {text(page::kCommitSetStatusFront), text(page::kCommitSetStatusBack),
                  loopStatusTime_};
  publisher_->Update(request);
}

}  // namespace qx
