/*
 * Checks that ResourceText returns a stored resource flattened to one line and throws
 * std::out_of_range for an unknown name.
 */
#include "text/resources.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qx {
namespace {

TEST(ResourceText, RemovesLineBreaksAndTabs) {
  EXPECT_EQ(ResourceText("test-resource"), "function(doc) {if (doc.type) emit(doc._id, null);}");
  EXPECT_THROW(ResourceText("no-such-resource"), std::out_of_range);
}

}  // namespace
}  // namespace qx
