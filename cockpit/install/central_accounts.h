#pragma once
// The accounts of the shop's central server (`setup-database --central`), through a client that
// holds a server admin's credentials:
//   - a press's account "qxcockpit-press-<press>" is a server admin, in the [admins] section of
//     every node's configuration: `_node/<node>/_config/admins/<name>` for each node of
//     GET /_membership "cluster_nodes", else `_node/_local/...`. Apache CouchDB keeps server
//     admins per node, and a cluster answers each request from whichever node it reaches.
//   - the reading account "qxcockpit-overview" is a user of "_users" with the role
//     "qxcockpit-reader".
// Passwords go only into the requests that set them; no message holds one.

#include <string>
#include <vector>

#include "couchdb/couchdb.h"

namespace qx {

// The nodes whose configuration holds the server admins. Raises std::runtime_error for a node
// name that cannot stand in a path as it is.
std::vector<std::string> CentralNodes(ICouchDB& couch);

// Where `user` is a server admin.
struct TServerAdminEntries {
  std::vector<std::string> missingOn;  // the nodes without the entry
  std::string storedHash;              // a node's entry ("-pbkdf2-…"); empty when none has one
};
TServerAdminEntries FindServerAdmin(ICouchDB& couch, const std::vector<std::string>& nodes,
                                    const std::string& user);

// Sets `user`'s entry on each of `nodes` to `value`: a password, which the node hashes, or a hash
// another node holds, which it takes as it is. Raises std::runtime_error naming the node.
void SetServerAdmin(ICouchDB& couch, const std::vector<std::string>& nodes, const std::string& user,
                    const std::string& value);

// The user document of `name` in "_users"; null when there is none (or no "_users").
JsonValue FindUser(ICouchDB& couch, const std::string& name);
// A new user of "_users" with `role`.
void CreateUserAccount(ICouchDB& couch, const std::string& name, const std::string& password,
                       const std::string& role);
// Gives the existing user (its document as FindUser read it) `role` as well, its password kept;
// false when it has it already.
bool AddUserRole(ICouchDB& couch, JsonValue user, const std::string& role);

}  // namespace qx
