#pragma once
// The cockpit's settings file, ~/.config/qxcockpit/qxcockpit.env ($XDG_CONFIG_HOME/qxcockpit/):
// the database settings (QXCOCKPIT_COUCHDB_URL, _USER, _PASSWORD; the central server's account
// QXCOCKPIT_CENTRAL_USER, _PASSWORD) as KEY=VALUE lines in the
// format of systemd's EnvironmentFile=, so that the user service and a program started from the
// desktop read the same file. It holds a password: it is created with mode 0600 and never
// rewritten.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

using TEnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

std::string EnvironmentFilePath();

// KEY=VALUE lines; blank lines and lines starting with # or ; are skipped; a value may be in
// double quotes (\" \\ \$ \` escapes) or single quotes. Raises std::runtime_error naming the line
// that is not of this form.
TEnvironmentEntries ParseEnvironmentText(std::string_view text);

// Sets every variable of the file that the environment does not set already (the environment
// wins). Nothing happens when there is no file; raises std::runtime_error when it cannot be read
// or parsed.
void ApplyEnvironmentFile(const std::string& path);

// The comment lines at the top of the cockpit's settings file.
inline constexpr std::string_view kSettingsFileHeader =
    "# The cockpit's database settings (qxcockpit setup-database); read by the user service\n"
    "# and by the cockpit at every start. Keep this file readable only by its owner.\n";

// Creates the file with mode 0600 (its folder 0700) holding `header` (comment lines) and
// `entries`; false when it exists already (it is left as it is). Raises std::runtime_error when
// it cannot be written.
bool CreateEnvironmentFile(const std::string& path, const TEnvironmentEntries& entries,
                           std::string_view header = kSettingsFileHeader);

}  // namespace qx
