/*
 * Keeps one process-wide map from resource name to text, guarded by a single mutex. Registrations
 * insert or overwrite an entry under the lock. Lookups copy the text out under the lock and strip
 * CR, LF and TAB from the copy after releasing it.
 */
#include "text/resources.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace qx {

namespace {

std::mutex& ResourceMutex() {
  static std::mutex m;
  return m;
}

// Function-local statics are built on first call, whatever order other static initializers run in;
// std::less<> lets find take a string_view without building a std::string.
std::map<std::string, std::string, std::less<>>& Resources() {
  static std::map<std::string, std::string, std::less<>> resources;
  return resources;
}

}  // namespace

void RegisterResource(std::string_view name, std::string_view text) {
  std::lock_guard lock(ResourceMutex());
  Resources()[std::string(name)] = std::string(text);
}

std::string ResourceText(std::string_view name) {
  std::string text;
  {
    std::lock_guard lock(ResourceMutex());
    auto it = Resources().find(name);
    if (it == Resources().end())
      throw std::out_of_range("No resource named \"" + std::string(name) + "\"");
    text = it->second;
  }
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
  return text;
}

}  // namespace qx
