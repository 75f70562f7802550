// The C exports: each body runs inside one noexcept guard that turns any failure into the
// export's failure value and keeps the reason for QXCouch_LastError.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qxcouch.h"
#include "qxcouch_api.h"

namespace {

using qx::couchmaint::TQXCouchAPI;

// Thread-local, so each calling thread sees the reason for its own last call; Guard clears it at
// the start of each guarded body.
thread_local std::string lastError;
// Holds GetSpotByName's result, so the returned pointer stays valid until this thread's next
// GetSpotByName call.
thread_local std::string spotText;

std::string Text(const char* text) {
  return text ? text : "";
}

// The copy includes the terminating NUL; a failed malloc yields null, which ends up in *result.
char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void SetResult(char** result, const std::string& text) {
  if (!result) return;
  *result = CopyText(text);
}

// Runs body and returns its value. On any exception it stores the message in lastError and returns
// failure, converted to the body's return type. Because it is noexcept, no exception crosses the C
// boundary.
template <class Body, class Failure>
auto Guard(Failure failure, Body&& body) noexcept -> decltype(body()) {
  lastError.clear();
  try {
    return body();
  } catch (const std::exception& e) {
    lastError = e.what();
  } catch (...) {
    lastError = "unknown failure";
  }
  return failure;
}

// "error_" results keep their message as the last error too.
std::string ErrorText(const std::string& text) {
  // Drops the six-character prefix, e.g. "error_disk full" leaves "disk full" as the last error,
  // while the full text is still returned.
  if (text.starts_with("error_")) lastError = text.substr(6);
  return text;
}

}  // namespace

extern "C" {

QXCOUCH_API bool SetRevsLimit(const char* dbName, int newLimit) {
  return Guard(false, [&] { return TQXCouchAPI::SetRevsLimit(Text(dbName), newLimit); });
}

QXCOUCH_API void GetActivePressConnectionName(char** result) {
  // Sets *result to null first, so the caller sees null if the copy below fails.
  if (result) *result = nullptr;
  std::string name =
      Guard(std::string(), [] { return TQXCouchAPI::GetActivePressConnectionName(); });
  // A failed first Guard leaves name empty, and that empty text is still copied out.
  Guard(0, [&] {
    SetResult(result, name);
    return 0;
  });
}

QXCOUCH_API bool UpgradePressConnections(const char* newDoc) {
  return Guard(false, [&] {
    bool upgraded = TQXCouchAPI::UpgradePressConnections(Text(newDoc));
    // The API reports this false without an exception, so a reason is set here for
    // QXCouch_LastError.
    if (!upgraded) lastError = "the stored layout has no field that the new one lacks";
    return upgraded;
  });
}

QXCOUCH_API bool EnableSingleNode(const char* user, const char* password) {
  return Guard(false, [&] { return TQXCouchAPI::EnableSingleNode(Text(user), Text(password)); });
}

QXCOUCH_API void BringCouchFileTo5984(char** result, const char* fileName,
                                      const char* couchDataPath, bool forceOverwrite) {
  if (result) *result = nullptr;
  std::string text = Guard(std::string(), [&] {
    // The inner catch turns a standard exception into an "error_" text result instead of Guard's
    // empty value; any other exception still reaches Guard and yields an empty text.
    try {
      return TQXCouchAPI::BringCouchFileTo5984(Text(fileName), Text(couchDataPath), forceOverwrite);
    } catch (const std::exception& e) {
      return ErrorText(std::string("error_") + e.what());
    }
  });
  Guard(0, [&] {
    SetResult(result, text);
    return 0;
  });
}

QXCOUCH_API void AddOrReplaceDocuments(char** result, const char* const* names, int count,
                                       const char* dbName, const char* tempPath, bool fullOverwrite,
                                       bool mergeNewFields) {
  if (result) *result = nullptr;
  std::string text = Guard(std::string(), [&] {
    try {
      std::vector<std::string> fileNames;
      // A null names array or a count of zero or less gives an empty file list.
      for (int i = 0; names && i < count; ++i)
        fileNames.push_back(Text(names[i]));
      return TQXCouchAPI::AddOrReplaceDocuments(fileNames, Text(dbName), Text(tempPath),
                                                fullOverwrite, mergeNewFields);
    } catch (const std::exception& e) {
      return ErrorText(std::string("error_") + e.what());
    }
  });
  Guard(0, [&] {
    SetResult(result, text);
    return 0;
  });
}

QXCOUCH_API const char* GetSpotByName(const char* spotName) {
  return Guard(static_cast<const char*>(""), [&] {
    try {
      spotText = TQXCouchAPI::GetSpotByName(Text(spotName));
    } catch (const std::exception& e) {
      spotText = ErrorText(std::string("error_") + e.what());
    }
    // Points into the thread-local spotText, so the caller must not free it.
    return spotText.c_str();
  });
}

// Pairs with CopyText's malloc; a null text is accepted, as std::free allows.
QXCOUCH_API void QXCouch_FreeText(char* text) {
  std::free(text);
}

QXCOUCH_API const char* QXCouch_LastError(void) {
  return lastError.c_str();
}

}  // extern "C"
