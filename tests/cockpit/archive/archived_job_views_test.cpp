// The jobs view's list (JobsListPayload) from a scripted server: a job whose archive is not among
// the server's databases shows as "missing"; an account that may not list the databases (Apache
// CouchDB 3 keeps "_all_dbs" to admins: the shop overview's reading account) still gets the list,
// without that check, and no error.
#include <gtest/gtest.h>

#include <string>

#include "archive/archived_job_views.h"
#include "couchdb/couch_settings.h"
#include "couchdb/couchdb.h"
#include "scripted_http_peer.h"

namespace qx {
namespace {

constexpr const char* kJob = "ostrel-job-halden-20261214-061500-catalogue-1a2b";

TEST(JobsListPayload, MissingArchivesOnlyWhereTheDatabasesCanBeListed) {
  const struct {
    const char* what;
    int allDbsStatus;
    const char* allDbsBody;
    const char* state;
  } cases[] = {
      {"listed, the archive gone", 200, R"(["_users","ostrel-jobs-halden"])", "missing"},
      {"listed, the archive there", 200,
       R"(["ostrel-jobs-halden","ostrel-job-halden-20261214-061500-catalogue-1a2b"])", "running"},
      {"not an admin (401)", 401,
       R"({"error":"unauthorized","reason":"You are not a server admin."})", "running"},
      {"forbidden (403)", 403, R"({"error":"forbidden","reason":"no"})", "running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TScriptedHttpPeer peer([&](const test::TPeerRequest& request) {
      if (request.target.starts_with("/_all_dbs"))
        return test::TPeerReply{c.allDbsStatus, c.allDbsBody, {}};
      if (request.target.starts_with("/ostrel-jobs-halden/_all_docs"))
        return test::TPeerReply{200,
                                std::string(R"({"rows":[{"id":")") + kJob + R"(","doc":{"_id":")" +
                                    kJob + R"(","state":"running","name":"J16-0815"}}]})",
                                {}};
      return test::TPeerReply{404, R"({"error":"not_found"})", {}};
    });
    TCouchSettings settings{peer.RootURL(), "qxcockpit-overview", "secret", "",
                            std::chrono::seconds(5)};
    TCouchDBIndy couch(peer.RootURL(), settings);
    const JsonValue payload = JobsListPayload(couch, "ostrel-jobs-halden");
    EXPECT_EQ(GetText(payload, "error"), "");
    ASSERT_EQ(payload["jobs"].size(), 1U) << PrintJson(payload);
    EXPECT_EQ(GetText(payload["jobs"][0], "state"), c.state);
  }
}

}  // namespace
}  // namespace qx
