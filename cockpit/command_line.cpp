#include "command_line.h"

#include <charconv>

namespace qx {

namespace {

std::string_view NextValue(std::span<const std::string_view> args, std::size_t& i) {
  if (i + 1 >= args.size())
    throw ECommandLineError("option " + std::string(args[i]) + " needs a value");
  return args[++i];
}

TCommandLine OnlyMode(TProgramMode mode) {
  TCommandLine line;
  line.mode = mode;
  return line;
}

}  // namespace

TCommandLine ParseCommandLine(std::span<const std::string_view> args) {
  TCommandLine line;
  std::size_t i = 0;
  if (!args.empty() && args[0] == "convert") {
    line.mode = TProgramMode::Convert;
    i = 1;
  }
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") return OnlyMode(TProgramMode::Help);
    if (arg == "--version") return OnlyMode(TProgramMode::Version);
    if (line.mode == TProgramMode::Convert) {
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
    } else if (arg == "--headless") {
      line.mode = TProgramMode::Headless;
    } else if (arg == "--port") {
      const std::string_view value = NextValue(args, i);
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), line.port);
      if (ec != std::errc() || end != value.data() + value.size() || line.port < 0 ||
          line.port > 65535)
        throw ECommandLineError("--port needs a port number, not " + std::string(value));
    } else {
      throw ECommandLineError("unknown argument " + std::string(arg));
    }
  }
  if (line.mode == TProgramMode::Convert && line.file.empty())
    throw ECommandLineError("convert needs the scan file to convert");
  return line;
}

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
         "  qxcockpit --help | --version\n"
         "\n"
         "The cockpit (desktop or headless) prints its page address\n"
         "(http://127.0.0.1:<port>/ui/index.html?token=...) and runs until closed, SIGINT or\n"
         "SIGTERM. The desktop window is not built yet: plain qxcockpit runs headless.\n"
         "It exits 0 when closed, 2 when another cockpit is running, 3 when it cannot start\n"
         "(database server unreachable, port taken, folders).\n"
         "\n"
         "convert exits 0 on success, 2 when the conversion fails (the error goes to stderr),\n"
         "3 when the file is no scan file it knows (it prints {}), 1 for wrong arguments.\n";
}

}  // namespace qx
