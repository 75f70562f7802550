#pragma once
// Stateless helper operations of the application (class operations of helpers::TApp, distinct
// from the application base class qx::TApp): log files, folder listings, sizes for display,
// processes, services, command output. Safe on any thread unless said otherwise.

#include <cstdint>
#include <string>

namespace qx::helpers {

class TApp {
 public:
  // path + "/" + local "yyyymmdd-hhnnss" + "_" + logObject + extension (with its point).
  static std::string LogFileName(const std::string& path, const std::string& logObject,
                                 const std::string& extension);
  // Deletes the files (not folders) matching the mask ("folder/pattern", shell wildcards) whose
  // age in whole days (today's midnight minus the file time, truncated) is at least
  // olderThanDays; at most maxDeleted files when that is non-zero. A file that cannot be deleted
  // raises "PurgFiles() Failed on file" + CRLF + folder + name + CRLF CRLF + reason when
  // failOnError, and is skipped otherwise.
  static void ClearLogs(const std::string& fileMask, int olderThanDays, bool failOnError,
                        int maxDeleted);
  // Executable name compared without regard to case.
  static bool IsProcessRunning(const std::string& processName);
  // Terminates (SIGTERM) the first process (not this one) with exactly this executable name that
  // may be signalled from here; true when one was found.
  static bool CloseProcess(const std::string& processName, bool doRefreshTaskbar = false);
  // systemctl start / stop of a unit; true when it is running / stopped afterwards. The machine
  // must be empty (only the local machine is served).
  static bool ServiceStart(const std::string& sMachine, const std::string& sService);
  static bool ServiceStop(const std::string& sMachine, const std::string& sService);
  // The database server's service ($QXCOCKPIT_COUCHDB_SERVICE, default "couchdb").
  static bool StartCouchDB();
  // GET of url with the database account (couch_settings.h) and the given time-out in
  // milliseconds: true on any answer, false on any failure.
  static bool IsURLAvailable(const std::string& url, int timeout);
  // major.minor.release, + "." + build only when the build is non-zero.
  static std::string GetAppVersion();
  static std::string GetProgramFilesPath();
  // Total byte size of all files below dir, recursively.
  static std::int64_t GetDirSize(const std::string& dir, bool subdir = true);
  // "512 bytes", "1.50 KB", "15.3 MB", "120 GB" (thousands separated by ",", decimals by ".").
  static std::string BytesToDisplay(std::int64_t bytes);
  // JSON array text of TSearchRecDB for the files of path whose name contains "job_", in
  // directory order, as long as the running size total stays below upToFileSize (0: all).
  static std::string GetOldestFilesInFolder(const std::string& path, std::int64_t upToFileSize);
  // Runs a command line through the shell in folder work with standard output and error on one
  // pipe; the collected output.
  static std::string GetDosOutput(const std::string& commandLine, const std::string& work);
  // Slash, backslash, colon, asterisk, question mark, double quote, less-than, greater-than,
  // vertical bar and space become "_".
  static std::string EncodeValidFileName(const std::string& source);
  // First IPv4 address of the host name, or "No IP Address".
  static std::string LocalIP();
  // Byte size, or -1 when the file cannot be read.
  static std::int64_t FileSize(const std::string& fileName);
  // Scales the picture at path to newHeight pixels, keeping the aspect ratio, and saves it as
  // PNG; false on any error (ScalePngToHeight of host/png_scaling.h).
  static bool ResizePNGImage(const std::string& path, int newHeight,
                             const std::string& destinationPath);
  // Deletes everything below the folder, then the folder unless skipFolderDelete.
  static void DeleteDir(const std::string& dirName, bool skipFolderDelete);
};

}  // namespace qx::helpers

namespace qx {
using TAppHelpers = helpers::TApp;
}  // namespace qx
