/*
 * Builds the names a press uses on the shop's central server, all from one slug of its id that
 * NameSlug caps at 40 characters. The jobs and press databases, the account, the registry document
 * and the replication ids of a press therefore share the same part.
 */
#include "central/central_names.h"

#include "archive/archive_names.h"

namespace qx {

namespace {
// As the archive's names hold a press id.
constexpr std::size_t kMaxPressPart = 40;
}  // namespace

std::string CentralPressPart(std::string_view pressId) {
  return NameSlug(pressId, kMaxPressPart);
}

std::string CentralJobsDatabase(std::string_view pressId) {
  return "ostrel-jobs-" + CentralPressPart(pressId);
}

std::string CentralPressDatabase(std::string_view pressId) {
  return "ostrel-press-" + CentralPressPart(pressId);
}

std::string CentralPressAccount(std::string_view pressId) {
  return kCentralPressAccountPrefix + CentralPressPart(pressId);
}

std::string CentralRegistryDocumentId(std::string_view pressId) {
  return kCentralRegistryPrefix + CentralPressPart(pressId);
}

// The part is returned only when slugging it leaves it unchanged, so a document whose tail
// NameSlug would alter gives an empty string instead of a database name.
std::string PressPartOfShopDocument(std::string_view documentId) {
  constexpr std::string_view prefix = kCentralRegistryPrefix;
  if (!documentId.starts_with(prefix)) return {};
  const std::string_view part = documentId.substr(prefix.size());
  // Only a part as the names make it: it becomes a database name.
  return CentralPressPart(part) == part ? std::string(part) : std::string();
}

// With `what` "jobs", this gives "qxcockpit-", the slug, then "-jobs".
std::string ReplicationDocumentId(std::string_view pressId, std::string_view what) {
  return "qxcockpit-" + CentralPressPart(pressId) + "-" + std::string(what);
}

}  // namespace qx
