#pragma once
// The names of this press's databases on the shop's central server and of the replication
// documents that fill them. Each carries the press id as the archive's names do (NameSlug: lower
// case letters, digits and "-"), so that every press can publish to one server:
//
//   ostrel-shop            the shop's presses: "press-<press>" each (written at the setup)
//   ostrel-jobs-<press>    the jobs index ("ostrel-jobs"; its ids are archive names)
//   ostrel-press-<press>   "press-halden", "config-cockpit" and "qxcockpit-status" of
//                          "ostrel-central"
//   <archive>              each job archive under its own name (ostrel-job-<press>-…); the
//                          running job's archive is how the live job is published: the live
//                          database is dropped at each new job and its document ids repeat from
//                          job to job, so one central database for it would mix the jobs
//
// and of the accounts there: "qxcockpit-press-<press>" publishes the press (a server admin),
// "qxcockpit-overview" (role "qxcockpit-reader") reads for the shop overview.

#include <string>
#include <string_view>

namespace qx {

// The press id as the names hold it; empty when nothing of it is left.
std::string CentralPressPart(std::string_view pressId);

std::string CentralJobsDatabase(std::string_view pressId);
std::string CentralPressDatabase(std::string_view pressId);
// The press part of a registry document's id ("press-halden" -> "halden"); empty for any other.
std::string PressPartOfShopDocument(std::string_view documentId);

inline constexpr const char* kCentralShopDatabase = "ostrel-shop";
inline constexpr const char* kCentralPressAccountPrefix = "qxcockpit-press-";
inline constexpr const char* kCentralRegistryPrefix = "press-";
inline constexpr const char* kCentralReaderAccount = "qxcockpit-overview";
inline constexpr const char* kCentralReaderRole = "qxcockpit-reader";
// The press's publishing status in "ostrel-central", published with the press document.
inline constexpr const char* kPublishStatusId = "qxcockpit-status";

// "qxcockpit-press-<press>": the account that publishes the press.
std::string CentralPressAccount(std::string_view pressId);
// "press-<press>": the press's document in "ostrel-shop".
std::string CentralRegistryDocumentId(std::string_view pressId);

// "qxcockpit-<press>-": every replication document of this press begins so; `what` is "jobs",
// "press" or "archive-<archive>".
std::string ReplicationDocumentId(std::string_view pressId, std::string_view what);

}  // namespace qx
