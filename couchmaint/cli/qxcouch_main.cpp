// qxcouch EXPORT ARG...: calls one export of libqxcouch for installer scripts. Prints the result
// text (or true/false); exit status 0 on success, 1 on a false, empty or "error_" result, 2 on
// wrong usage.
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "couchdb/couch_settings.h"
#include "couchdb/plain_http.h"
#include "qxcouch.h"

namespace {

// One export as the command line offers it. run returns the exit status, or a negative value for
// wrong arguments, which main turns into the usage line and status 2.
struct Command {
  const char* usage;
  const char* help;
  std::function<int(const std::vector<std::string>&)> run;
};

// Prints the boolean on standard output; on false, the library's reason goes to standard error
// when it gave one.
int Report(bool ok) {
  std::cout << (ok ? "true" : "false") << "\n";
  if (!ok && *QXCouch_LastError()) std::cerr << "qxcouch: " << QXCouch_LastError() << "\n";
  return ok ? 0 : 1;
}

// Copies and releases the library's text at once, so every path through here frees it once; null
// counts as empty. An empty or "error_" result gives exit status 1.
int ReportText(char* text) {
  std::string result = text ? text : "";
  QXCouch_FreeText(text);
  std::cout << result << "\n";
  bool ok = !result.empty() && !result.starts_with("error_");
  if (!ok && *QXCouch_LastError()) std::cerr << "qxcouch: " << QXCouch_LastError() << "\n";
  return ok ? 0 : 1;
}

// Reads to end of stream, keeping every byte, newlines included.
std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Built once on first use. std::map keeps the exports sorted by name, which is the order Usage
// lists them in.
const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> commands = {
      {"SetRevsLimit",
       {"SetRevsLimit DB LIMIT", "Sets the revision limit of database DB.",
        [](const std::vector<std::string>& a) {
          if (a.size() != 2) return -1;
          // std::stoi throws on a LIMIT that is not a number; main catches that and reports wrong
          // usage with status 2.
          return Report(SetRevsLimit(a[0].c_str(), std::stoi(a[1])));
        }}},
      {"GetActivePressConnectionName",
       {"GetActivePressConnectionName",
        "Prints the name of the active press connection (\"press_connections\" \"id\" of "
        "config-halden).",
        [](const std::vector<std::string>& a) {
          if (!a.empty()) return -1;
          char* text = nullptr;
          GetActivePressConnectionName(&text);
          return ReportText(text);
        }}},
      {"UpgradePressConnections",
       {"UpgradePressConnections FILE",
        "Aligns the stored press-connection values with the field layout of the press-connection "
        "definition in FILE (JSON; - reads standard input).",
        [](const std::vector<std::string>& a) {
          if (a.size() != 1) return -1;
          std::string doc;
          // A FILE of "-" takes the JSON from standard input, so a script can pipe it in.
          if (a[0] == "-") {
            doc = ReadAll(std::cin);
          } else {
            std::ifstream in(a[0], std::ios::binary);
            if (!in) {
              std::cerr << "qxcouch: cannot read " << a[0] << "\n";
              return 1;
            }
            doc = ReadAll(in);
          }
          return Report(UpgradePressConnections(doc.c_str()));
        }}},
      {"EnableSingleNode",
       {"EnableSingleNode USER [PASSWORD]",
        "Switches the server to single-node mode with the admin USER. Without PASSWORD the "
        "password is read from the first line of standard input (keeps it out of the process "
        "list).",
        [](const std::vector<std::string>& a) {
          // One or two arguments only: USER, optionally followed by PASSWORD.
          if (a.empty() || a.size() > 2) return -1;
          std::string password;
          if (a.size() == 2)
            password = a[1];
          else
            std::getline(std::cin, password);
          return Report(EnableSingleNode(a[0].c_str(), password.c_str()));
        }}},
      {"BringCouchFileTo5984",
       {"BringCouchFileTo5984 FILE COUCH_DATA_PATH [--force]",
        "Brings the database file FILE of an older server into the current one; prints ok, skip "
        "or error_...",
        [](const std::vector<std::string>& a) {
          // Exactly two positional arguments, plus a third only when it is "--force"; for example,
          // FILE PATH -f gives -1.
          if (a.size() < 2 || a.size() > 3 || (a.size() == 3 && a[2] != "--force")) return -1;
          char* text = nullptr;
          BringCouchFileTo5984(&text, a[0].c_str(), a[1].c_str(), a.size() == 3);
          return ReportText(text);
        }}},
      {"AddOrReplaceDocuments",
       {"AddOrReplaceDocuments --db DB --dir DIR [--overwrite] [--merge] FILE...",
        "Imports the documents of the JSON files (relative to DIR) into DB: new documents "
        "always; existing ones replaced with --overwrite, completed with their missing members "
        "with --merge, else left alone.",
        [](const std::vector<std::string>& a) {
          std::string db, dir;
          bool overwrite = false, merge = false;
          std::vector<const char*> files;
          // Options may come in any order among the files. A --db or --dir given as the last
          // argument has no value and falls to the "--" branch, which is wrong usage.
          for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == "--db" && i + 1 < a.size())
              db = a[++i];
            else if (a[i] == "--dir" && i + 1 < a.size())
              dir = a[++i];
            else if (a[i] == "--overwrite")
              overwrite = true;
            else if (a[i] == "--merge")
              merge = true;
            else if (a[i].starts_with("--"))
              return -1;
            else
              files.push_back(a[i].c_str());
          }
          // DIR may stay empty; DB and at least one FILE are required.
          if (db.empty() || files.empty()) return -1;
          char* text = nullptr;
          AddOrReplaceDocuments(&text, files.data(), static_cast<int>(files.size()), db.c_str(),
                                dir.c_str(), overwrite, merge);
          return ReportText(text);
        }}},
      {"GetSpotByName",
       {"GetSpotByName NAME",
        "Prints the spot document NAME from ostrel-spots as JSON (exit 1 when there is none).",
        [](const std::vector<std::string>& a) {
          if (a.size() != 1) return -1;
          // GetSpotByName returns a text owned by the library thread, so strdup makes a heap copy
          // for ReportText, which releases its argument through QXCouch_FreeText (std::free).
          return ReportText(strdup(GetSpotByName(a[0].c_str())));
        }}},
  };
  return commands;
}

// Lists only each export's usage line; the per-export help text is shown by EXPORT --help.
void Usage(std::ostream& out) {
  out << "usage: qxcouch EXPORT ARG...   (qxcouch EXPORT --help for one export)\n"
         "       qxcouch --help | --version\n\nexports:\n";
  for (const auto& [name, command] : Commands())
    out << "  " << command.usage << "\n";
  out << "\nThe server comes from QXCOCKPIT_COUCHDB_URL, _USER and _PASSWORD.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // With no export, usage goes to standard error with status 2; an explicit --help or -h prints it
  // to standard output with status 0.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::cout << "qxcouch " << QXCOUCH_VERSION << "\n";
    return 0;
  }
  // Export names are matched exactly, case included.
  auto it = Commands().find(argv[1]);
  if (it == Commands().end()) {
    std::cerr << "qxcouch: unknown export \"" << argv[1] << "\"\n";
    Usage(std::cerr);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  // Only a lone --help or -h asks for the export's help; with other arguments it is passed on to
  // the export.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << "usage: qxcouch " << it->second.usage << "\n" << it->second.help << "\n";
    return 0;
  }
  // Prints whatever PlainHttpWarning returns for the server URL taken from the environment; an
  // empty text prints nothing, and the export runs either way.
  const std::string warning = qx::PlainHttpWarning(qx::CouchSettingsFromEnvironment().rootURL);
  if (!warning.empty()) std::cerr << "qxcouch: " << warning << "\n";
  int code = -1;
  // Exceptions raised while parsing arguments, such as std::stoi's, end up as wrong usage instead
  // of ending the process.
  try {
    code = it->second.run(args);
  } catch (const std::exception& e) {
    std::cerr << "qxcouch: " << e.what() << "\n";
    code = -1;
  }
  // Only negative codes mean wrong usage; 0 and 1 from the reporters pass through unchanged.
  if (code < 0) {
    std::cerr << "usage: qxcouch " << it->second.usage << "\n";
    return 2;
  }
  return code;
}
