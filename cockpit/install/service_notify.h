#pragma once
// The systemd notification protocol (sd_notify) without libsystemd: one datagram of
// "NAME=value" lines to the socket named by $NOTIFY_SOCKET (a path, or "@" for the abstract
// namespace). Outside a Type=notify service the variable is unset and nothing is sent.

#include <string_view>

namespace qx {

// true when the datagram was sent.
bool NotifyServiceManager(std::string_view state);

// true when the process runs under systemd with its output in the journal.
bool OutputGoesToJournal();

}  // namespace qx
