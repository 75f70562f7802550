#pragma once
// Folders the tasks and the command senders need, as this platform places them:
//   PROGRAMDATA   $PROGRAMDATA, else /var/lib          (the X-Rite trigger folders lie below)
//   PROGRAMFILES  $PROGRAMFILES, else /opt             (the version-8 closed-loop marker)
//   cockpit       $XDG_DATA_HOME/Varde/OstrelCockpit/  ($XDG_DATA_HOME defaults to ~/.local/share)
//   user config   $XDG_CONFIG_HOME when absolute, else ~/.config
//   companions    files the program loads or starts beside itself (see below)
// Read from the environment at every call.

#include <string>
#include <vector>

namespace qx {

std::string ProgramDataFolder();   // no trailing "/"
std::string ProgramFilesFolder();  // no trailing "/"
std::string CockpitFolder();       // with trailing "/"
std::string CockpitLogFolder();    // cockpit folder + "log", no trailing "/"
std::string UserConfigFolder();    // no trailing "/"

// Where a file shipped with the program (the desktop program, a module) is looked for, in this
// order: <prefix>/libexec/qxcockpit/<name> beside an installed <prefix>/bin/qxcockpit, then
// next to the running program (a build folder, or libexec/qxcockpit for the desktop program
// itself). From /proc/self/exe; empty when it cannot be read.
std::vector<std::string> CompanionFileCandidates(const std::string& name);

// path + "/" + local "yyyymmdd-hhnnss" + "_" + logObject + extension (extension with its point).
std::string LogFileName(const std::string& path, const std::string& logObject,
                        const std::string& extension);

}  // namespace qx
