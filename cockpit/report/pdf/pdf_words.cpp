#include "pdf_words.h"

#include <charconv>
#include <cmath>

#include "text/strings.h"

namespace qx::pdf {

std::string TWords::Number(double value, int decimals, bool withSign) const {
  if (!std::isfinite(value)) return "–";
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
  char text[64];
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, end.ptr);
  if (const auto point = out.find('.'); point != std::string::npos)
    out[point] = texts_.decimal_separator;
  return withSign && value > 0 ? "+" + out : out;
}

std::string Capital(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string TWords::Lab(const TLAB& lab) const {
  return Number(lab.L, 2) + " " + Number(lab.a, 2) + " " + Number(lab.b, 2);
}

std::string TWords::Percent(double share) const {
  return Number(share * 100, 0) + " %";
}

std::string TWords::Time(const std::string& time) const {
  std::string shown = time.substr(0, 19);
  if (shown.size() > 10 && shown[10] == 'T') shown[10] = ' ';
  return shown;
}

std::string TWords::Ink(const std::string& name) const {
  const std::string lower = LowerAscii(name);
  if (lower == "black") return t("Black");
  if (lower == "cyan") return t("Cyan");
  if (lower == "magenta") return t("Magenta");
  if (lower == "yellow") return t("Yellow");
  return name;
}

std::string TWords::Side(const std::string& side) const {
  return side == "back" ? t("Back") : t("Front");
}

std::string TWords::Verdict(const std::string& code) const {
  if (code == "within") return "✔ " + t("Within tolerance");
  if (code == "close") return "! " + t("Close to the limit");
  if (code == "out") return "✘ " + t("Out of tolerance");
  return "–";
}

std::string TWords::ToleranceSource(const std::string& source) const {
  if (source == "job-config") return t("the job's own settings");
  if (source == "config-cockpit") return t("the cockpit's settings");
  return source;
}

std::string TWords::Reason(const TReportReason& r) const {
  const std::string side = r.side.empty() ? "" : Side(r.side) + ", ";
  if (r.code == "no_sheets") return t("no sheets measured");
  if (r.code == "no_ok_sheet") return side + t("no OK sheet");
  if (r.code == "no_production") return side + t("the OK sheet is the last sheet measured");
  if (r.code == "ok_sheet_out")
    return side + Ink(r.ink) + ": " + t("OK sheet ΔE00") + " " + Number(r.value, 2) + " > " +
           Number(r.limit, 2);
  if (r.code == "variation_out")
    return side + Ink(r.ink) + ": " + Percent(r.value) + " " +
           t("of the sheets within the tolerance") + ", " + Percent(r.limit) + " " + t("required");
  if (r.code == "tvi_out")
    return side + Ink(r.ink) + " " + std::to_string(r.tint) + " %: " + t("TVI deviation") + " " +
           Number(r.value, 1, true) + ", " + t("tolerance") + " ±" + Number(r.limit, 1);
  if (r.code == "grey_out")
    return side + t("Grey balance") + " " + std::to_string(r.tint) + " %: ΔCh " +
           Number(r.value, 2) + " > " + Number(r.limit, 2);
  if (r.code == "paper_out")
    return side + t("Paper white") + ": " + Number(r.value, 2) + " > " + Number(r.limit, 2);
  return side + r.code;
}

std::string TWords::JobVerdict(const TJobReport& report, std::size_t reasonsShown) const {
  std::string reasons;
  for (std::size_t i = 0; i < report.reasons.size() && i < reasonsShown; ++i)
    reasons += (i ? "; " : "") + Reason(report.reasons[i]);
  if (report.reasons.size() > reasonsShown)
    reasons += "; … (" + std::to_string(report.reasons.size() - reasonsShown) + " " +
               t("further reasons") + ")";
  if (report.verdict == "conforms") return "✔ " + t("Conforms");
  if (report.verdict == "does_not_conform")
    return "✘ " + t("Does not conform") + (reasons.empty() ? "" : ": " + reasons);
  return "– " + t("Not assessed") + (reasons.empty() ? "" : ": " + reasons);
}

}  // namespace qx::pdf
