#pragma once
// The CDM sheet counter on the press: TParallelWorker polls the device over HTTP in its own
// thread; TCDMSheetCounter (main thread) owns that task and turns requests into messages to it;
// TSheetCounter (main thread) is what the application uses: on/off with the configuration, the
// last values, the idle decision, a callback per reading.
//
// Device protocol: GET http://<address>/counter?PW=<password> answers "x;<counter>;<production>";
// GET http://<address>/counterclear?PW=<password> resets it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "couchdb/http_connection.h"
#include "tasks/parallel_base.h"

namespace qx {

inline constexpr int kCounterMsgInterval = 1924;  // owner to task: new interval (decimal text)
inline constexpr int kCounterMsgReset = 1925;     // owner to task: reset the device
// The task's report of a reading (data "counter" and "counter_production").
inline constexpr const char* kCounterStatusRead = "done";

// currentCounter, secondCounter (production), isIdle; (-1, 0, true) after a failed reading.
using TSheetCounterCallback = std::function<void(std::int32_t, std::int32_t, bool)>;

class ISheetCounter {
 public:
  virtual ~ISheetCounter() = default;
  virtual void Initialize(bool isActive, const std::string& ipAddress, const std::string& password,
                          int interval) = 0;
  virtual void ResetCounter() = 0;
  virtual std::int64_t GetCounter() const = 0;
  virtual bool IsIdle() const = 0;
};

class ICouchDataModule {
 public:
  virtual ~ICouchDataModule() = default;
  virtual void GetData() = 0;
  virtual void ReloadData() = 0;
  virtual void SetNewParams(const std::string& paramKey, const std::string& paramValue) = 0;
};

// The polling task. Start parameters "IP", "Password" (texts) and "Interval" (ms).
class TParallelWorker final : public TParallelBase {
 public:
  TParallelWorker();
  void Start() override;

  // The two counters of an answer; raises when it has fewer than three ";"-separated fields.
  static std::pair<std::int64_t, std::int64_t> ParseCounterAnswer(const std::string& body);

 private:
  void ApplyOwnerMessages();
  std::string DeviceGet(const std::string& path);

  std::string FIP;
  std::int64_t FInterval = 1000;
  std::unique_ptr<THttpConnection> FServer;
  std::string FPassword;
};

class TCDMSheetCounter final : public ICouchDataModule {
 public:
  using TStatusCallback = std::function<void(const TTaskReport&)>;
  TCDMSheetCounter(const std::string& ipAddress, const std::string& password, int interval,
                   TStatusCallback callback, std::shared_ptr<IMainLoop> loop);
  void GetData() override {}
  // Sends the interval to the task.
  void ReloadData() override;
  // "stop", "interval" (1000 when not a number), "ip" (accepted, no effect on the running task),
  // "reset"; other keys do nothing.
  void SetNewParams(const std::string& paramKey, const std::string& paramValue) override;

 private:
  std::unique_ptr<TTaskControl> FTask;
  std::string FPassword;
  std::string FIP;
  int FInterval;
  TStatusCallback FCallback;
};

class TSheetCounter final : public ISheetCounter {
 public:
  TSheetCounter(TSheetCounterCallback callback, std::shared_ptr<IMainLoop> loop);
  ~TSheetCounter() override;
  TSheetCounter(const TSheetCounter&) = delete;
  TSheetCounter& operator=(const TSheetCounter&) = delete;

  void Initialize(bool isActive, const std::string& ipAddress, const std::string& password,
                  int interval) override;
  void ResetCounter() override;
  std::int64_t GetCounter() const override;
  bool IsIdle() const override { return FIsIdle; }
  bool IsPolling() const { return FCDMTask != nullptr; }

 private:
  void OnReading(const TTaskReport& report);

  bool FActive = false;
  int FInterval = 1000;
  std::int64_t FCounterValue = 0;
  std::int64_t FCounter2 = 0;
  std::chrono::milliseconds FIdleTime{4000};
  std::chrono::steady_clock::time_point FTimeAnyCounterChanged{};  // "long ago"
  bool FIsIdle = false;
  std::unique_ptr<ICouchDataModule> FCDMTask;
  std::string FIP;
  TSheetCounterCallback FCallback;
  std::shared_ptr<IMainLoop> loop_;
};

}  // namespace qx
