/*
 * Serves one folder's files under the page URI scheme. ServePageFolder stores the folder in a
 * process-wide slot and, the first time it runs, registers OnPageRequest on the default web
 * context. Each request's path is percent-decoded and resolved by PageFile to a canonical regular
 * file inside the folder. That file is read whole into memory and answered with the type
 * PageMediaType picks by extension; anything else is answered not found. A later ServePageFolder
 * call only changes which folder the next requests read.
 */
#include "host/page_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace qx {
namespace fs = std::filesystem;

namespace {

// A function-local static, so the slot exists before first use; ServePageFolder writes it and
// every request reads it.
fs::path& ServedFolder() {
  static fs::path folder;
  return folder;
}

void AnswerNotFound(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a file of the page");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void OnPageRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path, or whose escapes g_uri_unescape_string rejects, gets no file and is
  // answered not found.
  char* plain = path ? g_uri_unescape_string(path, nullptr) : nullptr;
  const std::optional<fs::path> file =
      plain ? PageFile(ServedFolder(), plain) : std::optional<fs::path>();
  g_free(plain);
  if (!file) {
    AnswerNotFound(request);
    return;
  }
  std::ifstream in(*file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error part way through answers not found rather than a truncated file.
  if (in.bad()) {
    AnswerNotFound(request);
    return;
  }
  // Each local reference taken here is released once the request has been finished with the
  // response.
  GBytes* bytes = g_bytes_new(content.data(), content.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(content.size()));
  webkit_uri_scheme_response_set_content_type(response, PageMediaType(*file));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::optional<fs::path> PageFile(const fs::path& folder, const std::string& path) {
  // An embedded NUL is refused outright, because it would cut the path short in C-level file
  // calls.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // relative_path drops the root, so "/index.html" joins the folder as "index.html" instead of
  // replacing it.
  const fs::path relative = fs::path(path).relative_path();
  // Dot segments are refused before anything is resolved, so even "/a/../index.html", which stays
  // inside, is refused.
  for (const fs::path& part : relative)
    if (part == "..") return std::nullopt;
  std::error_code ec;
  // Both the folder and the file go through canonical so that they can be compared; a missing
  // folder refuses every request.
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::canonical(root / relative, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  // A link inside the folder may point out of it.
  const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  // The root must be a leading prefix of the file, element by element: root /srv/page and file
  // /srv/page/js/app.js match through root's end, while /srv/pages/x stops at "pages".
  if (rootEnd != root.end()) return std::nullopt;
  return file;
}

const char* PageMediaType(const fs::path& file) {
  static const std::map<std::string, const char*> kTypes = {
      {".html", "text/html"}, {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},   {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},  {".jpg", "image/jpeg"},        {".woff2", "font/woff2"},
      {".woff", "font/woff"}, {".ttf", "font/ttf"},          {".ico", "image/x-icon"}};
  // The lookup is case-sensitive: "logo.PNG" has no entry and falls back to
  // application/octet-stream.
  const auto found = kTypes.find(file.extension().string());
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

std::string ServePageFolder(const fs::path& folder) {
  ServedFolder() = folder;
  // The scheme is registered once per process; later calls only swap the served folder.
  static bool registered = false;
  if (!registered) {
    registered = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kPageScheme, &OnPageRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // A secure context like https, and the page's module scripts fetched in CORS mode.
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  }
  // The host part "page" plays no part in resolving a request; only the path does.
  return std::string(kPageScheme) + "://page/index.html";
}

}  // namespace qx
