#pragma once
// Copies a live database's documents into its archive revision for revision: the archive holds
// the same "_rev" as the live database, so the server itself ("_revs_diff") tells what is
// missing, and copying again what is there changes nothing.

#include <cstddef>
#include <string>

#include "couchdb/couchdb.h"

namespace qx {

// The current revision of every document of `database` but its design and local documents:
// {"id": ["rev"]}. (An archive has design documents of its own, see job_archive.h.)
JsonValue CurrentRevisions(ICouchDB& couch, const std::string& database);

// Of `idRevs` ({"id": ["rev", …]}), what `archive` lacks, in the same form.
JsonValue MissingRevisions(ICouchDB& couch, const std::string& archive, const JsonValue& idRevs);

// Copies what `archive` lacks of `idRevs` from `live`, with revision history and attachments, in
// batches; the number of documents copied. A revision `live` no longer has (changed or deleted
// meanwhile) is skipped: its successor is copied when it is named.
std::size_t CopyMissing(ICouchDB& couch, const std::string& live, const std::string& archive,
                        const JsonValue& idRevs);

}  // namespace qx
