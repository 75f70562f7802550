#include "archive/archive_names.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace qx {

namespace {
constexpr std::size_t kMaxDatabaseName = 238;
constexpr std::size_t kMaxPressPart = 40;
constexpr std::size_t kMaxJobPart = 80;

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::uint32_t Fnv1a(std::string_view text) {
  std::uint32_t hash = 2166136261U;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619U;
  }
  return hash;
}

std::tm UtcParts(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&t, &parts);
  return parts;
}
}  // namespace

bool IsValidDatabaseName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDatabaseName || !IsLower(name[0])) return false;
  for (char c : name) {
    if (!IsLower(c) && !IsDigit(c) && std::string_view("_$()+-/").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

bool IsArchiveName(std::string_view name) {
  return name.starts_with(kArchivePrefix) &&
         name.size() > std::string_view(kArchivePrefix).size() && IsValidDatabaseName(name);
}

std::string NameSlug(std::string_view text, std::size_t maxLength) {
  std::string slug;
  bool dash = false;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (IsLower(c) || IsDigit(c)) {
      if (dash && !slug.empty()) slug += '-';
      dash = false;
      slug += c;
    } else {
      dash = true;
    }
  }
  if (slug.size() > maxLength) slug.resize(maxLength);
  while (!slug.empty() && slug.back() == '-')
    slug.pop_back();
  return slug;
}

std::string ArchiveDatabaseName(std::string_view pressId, std::string_view jobName,
                                std::chrono::system_clock::time_point started, int attempt) {
  std::string press = NameSlug(pressId, kMaxPressPart);
  if (press.empty()) press = "press";
  std::string job = NameSlug(jobName, kMaxJobPart);
  if (job.empty()) job = "job";
  const std::tm t = UtcParts(started);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  char hash[8];
  std::snprintf(hash, sizeof hash, "%04x", Fnv1a(jobName) & 0xFFFFU);
  std::string name = std::string(kArchivePrefix) + press + "-" + stamp + "-" + job + "-" + hash;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name;
}

std::string UtcText(std::chrono::system_clock::time_point time) {
  const std::tm t = UtcParts(time);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace qx
