#include "qxcouch_api.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "text/text_files.h"

namespace qx::couchmaint {

namespace {

using namespace std::chrono_literals;

constexpr const char* kCentral = "ostrel-central";

std::unique_ptr<TCouchDBIndy> ServerClient(const TCouchSettings& settings) {
  return std::make_unique<TCouchDBIndy>(settings.rootURL, settings, TCouchBuild::Maintenance);
}

std::string WithDelimiter(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Copies a file; the copy fails when the target exists.
void CopyFileRefusingExisting(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (std::filesystem::exists(to, ec))
    throw std::runtime_error("Cannot copy " + from + " to " + to + ": the target file exists");
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec))
    throw std::runtime_error("Cannot copy " + from + " to " + to + ": " + ec.message());
}

// A file as UTF-8 text; bytes that are not UTF-8 are read as Windows-1252.
std::string ReadDocumentFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::error_code(errno, std::generic_category()).message());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = std::move(bytes).str();
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return IsValidUtf8(text) ? text : Windows1252ToUtf8(text);
}

const JsonValue& ElementAt(const JsonValue& array, std::size_t index, const char* what) {
  if (!array.is_array() || index >= array.size())
    throw std::invalid_argument(std::string(what) + " has no element " + std::to_string(index));
  return array[index];
}

}  // namespace

std::string RootWithAccount(const std::string& root, const TCouchSettings& settings) {
  auto scheme = root.find("://");
  if (scheme == std::string::npos || root.find('@') != std::string::npos) return root;
  std::string out = root;
  out.insert(scheme + 3, TCouchDBIndy::EncodeURIComponent(settings.user) + ":" +
                             TCouchDBIndy::EncodeURIComponent(settings.password) + "@");
  return out;
}

std::string NodeLocalURL(const TCouchSettings& settings) {
  if (const char* url = std::getenv("QXCOCKPIT_COUCHDB_NODE_LOCAL_URL"); url && *url) {
    std::string root = url;
    if (root.back() != '/') root += '/';
    return RootWithAccount(root, settings);
  }
  // The configured root with the node-local port.
  std::string root = settings.rootURL;
  if (root.back() != '/') root += '/';
  auto hostStart = root.find("://");
  hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
  auto hostEnd = root.find('/', hostStart);
  std::string host = root.substr(hostStart, hostEnd - hostStart);
  auto colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) host.erase(colon);
  root = root.substr(0, hostStart) + host + ":5986" + root.substr(hostEnd);
  return RootWithAccount(root, settings);
}

bool TQXCouchAPI::SetRevsLimit(const std::string& dbName, int newLimit) {
  return ServerClient(CouchSettingsFromEnvironment())->SetRevsLimit(dbName, newLimit);
}

std::string TQXCouchAPI::GetActivePressConnectionName() {
  JsonValue config =
      ServerClient(CouchSettingsFromEnvironment())->GetDocument(kCentral, "config-halden");
  const JsonValue* connections = FindMember(config, "press_connections");
  return connections ? GetText(*connections, "id") : std::string();
}

bool TQXCouchAPI::EnableSingleNode(const std::string& user, const std::string& password) {
  auto client = ServerClient(CouchSettingsFromEnvironment());
  // "_cluster_setup" is read like a database (GET) and written like a new document (POST).
  JsonValue state = client->GetDatabaseInfo("_cluster_setup");
  if (GetText(state, "state") == "single_node_enabled") return true;
  JsonValue request = JsonValue::object();
  request["action"] = "enable_single_node";
  request["bind_address"] = "0.0.0.0";
  request["username"] = user;
  request["password"] = password;
  return GetBool(client->SaveDocument("_cluster_setup", request), "ok");
}

std::string TQXCouchAPI::BringCouchFileTo5984(const std::string& fileName,
                                              const std::string& couchDataPath,
                                              bool forceOverwrite) {
  const TCouchSettings settings = CouchSettingsFromEnvironment();
  const std::string name = std::filesystem::path(fileName).stem().string();
  const std::string target = WithDelimiter(couchDataPath) + name + ".couch";
  auto server = ServerClient(settings);
  const std::string nodeRoot = NodeLocalURL(settings);
  TCouchDBIndy nodeLocal(nodeRoot, settings, TCouchBuild::Maintenance);

  bool clustered = false;
  try {
    nodeLocal.GetDatabaseInfo("");  // GET of its root
    clustered = true;
  } catch (...) {
  }
  const bool exists = server->IsDocumentAvailable(name, "");

  if (clustered) {
    if (forceOverwrite) {
      try {
        nodeLocal.DeleteDatabase(name);
      } catch (...) {
      }
      try {
        server->DeleteDatabase(name);
      } catch (...) {
      }
      CopyFileRefusingExisting(fileName, target);
    } else if (exists) {
      return "skip";
    }
    const std::string source = nodeRoot + name;
    const std::string destination = RootWithAccount(server->RootURL(), settings) + name;
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (nodeLocal.Replicate(source, destination, false)) return "ok";
      std::this_thread::sleep_for(777ms);
    }
    throw std::runtime_error("Replication for " + name + " did not complete successfully");
  }

  if (forceOverwrite) {
    try {
      server->DeleteDatabase(name);
    } catch (...) {
    }
  } else if (exists) {
    return "skip";
  }
  CopyFileRefusingExisting(fileName, target);
  return "ok";
}

std::string TQXCouchAPI::AddOrReplaceDocuments(const std::vector<std::string>& fileNames,
                                               const std::string& dbName,
                                               const std::string& tempPath, bool fullOverwrite,
                                               bool mergeNewFields) {
  auto client = ServerClient(CouchSettingsFromEnvironment());
  if (!client->IsDocumentAvailable(dbName, "")) client->CreateDatabase(dbName);

  // Every file is read and parsed before anything is written.
  std::map<std::string, JsonValue> documents;
  JsonValue ids = JsonValue::array();
  for (const auto& fileName : fileNames) {
    try {
      JsonValue content = ParseJson(ReadDocumentFile(WithDelimiter(tempPath) + fileName));
      if (!content.is_object() && !content.is_array())
        throw std::invalid_argument("neither a document nor a list of documents");
      JsonValue list = content.is_object() ? JsonValue::array({content}) : content;
      for (auto& doc : list) {
        if (!doc.is_object()) throw std::invalid_argument("a list element is not a document");
        RemoveMember(doc, "_rev");
        std::string id = GetText(doc, "_id");
        // A later document with the same id replaces the earlier one.
        if (documents.find(id) == documents.end()) ids.push_back(id);
        documents[id] = doc;
      }
    } catch (const std::exception& e) {
      throw std::runtime_error("Error reading file: " + fileName + ": " + e.what());
    }
  }

  JsonValue rows;
  try {
    TQuery query;
    if (mergeNewFields) query.AddQueryParam("include_docs", "true");
    query.AddQueryParam("deleted", "true");
    JsonValue keys = JsonValue::object();
    keys["keys"] = ids;
    rows = client->PostAllDocs(dbName, keys, query);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Error reading existing revisions: ") + e.what());
  }

  JsonValue toSave = JsonValue::array();
  for (const auto& row : rows) {
    auto it = documents.find(GetText(row, "key"));
    if (it == documents.end()) continue;
    JsonValue& doc = it->second;
    const JsonValue* stored = FindMember(row, "doc");
    const JsonValue* value = FindMember(row, "value");
    const bool deleted = value && GetBool(*value, "deleted");
    if (HasMember(row, "error")) {
      toSave.push_back(doc);
    } else if (fullOverwrite) {
      doc["_rev"] = value ? GetText(*value, "rev") : std::string();
      toSave.push_back(doc);
    } else if (mergeNewFields) {
      if (deleted || !stored || !stored->is_object()) {
        // A deleted document has nothing to merge into: the new one takes its place.
        doc["_rev"] = value ? GetText(*value, "rev") : std::string();
        toSave.push_back(doc);
        continue;
      }
      JsonValue merged = *stored;
      for (const auto& [member, content] : doc.items())
        if (!HasMember(merged, member)) merged[member] = content;
      toSave.push_back(merged);
    }
  }
  client->SaveBulk(dbName, toSave);
  return "ok";
}

std::string TQXCouchAPI::GetSpotByName(const std::string& spotName) {
  auto client = ServerClient(CouchSettingsFromEnvironment());
  JsonValue rows;
  try {
    rows = client->GetView("ostrel-spots", "config", "inktargets_by_name",
                           {{"include_docs", "true"}, {"key", PrintJson(JsonValue(spotName))}});
  } catch (const ECouchError_Refused&) {
    throw;  // what to change, not "no such spot"
  } catch (...) {
    return {};
  }
  if (!rows.is_array() || rows.empty()) return {};
  const JsonValue* doc = FindMember(rows[0], "doc");
  return doc && !doc->is_null() ? PrintJson(*doc) : std::string();
}

std::vector<TInsertion> TQXCouchAPI::FindInsertions(const JsonValue& storedFields,
                                                    const JsonValue& newFields,
                                                    const JsonValue& newDefaults) {
  std::vector<TInsertion> insertions;
  if (!newFields.is_array()) throw std::invalid_argument("the new \"fields\" is not an array");
  for (std::size_t f = 0; f < newFields.size(); ++f) {
    if (!newFields[f].is_array()) continue;
    for (std::size_t s = 0; s < newFields[f].size(); ++s) {
      const JsonValue& N = newFields[f][s];
      static const JsonValue kNone = JsonValue::array();
      const JsonValue* E = &kNone;
      if (storedFields.is_array() && f < storedFields.size() && storedFields[f].is_array() &&
          s < storedFields[f].size() && storedFields[f][s].is_array())
        E = &storedFields[f][s];
      if (!N.is_array() || E->size() >= N.size()) continue;
      // Walk the new list; a field the stored list has next is kept, every other one is new
      // and takes its own default value at its own position.
      std::size_t e = 0;
      for (std::size_t c = 0; c < N.size(); ++c) {
        if (e < E->size() && (*E)[e] == N[c]) {
          ++e;
          continue;
        }
        const JsonValue& defaults =
            ElementAt(ElementAt(ElementAt(newDefaults, f, "\"fields_default_values\""), s,
                                "\"fields_default_values\" row"),
                      c, "\"fields_default_values\" list");
        insertions.push_back(
            {static_cast<int>(f), static_cast<int>(s), static_cast<int>(c), defaults});
      }
      if (e != E->size())
        throw std::invalid_argument("the stored fields at [" + std::to_string(f) + "][" +
                                    std::to_string(s) + "] are not part of the new layout");
    }
  }
  return insertions;
}

void TQXCouchAPI::ApplyInsertions(JsonValue& values, const std::vector<TInsertion>& insertions) {
  // Insertions of one row come in rising order of their position in the new layout, so each
  // goes straight to its final index.
  for (const auto& insertion : insertions) {
    auto where =
        "[" + std::to_string(insertion.first) + "][" + std::to_string(insertion.second) + "]";
    if (!values.is_array() || static_cast<std::size_t>(insertion.first) >= values.size() ||
        !values[insertion.first].is_array() ||
        static_cast<std::size_t>(insertion.second) >= values[insertion.first].size() ||
        !values[insertion.first][insertion.second].is_array())
      throw std::invalid_argument("the connection values have no row " + where);
    JsonValue& row = values[insertion.first][insertion.second];
    auto index = std::min<std::size_t>(static_cast<std::size_t>(insertion.third), row.size());
    row.insert(row.begin() + static_cast<std::ptrdiff_t>(index), insertion.insert_value);
  }
}

bool TQXCouchAPI::UpgradePressConnections(const std::string& newDoc) {
  auto client = ServerClient(CouchSettingsFromEnvironment());
  JsonValue definition = ParseJson(newDoc);
  JsonValue stored = client->GetDocument(kCentral, GetText(definition, "_id"));
  std::vector<TInsertion> insertions =
      FindInsertions(MemberArray(stored, "fields"), MemberArray(definition, "fields"),
                     MemberArray(definition, "fields_default_values"));
  if (insertions.empty()) return false;

  JsonValue config = client->GetDocument(kCentral, "config-halden");
  JsonValue& connections = MemberObject(config, "press_connections");
  JsonValue values;
  try {
    values = ParseJson(GetText(connections, "values"));
  } catch (const EJsonParseError& e) {
    throw std::invalid_argument(std::string("\"values\" of \"press_connections\": ") + e.what());
  }
  ApplyInsertions(values, insertions);
  connections["values"] = PrintJson(values);
  client->SaveDocument(kCentral, config);
  return true;
}

}  // namespace qx::couchmaint
