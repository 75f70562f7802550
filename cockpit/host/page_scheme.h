#pragma once
// The desktop page's own URI scheme: "qxcockpit://page/<file>" answers the files of one folder
// (the page's) and nothing else, so the page's policy can allow scripts from 'self' alone and
// the web view needs no access to file: URLs. A path that leaves the folder (dot segments, a
// link pointing out of it) or names no regular file is answered "not found".
//
// GTK main thread.

#include <filesystem>
#include <optional>
#include <string>

namespace qx {

inline constexpr const char* kPageScheme = "qxcockpit";

// Registers the scheme with the web views' context (once) and makes `folder` the one it serves;
// returns the page address, "qxcockpit://page/index.html".
std::string ServePageFolder(const std::filesystem::path& folder);

// The file under `folder` that `path` (the URI's path, percent-escapes undone) names, when it is
// a regular file inside the folder.
std::optional<std::filesystem::path> PageFile(const std::filesystem::path& folder,
                                              const std::string& path);
// The media type the page's files are answered with (by extension; module scripts need a
// JavaScript type).
const char* PageMediaType(const std::filesystem::path& file);

}  // namespace qx
