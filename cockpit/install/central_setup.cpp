/*
 * Sets up the shop's central CouchDB server for a list of press ids. SetUp first runs each check
 * that can refuse: distinct name parts, admin rights, the node list, the registry, and settings
 * files a new password would go into. Only then does it change the server: "_users", the shop
 * database, the reading account, and for each press its account, its jobs and press databases and
 * its registry document. Each step sends one line to the report callback. A new password goes into
 * a settings file written before its account is made, and that file is removed when making the
 * account fails before it exists anywhere.
 */
#include "central_setup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "archive/archive_names.h"
#include "central/central_names.h"
#include "central/central_security.h"
#include "central_accounts.h"
#include "couchdb/couchdb.h"
#include "couchdb/plain_http.h"
#include "environment_file.h"

namespace qx {

namespace {

constexpr std::string_view kPressFileHeader =
    "# A press's account on the shop's central server (qxcockpit setup-database --central):\n"
    "# append these lines to that press's ~/.config/qxcockpit/qxcockpit.env, and set its\n"
    "# \"central_url\" in \"config-cockpit\". Keep this file readable only by its owner.\n";
constexpr std::string_view kOverviewFileHeader =
    "# The shop overview's account on the central server (qxcockpit setup-database --central):\n"
    "# the settings of `qxcockpit overview`, for ~/.config/qxcockpit/qxcockpit.env of its\n"
    "# machine. Keep this file readable only by its owner.\n";

// One press as SetUp handles it: id as given, part from CentralPressPart naming its databases and
// account, entries from FindServerAdmin, and registered set by ReadRegistry when the shop database
// holds its document.
struct TPress {
  std::string id;
  std::string part;
  std::string account;
  std::string file;  // a new account's settings file
  TServerAdminEntries entries;
  bool registered = false;
};

// An empty folder means the working directory; folder "out/../keys" and name "a.env" give <working
// directory>/keys/a.env.
std::string FilePath(const std::string& folder, const std::string& name) {
  return (std::filesystem::absolute(folder.empty() ? "." : folder) / name)
      .lexically_normal()
      .string();
}

std::vector<TPress> Presses(const TCentralSetup& setup) {
  std::vector<TPress> presses;
  for (const std::string& id : setup.pressIds) {
    const std::string part = CentralPressPart(id);
    if (part.empty())
      throw std::runtime_error("the press id \"" + id +
                               "\" has no letters or digits to name its databases");
    // A repeated id is kept once; two different ids with the same part would share databases and
    // an account, so they are refused.
    const auto same = std::ranges::find(presses, part, &TPress::part);
    if (same != presses.end()) {
      if (same->id == id) continue;
      throw std::runtime_error("the press ids \"" + same->id + "\" and \"" + id +
                               "\" give the same names (" + part +
                               "): give each press its own \"press_id\"");
    }
    presses.push_back({id,
                       part,
                       CentralPressAccount(part),
                       FilePath(setup.outFolder, CentralPressFileName(part)),
                       {},
                       false});
  }
  return presses;
}

void CheckAdmin(ICouchDB& couch, const std::string& admin, const std::string& origin) {
  JsonValue session;
  try {
    session = couch.GetServerPath("_session");
  } catch (const EHttpError& e) {
    // Status 401 means the admin's credentials were refused; any other HTTP failure reports the
    // server's answer.
    if (e.Status() == 401)
      throw std::runtime_error("the admin " + admin + " is refused by the central server " +
                               origin + " (" + e.what() + "): check the name and its password");
    throw std::runtime_error("the central server " + origin + " answers " + e.what());
  } catch (const ECouchError_NotFound&) {
    throw std::runtime_error("the server at " + origin +
                             " does not answer as CouchDB does (it has no _session)");
  }
  bool isAdmin = false;
  // The user counts as admin only when userCtx.roles is an array holding "_admin"; a missing
  // userCtx or roles means not admin.
  if (const JsonValue* roles = FindMember(MemberObject(session, "userCtx"), "roles");
      roles && roles->is_array())
    for (const JsonValue& role : *roles)
      isAdmin = isAdmin || AsText(role) == "_admin";
  if (!isAdmin)
    throw std::runtime_error(admin + " is no server admin of the central server " + origin +
                             ": the setup needs one");
}

// A press id whose names another press id has in "ostrel-shop" is refused.
void ReadRegistry(ICouchDB& couch, std::vector<TPress>& presses) {
  // Without the shop database, every press keeps registered false.
  if (!couch.IsDatabaseAvailable(kCentralShopDatabase)) return;
  for (TPress& press : presses) {
    JsonValue doc;
    try {
      doc = couch.GetDocument(kCentralShopDatabase, CentralRegistryDocumentId(press.part));
    } catch (const ECouchError_NotFound&) {
      continue;
    }
    // A press found here is not registered again by RegisterPress, and the registered press_id
    // must equal this id, or two ids would share one part.
    press.registered = true;
    const std::string registered = GetText(doc, "press_id");
    if (registered != press.id)
      throw std::runtime_error("the press id \"" + press.id + "\" gives the names (" + press.part +
                               ") of the press \"" + registered + "\" registered in " +
                               kCentralShopDatabase + " already: give each press its own " +
                               "\"press_id\"");
  }
}

void RefuseExistingFile(const std::string& path) {
  if (std::filesystem::exists(path))
    throw std::runtime_error("the settings file " + path +
                             " is there already: it is never overwritten (it may hold the "
                             "password of an account made before); move it away and run again");
}

void ReportPrepared(const TSetupReport& report, const std::string& database,
                    const TCentralDatabasePrepared& done) {
  // A new database whose security was set and design installed reports "created the database X;
  // set its _security, installed _design/" plus kPublishDesignName. An existing unchanged one
  // reports "the database X is there already, with its _security and _design/" plus that name.
  std::string line =
      done.created ? "created the database " + database : "the database " + database + " is there";
  std::vector<std::string> changes;
  if (done.securityChanged) changes.emplace_back("set its _security");
  if (done.design != TDesignChange::Kept)
    changes.push_back(
        std::string(done.design == TDesignChange::Installed ? "installed" : "updated") +
        " _design/" + kPublishDesignName);
  if (changes.empty()) {
    line += " already, with its _security and _design/" + std::string(kPublishDesignName);
  } else {
    line += "; ";
    for (std::size_t i = 0; i < changes.size(); ++i)
      line += (i ? ", " : "") + changes[i];
  }
  report(line);
}

void Prepare(ICouchDB& couch, const std::string& database, const std::string& pressPart,
             const std::string& admin, const TSetupReport& report) {
  try {
    ReportPrepared(report, database, PrepareCentralDatabase(couch, database, pressPart, admin));
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error("preparing the database " + database + " failed: " + e.what());
  }
}

// Writes the new account's settings file, then `create`; the file is removed again when
// `create` raises before the account exists anywhere (`created` false).
template <typename Create>
void CreateWithFile(const std::string& path, const TEnvironmentEntries& entries,
                    std::string_view header, Create create) {
  // A false result goes to RefuseExistingFile, which raises when the file exists, so a file
  // holding an earlier password is never touched.
  if (!CreateEnvironmentFile(path, entries, header)) RefuseExistingFile(path);
  bool created = false;
  try {
    create(created);
  } catch (const std::exception& e) {
    // Before the account exists anywhere, the file's password is of no use and the file is
    // removed; afterwards it is kept and its path added to the message, since the account exists
    // with that password.
    if (!created) {
      std::filesystem::remove(path);
      throw;
    }
    throw std::runtime_error(std::string(e.what()) + "; its password is in " + path);
  }
}

void EnsureReader(ICouchDB& couch, const TCentralSetup& setup, const TSetupReport& report) {
  JsonValue user = FindUser(couch, kCentralReaderAccount);
  // An existing reader keeps its password and gets no file; only its role is added when missing.
  if (!user.is_null()) {
    if (AddUserRole(couch, std::move(user), kCentralReaderRole))
      report(std::string("gave the account ") + kCentralReaderAccount + " the role " +
             kCentralReaderRole + " (its password is kept)");
    else
      report(std::string("the account ") + kCentralReaderAccount +
             " is there already (its password is kept)");
    return;
  }
  const std::string path = FilePath(setup.outFolder, kCentralOverviewFileName);
  const std::string password = NewAccountPassword();
  CreateWithFile(path,
                 {{"QXCOCKPIT_CENTRAL_URL", setup.centralURL},
                  {"QXCOCKPIT_CENTRAL_USER", kCentralReaderAccount},
                  {"QXCOCKPIT_CENTRAL_PASSWORD", password}},
                 kOverviewFileHeader, [&](bool&) {
                   CreateUserAccount(couch, kCentralReaderAccount, password, kCentralReaderRole);
                 });
  report(std::string("created the account ") + kCentralReaderAccount + " (role " +
         kCentralReaderRole + "); its settings: " + path + " (readable only by you)");
}

void EnsurePressAccount(ICouchDB& couch, const TCentralSetup& setup,
                        const std::vector<std::string>& nodes, const TPress& press,
                        const TSetupReport& report) {
  const TServerAdminEntries& entries = press.entries;
  // There are three cases: every node has the entry, so nothing is done; some node has it, so its
  // hash is copied to the others and the existing password works there too; no node has it, so a
  // new password, file and entry on each node are made.
  if (entries.missingOn.empty()) {
    report("the account " + press.account + " is there already (its password is kept)");
    return;
  }
  if (!entries.storedHash.empty()) {
    SetServerAdmin(couch, entries.missingOn, press.account, entries.storedHash);
    std::string list;
    for (const std::string& node : entries.missingOn)
      list += (list.empty() ? "" : ", ") + node;
    report("added the account " + press.account + " to the node(s) " + list +
           " (its password is kept)");
    return;
  }
  const std::string password = NewAccountPassword();
  CreateWithFile(
      press.file,
      {{"QXCOCKPIT_CENTRAL_USER", press.account}, {"QXCOCKPIT_CENTRAL_PASSWORD", password}},
      kPressFileHeader, [&](bool& created) {
        // Nodes are set one at a time, and created turns true after the first, so a failure on a
        // later node keeps the file with the password the first node already holds.
        for (const std::string& node : nodes) {
          SetServerAdmin(couch, {node}, press.account, password);
          created = true;
        }
        // The login is tried for up to loginWait; the seconds in the message are truncated, so
        // 90500 ms shows as 90 s.
        if (!WaitForServerAdminLogin(setup.centralURL, press.account, password, setup.loginWait))
          throw std::runtime_error(
              "the account " + press.account + " was created but does not log in within " +
              std::to_string(
                  std::chrono::duration_cast<std::chrono::seconds>(setup.loginWait).count()) +
              " s: run setup-database --central again later");
      });
  report("created the account " + press.account + " (server admin); its settings: " + press.file +
         " (readable only by you)");
}

void RegisterPress(ICouchDB& couch, const TPress& press, const TSetupReport& report) {
  // A press already registered is not written again, keeping its first registration time.
  if (press.registered) {
    report("the press \"" + press.id + "\" is registered in " + kCentralShopDatabase + " already");
    return;
  }
  JsonValue doc = JsonValue::object();
  // The id comes from the part, the same id ReadRegistry looks up, so a later run finds it.
  doc["_id"] = CentralRegistryDocumentId(press.part);
  doc["type"] = "press";
  doc["press_id"] = press.id;
  doc["account"] = press.account;
  doc["registered"] = UtcText(std::chrono::system_clock::now());
  couch.SaveDocument(kCentralShopDatabase, std::move(doc));
  report("registered the press \"" + press.id + "\" as " + press.part + " in " +
         kCentralShopDatabase);
}

void SetUp(const TCentralSetup& setup, const TSetupReport& report) {
  const std::string origin = UrlOrigin(setup.centralURL);
  TCouchSettings settings;
  settings.rootURL = setup.centralURL;
  settings.user = setup.admin.user;
  settings.password = setup.admin.password;
  TCouchDBIndy couch(setup.centralURL, settings);

  // Everything that refuses comes before the first change.
  std::vector<TPress> presses = Presses(setup);
  CheckAdmin(couch, setup.admin.user, origin);
  const std::vector<std::string> nodes = CentralNodes(couch);
  ReadRegistry(couch, presses);
  // A settings file is refused only where a new password will be written: for a missing reader,
  // and for a press whose account no node holds.
  const bool readerMissing = FindUser(couch, kCentralReaderAccount).is_null();
  if (readerMissing) RefuseExistingFile(FilePath(setup.outFolder, kCentralOverviewFileName));
  for (TPress& press : presses) {
    press.entries = FindServerAdmin(couch, nodes, press.account);
    if (press.entries.storedHash.empty()) RefuseExistingFile(press.file);
  }

  if (couch.IsDatabaseAvailable("_users")) {
    report("the database _users is there already");
  } else {
    try {
      couch.CreateDatabase("_users");
    } catch (const ECouchError_ServerOff&) {
      throw;
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("creating the database _users failed: ") + e.what());
    }
    report("created the database _users");
  }
  // The shop database has no press part, given as empty text.
  Prepare(couch, kCentralShopDatabase, "", setup.admin.user, report);
  EnsureReader(couch, setup, report);
  for (const TPress& press : presses) {
    // Registering comes last for each press, so a registry document is written only after that
    // press's account and both databases were handled in the same run.
    EnsurePressAccount(couch, setup, nodes, press, report);
    Prepare(couch, CentralJobsDatabase(press.part), press.part, setup.admin.user, report);
    Prepare(couch, CentralPressDatabase(press.part), press.part, setup.admin.user, report);
    RegisterPress(couch, press, report);
  }
}

}  // namespace

std::string CentralPressFileName(const std::string& pressPart) {
  // Part "p1" gives "qxcockpit-central-press-p1.env".
  return "qxcockpit-central-press-" + pressPart + ".env";
}

void SetUpCentralServer(const TCentralSetup& setup, const TSetupReport& report) {
  try {
    // A refusal keeps its message, and a server that does not answer gets the URL's origin added;
    // all other exceptions pass unchanged.
    SetUp(setup, report);
  } catch (const ECouchError_Refused& e) {
    throw std::runtime_error(e.what());
  } catch (const ECouchError_ServerOff& e) {
    throw std::runtime_error("no database server answers at " + UrlOrigin(setup.centralURL) + ": " +
                             e.what());
  }
}

}  // namespace qx
