// The task base and its runner: start timing, the status rules, delivery on the main thread in
// order, owner messages, bounded termination.
#include "tasks/parallel_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "main_loop_pump.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

// A task whose work is a function of the test.
class TScriptedTask : public TParallelBase {
 public:
  explicit TScriptedTask(std::function<void(TScriptedTask&)> work) : work_(std::move(work)) {}
  void Start() override {
    TParallelBase::Start();
    ++starts;
    startedAt = std::chrono::steady_clock::now();
    work_(*this);
  }
  using TParallelBase::Cancelled;
  using TParallelBase::ClearError;
  using TParallelBase::ParamInteger;
  using TParallelBase::ParamText;
  using TParallelBase::RemoveData;
  using TParallelBase::SetData;
  using TParallelBase::SetError;
  using TParallelBase::SetStatus;
  using TParallelBase::Sleep;
  using TParallelBase::TakeOwnerMessage;

  std::atomic<int> starts{0};
  std::chrono::steady_clock::time_point startedAt;

 private:
  std::function<void(TScriptedTask&)> work_;
};

struct TRecorded {
  std::vector<JsonValue> reports;
  std::vector<std::thread::id> threads;
};

class ParallelBase : public ::testing::Test {
 protected:
  std::unique_ptr<TTaskControl> RunTask(const std::shared_ptr<TScriptedTask>& task) {
    auto control = std::make_unique<TTaskControl>(task, pump.Loop());
    control->OnMessage([this](const TTaskReport& report) {
      recorded.reports.push_back(TaskReportJson(report));
      recorded.threads.push_back(std::this_thread::get_id());
    });
    control->Run();
    return control;
  }
  TMainLoopPump pump;
  TRecorded recorded;
};

TEST_F(ParallelBase, StartsOnce300msAfterBeginAndReportsOnlyWhatItsWorkSets) {
  auto task = std::make_shared<TScriptedTask>([](TScriptedTask& t) {
    t.Sleep(700ms);  // a quiet start: nothing is reported
    t.SetStatus("working");
  });
  auto begun = std::chrono::steady_clock::now();
  auto control = RunTask(task);
  ASSERT_TRUE(pump.RunUntil([&] { return control->Finished(); }));
  pump.RunFor(50ms);

  EXPECT_EQ(task->starts, 1);
  EXPECT_GE(task->startedAt - begun, 290ms);
  ASSERT_EQ(recorded.reports.size(), 1u);
  EXPECT_EQ(PrintJson(recorded.reports[0]), R"({"status":"working","error":false})");
  EXPECT_EQ(recorded.threads[0], std::this_thread::get_id());
}

TEST_F(ParallelBase, ErrorSilencesStatusUntilClearedAndDataRidesAlongWithTheNextReport) {
  auto task = std::make_shared<TScriptedTask>([](TScriptedTask& t) {
    t.SetData("seq", JsonValue("12"));  // alone: no report
    t.SetError("Database server is stopped: refused");
    t.SetStatus("change");  // silent
    t.SetData("doc", ParseJson(R"({"id":"a"})"));
    t.ClearError();
    t.SetStatus("change");
    t.SetData("list", ParseJson("[1,2]"));
    t.SetStatus("seq");
    t.RemoveData("doc");
    t.SetStatus("seq");
  });
  auto control = RunTask(task);
  ASSERT_TRUE(pump.RunUntil([&] { return recorded.reports.size() == 4; }));
  pump.RunFor(100ms);

  ASSERT_EQ(recorded.reports.size(), 4u);
  EXPECT_EQ(PrintJson(recorded.reports[0]),
            R"({"status":"Database server is stopped: refused","error":true,"seq":"12"})");
  EXPECT_EQ(PrintJson(recorded.reports[1]),
            R"({"status":"change","error":false,"seq":"12","doc":{"id":"a"}})");
  EXPECT_EQ(PrintJson(recorded.reports[2]),
            R"({"status":"seq","error":false,"seq":"12","doc":{"id":"a"},"list":[1,2]})");
  EXPECT_EQ(PrintJson(recorded.reports[3]),
            R"({"status":"seq","error":false,"seq":"12","list":[1,2]})");
}

TEST_F(ParallelBase, ManyReportsArriveOnTheMainThreadInTheOrderSent) {
  auto task = std::make_shared<TScriptedTask>([](TScriptedTask& t) {
    for (int i = 0; i < 2000; ++i)
      t.SetStatus(std::to_string(i));
  });
  auto control = RunTask(task);
  ASSERT_TRUE(pump.RunUntil([&] { return recorded.reports.size() == 2000; }));
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(GetText(recorded.reports[i], "status"), std::to_string(i));
    ASSERT_EQ(recorded.threads[i], std::this_thread::get_id());
  }
}

TEST_F(ParallelBase, OwnerMessagesAndParametersReachTheTaskInOrder) {
  std::vector<std::string> seen;
  auto task = std::make_shared<TScriptedTask>([&](TScriptedTask& t) {
    seen.push_back(t.ParamText("IP") + "|" + std::to_string(t.ParamInteger("Interval")) + "|" +
                   t.ParamText("Missing"));
    EXPECT_THROW(t.ParamInteger("IP"), std::invalid_argument);
    while (!t.Cancelled()) {
      while (auto m = t.TakeOwnerMessage())
        seen.push_back(std::to_string(m->id) + ":" + m->data);
      t.Sleep(20ms);
    }
  });
  auto control = std::make_unique<TTaskControl>(task, pump.Loop());
  control->SetParameter("IP", std::string("10.0.0.7"));
  control->SetParameter("Interval", std::int64_t{2500});
  control->PostToTask(1924, "1500");
  control->PostToTask(1925, "0");
  control->Run();
  control->PostToTask(1924, "x");
  pump.RunFor(600ms);
  EXPECT_TRUE(control->Terminate(2000ms));
  EXPECT_EQ(seen, (std::vector<std::string>{"10.0.0.7|2500|", "1924:1500", "1925:0", "1924:x"}));
}

TEST_F(ParallelBase, TerminateWaitsBoundedAndNothingArrivesAfterIt) {
  std::atomic<bool> release{false};
  auto task = std::make_shared<TScriptedTask>([&](TScriptedTask& t) {
    // Work that does not look at its cancellation token, like a blocking request.
    while (!release)
      std::this_thread::sleep_for(5ms);
    t.SetStatus("late");
  });
  auto control = RunTask(task);
  ASSERT_TRUE(pump.RunUntil([&] { return task->starts == 1; }));
  auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(control->Terminate(100ms));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);  // bounded, not the work's time
  release = true;
  pump.RunFor(300ms);
  EXPECT_TRUE(recorded.reports.empty());
}

TEST_F(ParallelBase, CancellationWakesASleepingTaskAndShutdownDropsWaitingReports) {
  auto task = std::make_shared<TScriptedTask>([](TScriptedTask& t) {
    t.SetStatus("before");
    EXPECT_FALSE(t.Sleep(60s));
  });
  auto control = RunTask(task);
  ASSERT_TRUE(pump.RunUntil([&] { return task->starts == 1; }));
  pump.Loop()->Shutdown();
  EXPECT_TRUE(control->Terminate(5000ms));
  pump.RunFor(100ms);
  EXPECT_TRUE(recorded.reports.empty());
}

}  // namespace
}  // namespace qx::test
