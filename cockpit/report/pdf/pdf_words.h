#pragma once
// The report's figures and codes as words and numbers of its language: every word from the
// language files (report_texts.h), numbers with the language's decimal separator. Text keys are
// literal t("…") calls, where the language files' check finds them.

#include <string>
#include <string_view>

#include "report/job_report.h"
#include "report/report_texts.h"

namespace qx::pdf {

// A text begun with a capital where its first letter is a lower-case ASCII one (a text kept in
// lower case for its use inside a sentence, as a column's header).
std::string Capital(std::string text);

class TWords {
 public:
  explicit TWords(const TReportTexts& texts) : texts_(texts) {}

  std::string t(std::string_view english) const { return texts_.t(english); }
  // Fixed decimals, "-0.00" shown as "0.00"; `signed` puts "+" before a positive value.
  std::string Number(double value, int decimals, bool withSign = false) const;
  std::string Lab(const TLAB& lab) const;   // "94.97 -0.96 4.12"
  std::string Percent(double share) const;  // 0..1 as a whole percent: "95 %"
  std::string Time(
      const std::string& time) const;  // "2026-12-14T03:05:09.120Z" → "2026-12-14 03:05:09"
  std::string Ink(const std::string& name) const;   // the process inks translated, spots as named
  std::string Side(const std::string& side) const;  // "Front" or "Back"
  // A figure's verdict with its symbol: "✔ Within tolerance", "! Close to the limit",
  // "✘ Out of tolerance"; "–" for none.
  std::string Verdict(const std::string& code) const;
  std::string ToleranceSource(const std::string& source) const;
  std::string Reason(const TReportReason& reason) const;
  // The job's verdict with its symbol: "✔ Conforms", "✘ Does not conform: …" (the first
  // reasons), "– Not assessed: …".
  std::string JobVerdict(const TJobReport& report, std::size_t reasonsShown) const;

 private:
  const TReportTexts& texts_;
};

}  // namespace qx::pdf
