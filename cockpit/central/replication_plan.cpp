#include "central/replication_plan.h"

#include <set>
#include <stdexcept>

#include "archive/archive_names.h"
#include "archive/jobs_index.h"
#include "central/central_names.h"
#include "central/central_url.h"
#include "couchdb/url_encoding.h"
#include "database/documents.h"

namespace qx {

namespace {

std::string DatabaseURL(std::string root, const std::string& database) {
  if (!root.ends_with('/')) root += '/';
  return root + EncodePathSegment(database);
}

JsonValue EndpointJson(const TReplicationEndpoint& endpoint) {
  JsonValue json = JsonValue::object();
  json["url"] = endpoint.url;
  if (!endpoint.user.empty()) {
    JsonValue basic = JsonValue::object();
    basic["username"] = endpoint.user;
    basic["password"] = endpoint.password;
    json["auth"]["basic"] = std::move(basic);
  }
  return json;
}

}  // namespace

const char* KindName(TReplicationKind kind) {
  switch (kind) {
    case TReplicationKind::Jobs:
      return "jobs";
    case TReplicationKind::Press:
      return "press";
    case TReplicationKind::Archive:
      return "archive";
  }
  return "jobs";
}

TReplicationPlan PlanReplications(const TPublishSettings& s) {
  TReplicationPlan plan{CentralPressPart(s.pressId), {}};
  if (s.centralURL.empty() || plan.pressId.empty()) return plan;
  CheckCentralURL(s.centralURL, s.allowPlainHttp);
  const auto add = [&](TReplicationKind kind, const std::string& what, const std::string& from,
                       const std::string& to, bool continuous) {
    TReplicationDoc doc;
    doc.id = ReplicationDocumentId(plan.pressId, what);
    doc.kind = kind;
    doc.source = {DatabaseURL(s.localURL, from), s.localUser, s.localPassword};
    doc.target = {DatabaseURL(s.centralURL, to), s.centralUser, s.centralPassword};
    doc.continuous = continuous;
    doc.targetDatabase = to;
    plan.docs.push_back(std::move(doc));
  };
  add(TReplicationKind::Jobs, "jobs", kJobsDatabase, CentralJobsDatabase(plan.pressId), true);
  add(TReplicationKind::Press, "press", kCentralDatabase, CentralPressDatabase(plan.pressId), true);
  plan.docs.back().docIds = {kPressHaldenId, kConfigCockpitId, kPublishStatusId};
  for (const std::string& archive : s.endedArchives)
    if (!IsArchiveName(archive))
      throw std::invalid_argument("not a job archive's name: \"" + archive + "\"");
  if (!s.runningArchive.empty() && !IsArchiveName(s.runningArchive))
    throw std::invalid_argument("not a job archive's name: \"" + s.runningArchive + "\"");
  if (!s.runningArchive.empty())
    add(TReplicationKind::Archive, "archive-" + s.runningArchive, s.runningArchive,
        s.runningArchive, true);
  std::set<std::string> planned{s.runningArchive};  // an archive listed twice is copied once
  for (const std::string& archive : s.endedArchives)
    if (planned.insert(archive).second)
      add(TReplicationKind::Archive, "archive-" + archive, archive, archive, false);
  return plan;
}

JsonValue ReplicationDocumentJson(const TReplicationDoc& doc, const std::string& pressId) {
  JsonValue json = JsonValue::object();
  json["_id"] = doc.id;
  json["source"] = EndpointJson(doc.source);
  json["target"] = EndpointJson(doc.target);
  json["continuous"] = doc.continuous;
  json["create_target"] = true;
  if (!doc.docIds.empty()) {
    json["doc_ids"] = JsonValue::array();
    for (const std::string& id : doc.docIds)
      json["doc_ids"].push_back(id);
  }
  JsonValue marker = JsonValue::object();
  marker["press_id"] = pressId;
  marker["kind"] = KindName(doc.kind);
  json[kReplicationMarker] = std::move(marker);
  return json;
}

}  // namespace qx
