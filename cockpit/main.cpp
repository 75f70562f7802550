// qxcockpit: the press-side colour-control workstation. Built twice: qxcockpit (every mode; with
// a display it hands over to the desktop program) and qxcockpit-desktop (QX_DESKTOP_PROGRAM: the
// same modes, and the window).
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "headless_program.h"
#include "overview_program.h"
#include "program_setup.h"
#ifdef QX_DESKTOP_PROGRAM
#include "desktop_program.h"
#else
#include "desktop_launch.h"
#endif
#include "archive/jobs_command.h"
#include "import/convert_command.h"
#include "install/environment_file.h"
#include "install/install_commands.h"
#include "report/export_command.h"
#include "report/report_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  qx::TCommandLine line;
  try {
    line = qx::ParseCommandLine(args);
  } catch (const qx::ECommandLineError& e) {
    std::cerr << "qxcockpit: " << e.what() << "\n\n" << qx::UsageText();
    return 1;
  }
  switch (line.mode) {
    case qx::TProgramMode::Help:
      std::cout << qx::UsageText();
      return 0;
    case qx::TProgramMode::Version:
      std::cout << "qxcockpit " << QX_VERSION << "\n";
      return 0;
    case qx::TProgramMode::Convert:
      return qx::RunConvertCommand(
          {line.file, line.aliasesFile, line.pressFile, line.scanType, line.pretty}, std::cout,
          std::cerr);
    default:
      break;
  }
  // The settings file (the environment wins over it) for every mode that meets the database.
  try {
    qx::ApplyEnvironmentFile(qx::EnvironmentFilePath());
  } catch (const std::exception& e) {
    std::cerr << "qxcockpit: " << e.what() << "\n";
    return qx::kExitStartFailed;
  }
  switch (line.mode) {
    case qx::TProgramMode::SetupDatabase:
      if (line.central)
        return qx::RunSetupCentralCommand(line.adminUser, line.pressIds, line.outFolder, std::cin,
                                          std::cout, std::cerr);
      return qx::RunSetupDatabaseCommand(line.adminUser, std::cin, std::cout, std::cerr);
    case qx::TProgramMode::Autostart:
      return qx::RunAutostartCommand(line.autostartAction, std::cout, std::cerr);
    case qx::TProgramMode::Jobs: {
      auto couch = qx::NewCouchDB();
      return qx::RunJobsCommand(*couch, {line.jobsAction, line.jobId, line.json}, std::cout,
                                std::cerr);
    }
    case qx::TProgramMode::Report: {
      auto couch = qx::NewCouchDB();
      // The words of the PDF: the operator's language files, else those the page brings.
      const std::vector<std::string> languages = {qx::DocumentsFolder() + "/Varde/lang",
                                                  qx::InstalledPageFolder() + "/lang"};
      return qx::RunReportCommand(*couch, {line.jobId, line.pdfFile, line.json, languages},
                                  std::cout, std::cerr);
    }
    case qx::TProgramMode::Export: {
      auto couch = qx::NewCouchDB();
      return qx::RunExportCommand(*couch, {line.exportId, line.outFolder}, std::cout, std::cerr);
    }
    case qx::TProgramMode::Desktop:
#ifdef QX_DESKTOP_PROGRAM
      if (qx::OpenDesktopDisplay()) return qx::RunDesktopCockpit();
#else
      // Returns only when the desktop program could not start (the reason is on stderr).
      if (const char* display = std::getenv("DISPLAY"); display && *display)
        qx::ExecDesktopProgram(argv);
#endif
      // Without a display the cockpit runs headless and says so.
      std::cerr << "qxcockpit: no display; running headless "
                   "(qxcockpit --headless): open the page address below in a browser\n";
      return qx::RunHeadlessCockpit(line.port);
    case qx::TProgramMode::Headless:
      return qx::RunHeadlessCockpit(line.port);
    case qx::TProgramMode::Overview:
      return qx::RunOverview(line.port, line.open);
    default:
      break;
  }
  return 1;
}
