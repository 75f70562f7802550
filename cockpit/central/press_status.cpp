#include "central/press_status.h"

#include "text/strings.h"

namespace qx {

bool IsFailingReplication(const std::string& state) {
  return IsOneOf(state, {"crashing", "error", "failed"});
}

std::string DuplicatePressNotice(const std::string& pressId) {
  return "Press id \"" + pressId +
         "\" is published to the central server by another cockpit already: give each press its "
         "own \"press_id\" in \"config-cockpit\".";
}

}  // namespace qx
