// The pending folder's claims: how held claims (handled, waiting for their round to be saved)
// count, and what letting them go unfinished does to the entries after them.
#include "tasks/pending_scans.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qx {
namespace {
namespace fs = std::filesystem;

class PendingScansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qx-pending-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "in");
    fs::create_directories(root_ / "pending");
    pending_ = std::make_shared<TPendingScans>(root_ / "pending");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Takes `count` scans, in order.
  void Take(int count) {
    for (int i = 1; i <= count; ++i) {
      const fs::path source = root_ / "in" / ("scan" + std::to_string(i) + ".svf");
      std::ofstream(source) << "scan " << i;
      pending_->Take(source, "scan");
    }
  }

  fs::path root_;
  std::shared_ptr<TPendingScans> pending_;
};

TEST_F(PendingScansTest, AHeldClaimLetsTheNextEntryBeHandedOutAndStaysUntilDone) {
  Take(4);
  std::vector<std::shared_ptr<TPendingClaim>> claims;
  for (std::size_t i = 0; i < TPendingScans::kClaimsAhead; ++i)
    claims.push_back(pending_->ClaimOldest());
  ASSERT_TRUE(claims.back());
  EXPECT_FALSE(pending_->ClaimOldest());  // as many in hand as allowed

  claims[0]->Hold();
  EXPECT_TRUE(claims[0]->OthersInHand());
  auto next = pending_->ClaimOldest();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->OriginalName(),
            "scan" + std::to_string(TPendingScans::kClaimsAhead + 1) + ".svf");
  EXPECT_EQ(pending_->Entries().size(), 4u);  // held is not done

  claims[0]->Done();
  EXPECT_EQ(pending_->Entries().size(), 3u);
}

TEST_F(PendingScansTest, ARoundLetGoUnfinishedIsOfferedAgainInOrderAfterTheFirstWait) {
  Take(3);
  auto first = pending_->ClaimOldest();
  first->Hold();
  auto second = pending_->ClaimOldest();
  second->Hold();
  auto third = pending_->ClaimOldest();  // being converted when the round fails
  ASSERT_TRUE(third);
  EXPECT_TRUE(second->OthersInHand());

  // The round's claims end unfinished, oldest first; the later ones are superseded, so the
  // failure counts once: the oldest is offered again after 1 s, not after the longer waits of
  // failures in a row.
  first.reset();
  EXPECT_TRUE(second->Superseded());
  EXPECT_TRUE(third->Superseded());
  second.reset();
  third.reset();
  EXPECT_FALSE(pending_->ClaimOldest());
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  auto again = pending_->ClaimOldest();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->OriginalName(), "scan1.svf");
  EXPECT_TRUE(again->OfferedBefore());
}

TEST_F(PendingScansTest, ATakenScanIsTheUsersAloneWhateverModeItsWriterGaveIt) {
  const fs::path source = root_ / "in" / "shared.svf";
  std::ofstream(source) << "scan";
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  const fs::path entry = pending_->Take(source, "scan");
  EXPECT_EQ(fs::status(entry).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  auto claim = pending_->ClaimOldest();
  const fs::path aside = pending_->SetAside(*claim, "unreadable");
  EXPECT_EQ(fs::status(aside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace qx
