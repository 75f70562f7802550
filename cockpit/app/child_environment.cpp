#include "app/child_environment.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "couchdb/couch_settings.h"

namespace qx {

TChildEnvironment::TChildEnvironment() {
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(kSecretSettings.begin(), kSecretSettings.end(), name) != kSecretSettings.end())
      continue;
    entries_.emplace_back(text);
  }
  for (std::string& entry : entries_)
    pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace qx
