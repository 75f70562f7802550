/*
 * Turns the argument list into a TCommandLine. The first argument is tested as a subcommand word
 * that sets the mode. Each later argument is read by the rules of that mode. --headless and --port
 * are reached only in modes no branch above them takes. Cross-field rules are checked after the
 * loop, and every error is an ECommandLineError with a message for the user. UsageText is the
 * matching help text, written by hand, so an option added to the parser must be added there too.
 */
#include "command_line.h"

#include <charconv>

namespace qx {

namespace {

// Moves i onto the option's value and returns it, so the caller's loop steps past the value.
// Throws when the option is the last argument. The value is not checked, so "--aliases --pretty"
// takes "--pretty" as the file name.
std::string_view NextValue(std::span<const std::string_view> args, std::size_t& i) {
  if (i + 1 >= args.size())
    throw ECommandLineError("option " + std::string(args[i]) + " needs a value");
  return args[++i];
}

// A fresh record holding only the mode, so help and version drop everything parsed before them.
TCommandLine OnlyMode(TProgramMode mode) {
  TCommandLine line;
  line.mode = mode;
  return line;
}

}  // namespace

// A subcommand counts only in first place; "convert" anywhere else is an ordinary argument of the
// current mode. With no subcommand the mode keeps the record's default, and i stays 0.
TCommandLine ParseCommandLine(std::span<const std::string_view> args) {
  TCommandLine line;
  std::size_t i = 0;
  if (!args.empty() && args[0] == "convert") {
    line.mode = TProgramMode::Convert;
    i = 1;
  } else if (!args.empty() && args[0] == "setup-database") {
    line.mode = TProgramMode::SetupDatabase;
    i = 1;
  } else if (!args.empty() && args[0] == "autostart") {
    line.mode = TProgramMode::Autostart;
    i = 1;
  } else if (!args.empty() && args[0] == "jobs") {
    line.mode = TProgramMode::Jobs;
    i = 1;
  } else if (!args.empty() && args[0] == "report") {
    line.mode = TProgramMode::Report;
    i = 1;
  } else if (!args.empty() && args[0] == "export") {
    line.mode = TProgramMode::Export;
    i = 1;
  } else if (!args.empty() && args[0] == "overview") {
    line.mode = TProgramMode::Overview;
    i = 1;
  }
  // Arguments are read left to right and options may come in any order, so rules that join several
  // fields wait until after the loop.
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Tested before any mode branch, so --help and --version work in every mode, even after other
    // arguments. They are not seen when NextValue has already taken them as an option's value.
    if (arg == "--help" || arg == "-h") return OnlyMode(TProgramMode::Help);
    if (arg == "--version") return OnlyMode(TProgramMode::Version);
    if (line.mode == TProgramMode::SetupDatabase) {
      if (arg == "--admin") {
        line.adminUser = NextValue(args, i);
      } else if (arg == "--central") {
        line.central = true;
      } else if (arg == "--press") {
        line.pressIds.emplace_back(NextValue(args, i));
      } else if (arg == "--out" && line.outFolder.empty()) {
        line.outFolder = NextValue(args, i);
        if (line.outFolder.empty()) throw ECommandLineError("--out needs a folder");
      } else {
        throw ECommandLineError("unknown argument " + std::string(arg));
      }
    } else if (line.mode == TProgramMode::Autostart) {
      // Exactly one action word; a second word throws even when it is valid, as "on off" does.
      if ((arg != "on" && arg != "off" && arg != "status") || !line.autostartAction.empty())
        throw ECommandLineError("autostart takes on, off or status, not " + std::string(arg));
      line.autostartAction = arg;
    } else if (line.mode == TProgramMode::Jobs) {
      // --json is refused once remove has been read, so "jobs remove ID --json" fails. Before or
      // after list or show it just sets the flag.
      if (arg == "--json" && line.jobsAction != "remove") {
        line.json = true;
      } else if (line.jobsAction.empty() && (arg == "list" || arg == "show" || arg == "remove")) {
        line.jobsAction = arg;
      } else if ((line.jobsAction == "show" || line.jobsAction == "remove") && line.jobId.empty() &&
                 !arg.starts_with("-")) {
        line.jobId = arg;
      } else {
        throw ECommandLineError("unknown argument " + std::string(arg));
      }
    } else if (line.mode == TProgramMode::Report) {
      if (arg == "--json") {
        line.json = true;
      } else if (arg == "--pdf") {
        line.pdfFile = NextValue(args, i);
      } else if (line.jobId.empty() && !arg.starts_with("-")) {
        line.jobId = arg;
      } else {
        throw ECommandLineError("unknown argument " + std::string(arg));
      }
    } else if (line.mode == TProgramMode::Export) {
      // --cgats is accepted once and its value is the job or measurement id; a second --cgats is
      // an unknown argument.
      if (arg == "--cgats" && line.exportFormat.empty()) {
        line.exportFormat = "cgats";
        line.exportId = NextValue(args, i);
      } else if (arg == "--out" && line.outFolder.empty()) {
        line.outFolder = NextValue(args, i);
        if (line.outFolder.empty()) throw ECommandLineError("--out needs a folder");
      } else {
        throw ECommandLineError("unknown argument " + std::string(arg));
      }
    } else if (line.mode == TProgramMode::Convert) {
      if (arg == "--aliases") {
        line.aliasesFile = NextValue(args, i);
      } else if (arg == "--press") {
        line.pressFile = NextValue(args, i);
      } else if (arg == "--type") {
        line.scanType = NextValue(args, i);
      } else if (arg == "--pretty") {
        line.pretty = true;
      } else if (arg.starts_with("-") || !line.file.empty()) {
        throw ECommandLineError("unknown argument " + std::string(arg));
      } else {
        line.file = arg;
      }
    } else if (line.mode == TProgramMode::Overview && arg == "--open") {
      line.open = true;
    } else if (arg == "--headless" && line.mode != TProgramMode::Overview) {
      line.mode = TProgramMode::Headless;
    } else if (arg == "--port") {
      const std::string_view value = NextValue(args, i);
      // The whole value must be a decimal integer from 0 to 65535. "8080x" leaves text unread and
      // fails, "+80" is not read by from_chars, and "-1" is read but out of range.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), line.port);
      if (ec != std::errc() || end != value.data() + value.size() || line.port < 0 ||
          line.port > 65535)
        throw ECommandLineError("--port needs a port number, not " + std::string(value));
    } else {
      throw ECommandLineError("unknown argument " + std::string(arg));
    }
  }
  // Without --central, --press and --out are refused, even though the loop accepted them.
  if (line.mode == TProgramMode::SetupDatabase && !line.central &&
      (!line.pressIds.empty() || !line.outFolder.empty()))
    throw ECommandLineError("setup-database takes --press and --out only with --central");
  // With --central the admin user is required; "setup-database --central --press 3" fails here.
  if (line.mode == TProgramMode::SetupDatabase && line.central && line.adminUser.empty())
    throw ECommandLineError(
        "setup-database --central needs --admin USER, a server admin of the central server");
  if (line.mode == TProgramMode::Convert && line.file.empty())
    throw ECommandLineError("convert needs the scan file to convert");
  if (line.mode == TProgramMode::Autostart && line.autostartAction.empty())
    throw ECommandLineError("autostart takes on, off or status");
  if (line.mode == TProgramMode::Jobs && line.jobsAction.empty())
    throw ECommandLineError("jobs takes list, show ID or remove ID");
  // Only list works without an id; "jobs show" alone fails here, after the action check above.
  if (line.mode == TProgramMode::Jobs && line.jobsAction != "list" && line.jobId.empty())
    throw ECommandLineError("jobs " + line.jobsAction + " needs the job's id (see jobs list)");
  if (line.mode == TProgramMode::Report && line.jobId.empty())
    throw ECommandLineError("report needs a job's id (see jobs list) or current");
  // The format is set only by --cgats, so an empty format means --cgats never came.
  if (line.mode == TProgramMode::Export && line.exportFormat.empty())
    throw ECommandLineError("export takes --cgats JOB|MEASUREMENT");
  return line;
}

// Fixed text. The exit codes it lists are set by the callers that run each mode, not by
// ParseCommandLine.
std::string UsageText() {
  return "Usage:\n"
         "  qxcockpit                 the cockpit in its desktop window\n"
         "  qxcockpit --headless [--port N]\n"
         "                            the cockpit without a window, serving its page\n"
         "  qxcockpit convert FILE [--aliases JSON_FILE] [--press JSON_FILE] [--type TYPE] "
         "[--pretty]\n"
         "                            convert a scan file as the folder watcher would and print\n"
         "                            the resulting document as JSON; TYPE is one of SVF, TVF,\n"
         "                            TDF, \"XRite XML\", \"Bodoni XML\", \"ExPresso XML\"\n"
         "                            (default: detected; a .tdf file is TDF)\n"
         "  qxcockpit setup-database [--admin USER]\n"
         "                            ready the database server: the settings file\n"
         "                            ~/.config/qxcockpit/qxcockpit.env (mode 0600), the account,\n"
         "                            the databases and the commands design document; only what\n"
         "                            is missing (the admin's password: QXCOCKPIT_COUCHDB_ADMIN_\n"
         "                            PASSWORD, else the first line of standard input)\n"
         "  qxcockpit setup-database --central --admin USER [--press ID]... [--out DIR]\n"
         "                            ready the shop's central server (QXCOCKPIT_CENTRAL_URL) for\n"
         "                            the shop overview: its registry, the overview's reading\n"
         "                            account and per press ID its account and databases; only\n"
         "                            what is missing. A new account's password goes only into\n"
         "                            its settings file in DIR (default: the current folder):\n"
         "                            qxcockpit-central-overview.env, qxcockpit-central-press-\n"
         "                            <press>.env (mode 0600, never overwritten)\n"
         "  qxcockpit autostart on|off|status\n"
         "                            the desktop bar's start at login\n"
         "  qxcockpit jobs list [--json]\n"
         "  qxcockpit jobs show ID [--json]\n"
         "  qxcockpit jobs remove ID\n"
         "                            the archived jobs (\"ostrel-jobs\"): list them newest "
         "first,\n"
         "                            show one, or remove one's archive (not the running job's)\n"
         "  qxcockpit report JOB [--pdf FILE] [--json]\n"
         "                            a job's colour report (JOB: an id of jobs list, or current\n"
         "                            for the job on press): a summary, the PDF written to FILE,\n"
         "                            or every figure as JSON on standard output\n"
         "  qxcockpit export --cgats JOB|MEASUREMENT [--out DIR]\n"
         "                            CGATS.17 files of measurements into DIR (default: the\n"
         "                            current folder): MEASUREMENT is measurement_12 of the job\n"
         "                            on press or JOB/measurement_12, JOB alone (an id of jobs\n"
         "                            list, or current) one file per measurement; the files are\n"
         "                            named <job>-measurement_12-front.txt\n"
         "  qxcockpit overview [--port N] [--open]\n"
         "                            the shop overview: one tile per press publishing to the\n"
         "                            central server (QXCOCKPIT_CENTRAL_URL, read with the "
         "account\n"
         "                            QXCOCKPIT_CENTRAL_USER / QXCOCKPIT_CENTRAL_PASSWORD), "
         "served\n"
         "                            as a page like the headless cockpit's; --open opens it in\n"
         "                            the desktop's browser\n"
         "  qxcockpit --help | --version\n"
         "\n"
         "Without a display, plain qxcockpit runs headless. Headless, the cockpit prints its page\n"
         "address (http://127.0.0.1:<port>/ui/index.html?token=...) and writes it to\n"
         "$XDG_RUNTIME_DIR/qxcockpit/page-address; it runs until closed, SIGINT or SIGTERM.\n"
         "The database settings come from the environment, else from the settings file.\n"
         "It exits 0 when closed, 2 when another cockpit is running, 3 when it cannot start\n"
         "(database server unreachable, port taken, folders).\n"
         "\n"
         "overview prints its page address (Overview page: ...) and writes it to\n"
         "$XDG_RUNTIME_DIR/qxcockpit/overview-address; it runs until SIGINT or SIGTERM, and exits\n"
         "3 when it cannot start (no central URL, the server not answering, the account refused).\n"
         "\n"
         "setup-database and autostart exit 0 when done, 3 when a step fails.\n"
         "jobs exits 0 when done, 2 when the job is not there (or is the running one), 3 when\n"
         "the database server fails.\n"
         "report exits 0 when done, 2 when the job is not there, 3 when the database server or\n"
         "the PDF fails.\n"
         "export exits 0 when done, 1 for an id that names no job or measurement, 2 when the\n"
         "job or measurement is not there, 3 when the database server fails, 4 when DIR cannot\n"
         "be written.\n"
         "convert exits 0 on success, 2 when the conversion fails (the error goes to stderr),\n"
         "3 when the file is no scan file it knows (it prints {}), 1 for wrong arguments.\n";
}

}  // namespace qx
