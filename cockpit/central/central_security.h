#pragma once
// A database of the shop's central server readied for publishing, the same way by
// `qxcockpit setup-database --central` (the shop's registry, each press's jobs index and press
// documents) and by a publishing cockpit before it writes the replication document of a job
// archive:
//   - created when missing (Apache CouchDB lets only server admins create databases, so the
//     press accounts are server admins);
//   - "_security": the press's account and the role "qxcockpit-reader" (the overview) among its
//     members, no admins but the server's. What else is there is kept;
//   - "_design/qxcockpit-publish", whose validate_doc_update refuses every write by an account
//     other than the press's own and the writers it lists (the admins that ran the setup):
//     {forbidden: "only the press P publishes here"}. In "ostrel-shop" (no press) a press's
//     account writes only its own document "press-P". The function's text is
//     publish_validate.js with the rule {"writers", "press", "account_prefix",
//     "registry_prefix"} put in. The document lists its writers in "qxcockpit_writers" too:
//     they are kept when it is written again, so that a publishing cockpit, which names no
//     admin, never drops the setup's admin.
// Server admins are subject to validation functions, but not for design documents, "_security"
// or deleting a database: what this holds is that no press writes another's documents by
// mistake or by its replication, not that a press account cannot do harm.

#include <string>
#include <vector>

#include "couchdb/couchdb.h"

namespace qx {

inline constexpr const char* kPublishDesignName = "qxcockpit-publish";

enum class TDesignChange { Kept, Installed, Updated };

struct TCentralDatabasePrepared {
  bool created = false;
  bool securityChanged = false;
  TDesignChange design = TDesignChange::Kept;
};

// pressPart: CentralPressPart of the press whose database it is; empty for "ostrel-shop".
// setupAdmin: the admin running the setup, added to the writers; empty adds none. Raises the
// client's exceptions (couch_errors.h).
TCentralDatabasePrepared PrepareCentralDatabase(ICouchDB& couch, const std::string& database,
                                                const std::string& pressPart,
                                                const std::string& setupAdmin);

// The validation function written for `pressPart` and `writers` (tests read it).
std::string PublishValidationFunction(const std::string& pressPart,
                                      const std::vector<std::string>& writers);

}  // namespace qx
