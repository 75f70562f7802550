#pragma once
// The command line of qxcockpit: which mode to run and its options. Parsing only; main.cpp runs
// the mode.
//
//   qxcockpit                      desktop window (when a display is there)
//   qxcockpit --headless [--port N]
//   qxcockpit convert FILE [--aliases JSON_FILE] [--press JSON_FILE] [--type TYPE] [--pretty]
//   qxcockpit setup-database [--admin USER]
//   qxcockpit setup-database --central --admin USER [--press ID]... [--out DIR]
//   qxcockpit autostart on|off|status
//   qxcockpit jobs list [--json] | jobs show ID [--json] | jobs remove ID
//   qxcockpit report JOB [--pdf FILE] [--json]
//   qxcockpit export --cgats JOB|MEASUREMENT [--out DIR]
//   qxcockpit overview [--port N] [--open]
//   qxcockpit --help | --version

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class ECommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TProgramMode {
  Desktop,
  Headless,
  Convert,
  SetupDatabase,
  Autostart,
  Jobs,
  Report,
  Export,
  Overview,
  Help,
  Version
};

struct TCommandLine {
  TProgramMode mode = TProgramMode::Desktop;
  int port = 0;       // headless, overview: 0 picks a free port
  bool open = false;  // overview --open
  // convert
  std::string file;
  std::string aliasesFile;
  std::string pressFile;
  std::string scanType;  // empty: detected (".tdf" gives "TDF")
  bool pretty = false;
  std::string adminUser;              // setup-database
  bool central = false;               // setup-database --central
  std::vector<std::string> pressIds;  // setup-database --central --press
  std::string autostartAction;        // autostart: on, off or status
  std::string jobsAction;             // jobs: list, show or remove
  std::string jobId;                  // jobs show / remove, report
  bool json = false;                  // jobs list / show, report
  std::string pdfFile;                // report --pdf
  std::string exportFormat;           // export: "cgats"
  std::string exportId;               // export: a job or a measurement (report/cgats_files.h)
  std::string outFolder;              // export --out, setup-database --central --out; empty: the
                                      // current folder
};

// args without the program name. Raises ECommandLineError naming the argument that is wrong.
TCommandLine ParseCommandLine(std::span<const std::string_view> args);
std::string UsageText();

}  // namespace qx
