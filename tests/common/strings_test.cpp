/*
 * Checks the list helpers: IsOneOf needs an exact, case-sensitive match, StartsWithAny needs a
 * case-sensitive prefix, and an empty prefix list matches nothing.
 */
#include "text/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

TEST(ListHelpers, MatchExactlyOrByPrefix) {
  EXPECT_TRUE(IsOneOf("svf", {"xml", "svf"}));
  EXPECT_FALSE(IsOneOf("SVF", {"xml", "svf"}));
  std::vector<std::string> prefixes{"Meas.", "Ref."};
  EXPECT_TRUE(StartsWithAny("Meas. Spectral", prefixes));
  EXPECT_FALSE(StartsWithAny("meas. Spectral", prefixes));
  EXPECT_FALSE(StartsWithAny("x", {}));
}

}  // namespace
}  // namespace qx
