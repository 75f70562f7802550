// Attachments and plain downloads: a file uploaded as a document's PNG attachment, an attachment
// of the prepress databases saved to a file, XML and PNG fetched from any address.
#include <fstream>
#include <regex>
#include <sstream>

#include "couchdb/couch_internal.h"
#include "couchdb/couchdb.h"
#include "couchdb/url_encoding.h"

namespace qx {

using couch_internal::Replace;

namespace {

// The whole file is read in binary mode; a file that cannot be opened raises runtime_error before
// any request is made.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// The file is truncated first. A failed open or write is detected after the write, because the
// stream's failure state sticks.
void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("Cannot write file " + path);
}

}  // namespace

std::string TCouchDBIndy::SaveAttachment(const std::string& dbName, const std::string& docId,
                                         const std::string& docRev, const std::string& filePath,
                                         const std::string& attachmentName) {
  // The policy writes the address: the cockpit build encodes each segment and adds the revision as
  // a query, while the maintenance build encodes the whole URL at once.
  std::string url = policy_.attachmentURL(rootURL_, dbName, docId, attachmentName, docRev);
  std::string bytes = ReadFileBytes(filePath);
  httpServer_.Settings().contentType = "image/png";
  THttpResponse r = httpServer_.Perform("PUT", url, bytes);
  if (r.IsError()) throw EHttpError(r.status, r.statusLine, r.body);
  // An error status raises EHttpError with the answer's body; otherwise the new revision is read
  // from the answer's "rev".
  return GetText(ParseJson(r.body), "rev");
}

bool TCouchDBIndy::SaveAttachmentFromHTTP(const std::string& url, const std::string& attachmentName,
                                          bool alreadyEncoded) {
  try {
    // The database defaults to "ostrel-prepress-2" and switches to "ostrel-prepress" only when the
    // URL names that database after the server's port.
    std::string prefix = DatabaseURLWithAccount("ostrel-prepress-2");
    std::string port;
    {
      // "5984/ostrel-prepress/" with the configured server's port.
      static const std::regex portPattern(R"(://[^/]*:(\d+)/)");
      std::smatch m;
      port = std::regex_search(rootURL_, m, portPattern) ? m[1].str() : "5984";
    }
    auto marker = url.find(port + "/ostrel-prepress/");
    // marker > 0 requires the match to lie past the URL's start, inside the address.
    if (marker != std::string::npos && marker > 0)
      prefix = DatabaseURLWithAccount("ostrel-prepress");

    std::string target;
    // URLs outside the prefix, or already encoded ones, only get spaces and "#" escaped.
    if (!url.starts_with(prefix) || alreadyEncoded) {
      target = Replace(Replace(url, " ", "%20"), "#", "%23");
    } else {
      // The part after the prefix is split at its last slash into the document id and the
      // attachment name. For example, "job 1/page#2.png" gives id "job 1" and name "page#2.png",
      // and the name becomes "page%232.png".
      std::string rest = url.substr(prefix.size());
      auto lastSlash = rest.rfind('/');
      std::string name = lastSlash == std::string::npos ? rest : rest.substr(lastSlash + 1);
      std::string id = lastSlash == std::string::npos ? std::string() : rest.substr(0, lastSlash);
      target = EncodeDocumentId(id) + "/" + name;
      target = prefix + Replace(Replace(target, "#", "%23"), " ", "%20");
    }
    httpServer_.Settings().contentType = "image/png";
    THttpResponse r = httpServer_.Perform("GET", target);
    // An error status, and any exception the try block catches, ends as false, so the caller only
    // sees whether the file was written.
    if (r.IsError()) return false;
    WriteFileBytes(attachmentName, r.body);
    return true;
  } catch (...) {
    return false;
  }
}

std::string TCouchDBIndy::GetXml(const std::string& url) {
  httpServer_.Settings().contentType = "text/xml";
  // Failures are not swallowed here: an error status raises EHttpError, and the raw body is
  // returned without JSON parsing.
  THttpResponse r = httpServer_.Perform("GET", EncodeWholeURL(url));
  if (r.IsError()) throw EHttpError(r.status, r.statusLine, r.body);
  return r.body;
}

bool TCouchDBIndy::GetPng(const std::string& url, const std::string& filePath) {
  try {
    httpServer_.Settings().contentType = "image/png";
    THttpResponse r = httpServer_.Perform("GET", EncodeWholeURL(url));
    // These are the 8 bytes of the standard PNG file signature. A successful answer that is not a
    // PNG, such as an HTML page, is not written to the file.
    static constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (r.IsError() || !r.body.starts_with(kPngSignature)) return false;
    WriteFileBytes(filePath, r.body);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qx
