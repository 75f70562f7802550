/*
 * Polls the press's sheet counter over HTTP on a worker thread and hands each reading to the main
 * thread. TParallelWorker reads its "IP", "Password" and "Interval" parameters once at Start. It
 * then repeats a cycle: apply queued owner messages (new interval, reset), sleep the interval, GET
 * /counter, then store both counters as data and report a status, or set an error.
 * TCDMSheetCounter builds and runs that task in its constructor and turns "stop", "interval" and
 * "reset" into a cancel or messages. TSheetCounter creates or drops a TCDMSheetCounter as
 * Initialize turns polling on or off, keeps the last two values and derives idleness from when
 * either last changed.
 */
#include "tasks/sheet_counter.h"

#include <algorithm>
#include <charconv>

#include "couchdb/couchdb.h"
#include "runtime/debug_output.h"

namespace qx {
namespace {

// An empty or all-blank text gives an empty result; once a non-blank character exists,
// find_last_not_of cannot return npos.
std::string TrimBlanks(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Only a whole trimmed decimal counts: " 42 " gives 42, "-3" gives -3, while "42x", "", "+5"
// (from_chars takes no plus sign) or an out-of-range value give 0.
std::int64_t Int64OrZero(const std::string& field) {
  std::string text = TrimBlanks(field);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The address comes from the configuration: host or IPv4/IPv6 literal with an optional port.
// Anything that could change the URL's path or authority (/, ?, #, @, spaces) is refused.
void CheckDeviceAddress(const std::string& address) {
  // An empty address is refused; any character outside digits, ASCII letters, '.', '-', ':', '['
  // and ']' clears ok for good.
  bool ok = !address.empty();
  for (char c : address)
    ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                c == '.' || c == '-' || c == ':' || c == '[' || c == ']');
  if (!ok) throw std::invalid_argument("Invalid sheet counter address: " + address);
}

}  // namespace

// ---- TParallelWorker ----

TParallelWorker::TParallelWorker() = default;

// Splits at every ';' and keeps empty fields. The first field and anything past the third are
// ignored: "x;12;7" gives {12, 7}, "x;;7" gives {0, 7}, and "12;7" has two fields and throws.
std::pair<std::int64_t, std::int64_t> TParallelWorker::ParseCounterAnswer(const std::string& body) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  while (true) {
    std::size_t at = body.find(';', from);
    // With no further ';' the rest of the body is the last field, so a trailing ';' adds an empty
    // field.
    fields.push_back(body.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  if (fields.size() < 3)
    throw std::runtime_error("Invalid sheet counter answer: " + std::to_string(fields.size()) +
                             " field(s), three expected");
  return {Int64OrZero(fields[1]), Int64OrZero(fields[2])};
}

std::string TParallelWorker::DeviceGet(const std::string& path) {
  // Checked before every request; the exception reaches the callers' std::exception handlers and
  // becomes the task's error like any failed reading.
  CheckDeviceAddress(FIP);
  FServer->Settings().readTimeout = std::chrono::milliseconds(2000);
  // The password goes into the query encoded, and the URL is never logged.
  THttpResponse r = FServer->Perform(
      "GET", "http://" + FIP + path + "?PW=" + TCouchDBIndy::EncodeURIComponent(FPassword));
  // An error status throws with its status line; otherwise the body is returned unparsed.
  if (r.IsError()) throw std::runtime_error("Sheet counter answered " + r.statusLine);
  return r.body;
}

// Drains every queued message before the next sleep, so several interval messages leave only the
// last valid one in effect.
void TParallelWorker::ApplyOwnerMessages() {
  while (auto message = TakeOwnerMessage()) {
    if (message->id == kCounterMsgInterval) {
      std::int64_t value = 0;
      const std::string& t = message->data;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
      // A text that is not a whole decimal leaves the interval unchanged; zero or negative values
      // are accepted here, and Start's sleep turns them into 1 ms.
      if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) FInterval = value;
    } else if (message->id == kCounterMsgReset) {
      try {
        DeviceGet("/counterclear");
      } catch (const std::exception& e) {
        // A failed reset is reported like a failed reading, and the loop goes on; the next good
        // reading clears it.
        SetError(e.what());
      }
    }
  }
}

void TParallelWorker::Start() {
  TParallelBase::Start();
  // The connection is created after the base Start and released once the loop ends.
  FServer = std::make_unique<THttpConnection>("", "");
  // A device on the press's network that speaks plain http; no database secret goes there.
  FServer->Settings().refusePlainHttpOutside = false;
  FIP = ParamText("IP");
  FPassword = ParamText("Password");
  try {
    FInterval = ParamInteger("Interval");
  } catch (const std::exception&) {
    // A missing or non-integer "Interval" falls back to 1000 ms.
    FInterval = 1000;
  }
  while (!Cancelled() && Attached()) {
    try {
      ApplyOwnerMessages();
      // When Sleep returns false the loop ends without a further reading.
      if (!Sleep(std::chrono::milliseconds(std::max<std::int64_t>(FInterval, 1)))) break;
      try {
        auto [counter, production] = ParseCounterAnswer(DeviceGet("/counter"));
        SetData("counter", counter);
        SetData("counter_production", production);
      } catch (const std::exception& e) {
        SetError(e.what());
        // Skipping ClearError and the status leaves the error standing until a later reading
        // succeeds.
        continue;
      }
      // A reading that completes after cancellation still stores its data but is not reported as a
      // status.
      if (!Cancelled()) {
        ClearError();
        SetStatus(kCounterStatusRead);
      }
    } catch (const std::exception& e) {
      // Anything thrown outside the reading itself is only logged, and polling goes on.
      DebugOutput(std::string("Sheet counter cycle failed: ") + e.what());
    }
  }
  FServer.reset();
}

// ---- TCDMSheetCounter ----

TCDMSheetCounter::TCDMSheetCounter(const std::string& ipAddress, const std::string& password,
                                   int interval, TStatusCallback callback,
                                   std::shared_ptr<IMainLoop> loop)
    : FPassword(password), FIP(ipAddress), FInterval(interval), FCallback(std::move(callback)) {
  // The parameters must be set before Run, because the worker reads them only once at Start;
  // polling therefore begins during construction.
  FTask = std::make_unique<TTaskControl>(std::make_shared<TParallelWorker>(), std::move(loop));
  FTask->SetParameter("IP", FIP);
  FTask->SetParameter("Interval", std::int64_t{FInterval});
  FTask->SetParameter("Password", FPassword);
  FTask->OnMessage([this](const TTaskReport& report) {
    if (FCallback) FCallback(report);
  });
  FTask->Run();
}

void TCDMSheetCounter::ReloadData() {
  // SetNewParams("interval") only stores the value, so this post is what changes the running
  // task's interval.
  FTask->PostToTask(kCounterMsgInterval, std::to_string(FInterval));
}

void TCDMSheetCounter::SetNewParams(const std::string& paramKey, const std::string& paramValue) {
  if (paramKey == "stop") {
    // Only signals cancellation; it does not wait for the task to end.
    FTask->CancelToken();
  } else if (paramKey == "interval") {
    int value = 0;
    auto [end, ec] =
        std::from_chars(paramValue.data(), paramValue.data() + paramValue.size(), value);
    // "500" gives 500; "", "abc" or "5s" give 1000.
    FInterval =
        ec == std::errc() && end == paramValue.data() + paramValue.size() && !paramValue.empty()
            ? value
            : 1000;
  } else if (paramKey == "reset") {
    // The worker's reset branch does not read the message text.
    FTask->PostToTask(kCounterMsgReset, "0");
  }
  // "ip": the running task keeps the address it was started with.
}

// ---- TSheetCounter ----

TSheetCounter::TSheetCounter(TSheetCounterCallback callback, std::shared_ptr<IMainLoop> loop)
    : FCallback(std::move(callback)), loop_(std::move(loop)) {}

TSheetCounter::~TSheetCounter() {
  if (FCDMTask) FCDMTask->SetNewParams("stop", "");
}

// An interval of 0 or less keeps the previous one. While staying active with a task, the new
// interval is stored and then posted by ReloadData; the IP is stored but the task keeps its
// address. Turning active with a blank address creates no task yet still marks the counter active,
// so a task appears only after Initialize turns it off and on again.
void TSheetCounter::Initialize(bool isActive, const std::string& ipAddress,
                               const std::string& password, int interval) {
  FIP = ipAddress;
  if (interval > 0) FInterval = interval;
  if (isActive && FActive && FCDMTask) {
    FCDMTask->SetNewParams("interval", std::to_string(FInterval));
    FCDMTask->SetNewParams("ip", FIP);
    FCDMTask->ReloadData();
  }
  if (isActive == FActive) return;
  if (isActive) {
    if (!TrimBlanks(ipAddress).empty())
      FCDMTask = std::make_unique<TCDMSheetCounter>(
          ipAddress, password, FInterval, [this](const TTaskReport& r) { OnReading(r); }, loop_);
  } else if (FCDMTask) {
    FCDMTask->SetNewParams("stop", "");
    FCDMTask.reset();
  }
  FActive = isActive;
}

void TSheetCounter::ResetCounter() {
  if (FActive && FCDMTask) FCDMTask->SetNewParams("reset", "");
}

// The larger of the two counters, e.g. 120 and 95 give 120.
std::int64_t TSheetCounter::GetCounter() const {
  return std::max(FCounterValue, FCounter2);
}

// An error report gives (-1, 0, true) and leaves the stored values untouched. Otherwise idle means
// no change in either counter for FIdleTime (4000 ms by default): a change 3 s before this reading
// gives false, one 5 s before gives true. Since the change time starts long ago, a first reading
// of 0 and 0 is already idle. Values are narrowed to 32 bits for the callback.
void TSheetCounter::OnReading(const TTaskReport& report) {
  if (report.error) {
    if (FCallback) FCallback(-1, 0, true);
    return;
  }
  std::int64_t counter = GetInteger(report.data, "counter");
  std::int64_t production = GetInteger(report.data, "counter_production");
  auto now = std::chrono::steady_clock::now();
  if (counter != FCounterValue || production != FCounter2) FTimeAnyCounterChanged = now;
  FCounterValue = counter;
  FCounter2 = production;
  FIsIdle = !(now - FTimeAnyCounterChanged < FIdleTime);
  DebugOutput("Querying counter value, currently at: " + std::to_string(FCounterValue) + " idle " +
              (FIsIdle ? "True" : "False"));
  if (FCallback)
    FCallback(static_cast<std::int32_t>(FCounterValue), static_cast<std::int32_t>(FCounter2),
              FIsIdle);
}

}  // namespace qx
