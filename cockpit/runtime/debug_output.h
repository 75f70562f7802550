#pragma once
// Developer traces: one line on stderr when the environment variable QXCOCKPIT_DEBUG is "1".
// Safe on any thread. Never pass secrets.

#include <functional>
#include <string>

namespace qx {

void DebugOutput(const std::string& text);
// Whether traces are on (to skip building a trace's text when they are off).
bool DebugOutputEnabled();

// The page console of the cockpit (or anything else that collects console lines). Called from
// the tasks' threads, so an implementation must accept calls from any thread.
using TConsoleLine = std::function<void(const std::string&)>;

}  // namespace qx
