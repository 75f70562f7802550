#pragma once
// The names of this press's databases on the shop's central server and of the replication
// documents that fill them. Each carries the press id as the archive's names do (NameSlug: lower
// case letters, digits and "-"), so that every press can publish to one server:
//
//   ostrel-live-<press>    the live job ("ostrel-cockpit-scans")
//   ostrel-jobs-<press>    the jobs index ("ostrel-jobs"; its ids are archive names)
//   ostrel-press-<press>   "press-halden" and "config-cockpit" of "ostrel-central"
//   <archive>              each job archive under its own name (ostrel-job-<press>-…)
//   ostrel-shop            the registry of presses: one document "press-<press>" each
//
// and of the accounts there: "qxcockpit-press-<press>" publishes the press (a server admin),
// "qxcockpit-overview" (role "qxcockpit-reader") reads for the shop overview.

#include <string>
#include <string_view>

namespace qx {

// The press id as the names hold it; empty when nothing of it is left.
std::string CentralPressPart(std::string_view pressId);

std::string CentralLiveDatabase(std::string_view pressId);
std::string CentralJobsDatabase(std::string_view pressId);
std::string CentralPressDatabase(std::string_view pressId);

inline constexpr const char* kCentralShopDatabase = "ostrel-shop";
inline constexpr const char* kCentralPressAccountPrefix = "qxcockpit-press-";
inline constexpr const char* kCentralRegistryPrefix = "press-";
inline constexpr const char* kCentralReaderAccount = "qxcockpit-overview";
inline constexpr const char* kCentralReaderRole = "qxcockpit-reader";

// "qxcockpit-press-<press>": the account that publishes the press.
std::string CentralPressAccount(std::string_view pressId);
// "press-<press>": the press's document in "ostrel-shop".
std::string CentralRegistryDocumentId(std::string_view pressId);

// "qxcockpit-<press>-": every replication document of this press begins so; `what` is "live",
// "jobs", "press" or "archive-<archive>".
std::string ReplicationDocumentId(std::string_view pressId, std::string_view what);

}  // namespace qx
