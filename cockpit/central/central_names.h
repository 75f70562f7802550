#pragma once
// The names of this press's databases on the shop's central server and of the replication
// documents that fill them. Each carries the press id as the archive's names do (NameSlug: lower
// case letters, digits and "-"), so that every press can publish to one server:
//
//   ostrel-live-<press>    the live job ("ostrel-cockpit-scans")
//   ostrel-jobs-<press>    the jobs index ("ostrel-jobs"; its ids are archive names)
//   ostrel-press-<press>   "press-halden" and "config-cockpit" of "ostrel-central"
//   <archive>              each job archive under its own name (ostrel-job-<press>-…)

#include <string>
#include <string_view>

namespace qx {

// The shop's registry of presses on the central server: one document "press-<press>" per press.
inline constexpr const char* kShopDatabase = "ostrel-shop";
// The press's status document (local "ostrel-central", replicated to ostrel-press-<press>).
inline constexpr const char* kPressStatusId = "qxcockpit-status";

// The press id as the names hold it; empty when nothing of it is left.
std::string CentralPressPart(std::string_view pressId);

std::string CentralLiveDatabase(std::string_view pressId);
std::string CentralJobsDatabase(std::string_view pressId);
std::string CentralPressDatabase(std::string_view pressId);
// "press-<press>": the press's document in the registry.
std::string ShopPressDocumentId(std::string_view pressId);
// The press part of a registry document's id ("press-halden" -> "halden"); empty for any other.
std::string PressPartOfShopDocument(std::string_view documentId);

// "qxcockpit-<press>-": every replication document of this press begins so; `what` is "live",
// "jobs", "press" or "archive-<archive>".
std::string ReplicationDocumentId(std::string_view pressId, std::string_view what);

}  // namespace qx
