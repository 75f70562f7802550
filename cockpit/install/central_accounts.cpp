/*
 * Reads and writes the central CouchDB server's account records through ICouchDB: the node list,
 * each node's server-admin entry for a user, and user documents in "_users". CentralNodes gives
 * the node list that FindServerAdmin and SetServerAdmin go over, and FindUser's document is what
 * AddUserRole changes and saves back. Failed writes that carried a password are raised again as
 * std::runtime_error with a message from WithoutBody.
 */
#include "central_accounts.h"

#include <cctype>
#include <stdexcept>

namespace qx {

namespace {

// A node's name as the path holds it, unencoded ("couchdb@10.0.0.5": pouchdb-server matches its
// one node's "@" literally); refused unless it is letters, digits and ".-_@".
bool IsNodeName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' &&
        c != '@')
      return false;
  return true;
}

std::string AdminPath(const std::string& node, const std::string& user) {
  // Only the user is encoded: node "n1" and user "qxcockpit-press-a" give
  // "_node/n1/_config/admins/qxcockpit-press-a".
  return "_node/" + node + "/_config/admins/" + TCouchDBIndy::EncodePathSegment(user);
}

std::string UserId(const std::string& name) {
  return "org.couchdb.user:" + name;
}

// The message of a failed write that carried a password: a conflict's message holds the
// request's body.
std::string WithoutBody(const std::exception& e) {
  if (dynamic_cast<const ECouchError_Conflict*>(&e)) return "conflict";
  return e.what();
}

}  // namespace

std::vector<std::string> CentralNodes(ICouchDB& couch) {
  JsonValue membership;
  try {
    // A server that answers _membership with not found or bad request is taken as one node,
    // "_local"; other errors pass unchanged.
    membership = couch.GetServerPath("_membership");
  } catch (const ECouchError_NotFound&) {
    return {"_local"};
  } catch (const ECouchError_BadRequest&) {
    return {"_local"};
  }
  std::vector<std::string> nodes;
  if (const JsonValue* list = FindMember(membership, "cluster_nodes"); list && list->is_array())
    for (const JsonValue& node : *list) {
      const std::string name = AsText(node);
      // One unusable name refuses the whole list, since the names go unencoded into admin paths.
      if (!IsNodeName(name))
        throw std::runtime_error("the central server's _membership names a node \"" + name +
                                 "\" that is no node name (letters, digits and .-_@)");
      nodes.push_back(name);
    }
  // A missing, non-array or empty cluster_nodes also falls back to "_local".
  if (nodes.empty()) nodes.push_back("_local");
  return nodes;
}

TServerAdminEntries FindServerAdmin(ICouchDB& couch, const std::vector<std::string>& nodes,
                                    const std::string& user) {
  TServerAdminEntries entries;
  for (const std::string& node : nodes) {
    try {
      const JsonValue hash = couch.GetServerPath(AdminPath(node, user));
      // The first node holding an entry gives the hash, and entries on later nodes are not
      // compared with it; errors other than not found pass unchanged.
      if (entries.storedHash.empty()) entries.storedHash = AsText(hash);
    } catch (const ECouchError_NotFound&) {
      entries.missingOn.push_back(node);
    }
  }
  return entries;
}

void SetServerAdmin(ICouchDB& couch, const std::vector<std::string>& nodes, const std::string& user,
                    const std::string& value) {
  // Nodes are set in order and the first failure stops the loop, with the earlier nodes already
  // set.
  for (const std::string& node : nodes) {
    try {
      couch.PutServerPath(AdminPath(node, user), JsonValue(value));
    } catch (const std::exception& e) {
      throw std::runtime_error("making " + user + " a server admin on the node " + node +
                               " failed: " + WithoutBody(e));
    }
  }
}

JsonValue FindUser(ICouchDB& couch, const std::string& name) {
  try {
    return couch.GetDocument("_users", UserId(name));
  } catch (const ECouchError_NotFound&) {
    return nullptr;
  }
}

void CreateUserAccount(ICouchDB& couch, const std::string& name, const std::string& password,
                       const std::string& role) {
  JsonValue user = JsonValue::object();
  user["name"] = name;
  user["roles"] = JsonValue::array({role});
  user["password"] = password;
  try {
    couch.CreateUser(std::move(user));
  } catch (const std::exception& e) {
    throw std::runtime_error("creating the user " + name + " failed: " + WithoutBody(e));
  }
}

bool AddUserRole(ICouchDB& couch, JsonValue user, const std::string& role) {
  JsonValue& roles = MemberArray(user, "roles");
  // A role held already returns false without writing; otherwise the whole document is saved back.
  for (const JsonValue& held : roles)
    if (AsText(held) == role) return false;
  roles.push_back(role);
  couch.SaveDocument("_users", std::move(user));
  return true;
}

}  // namespace qx
