// The CGATS.17 text of a measurement read back by an independent reader, Little CMS's IT8
// parser: every header keyword and every value of every patch as the measurement holds it; the
// optional fields (nominal CMYK, spectra) only where the measurement has them; "." as decimal
// separator under a German locale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <locale>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/measurement.h"
#include "json/json.h"
#include "records/record.h"
#include "report/cgats_export.h"

namespace qx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kSample = std::string(QX_TEST_DATA_DIR) + "/scans/expected/job_front.svf.json";

TBaseMeasurement Sample() {
  std::ifstream file(kSample);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return RecordFromJson<TBaseMeasurement>(ParseJson(text));
}

// Little CMS's errors while it reads, collected (it reports them through a global handler).
std::vector<std::string>& ReaderErrors() {
  static std::vector<std::string> errors;
  return errors;
}

void CollectError(cmsContext, cmsUInt32Number, const char* text) {
  ReaderErrors().push_back(text ? text : "");
}

// A CGATS text as Little CMS reads it.
class TIt8 {
 public:
  explicit TIt8(const std::string& text) {
    ReaderErrors().clear();
    cmsSetLogErrorHandler(&CollectError);
    handle_ = cmsIT8LoadFromMem(nullptr, text.data(), static_cast<cmsUInt32Number>(text.size()));
    cmsSetLogErrorHandler(nullptr);
  }
  ~TIt8() {
    if (handle_) cmsIT8Free(handle_);
  }
  TIt8(const TIt8&) = delete;
  TIt8& operator=(const TIt8&) = delete;

  bool Read() const { return handle_ != nullptr && ReaderErrors().empty(); }
  std::string Property(const char* key) const {
    const char* value = cmsIT8GetProperty(handle_, key);
    return value ? value : "(none)";
  }
  std::vector<std::string> Fields() const {
    char** names = nullptr;
    const int n = cmsIT8EnumDataFormat(handle_, &names);
    return {names, names + (n > 0 ? n : 0)};
  }
  int Sets() const { return static_cast<int>(cmsIT8GetPropertyDbl(handle_, "NUMBER_OF_SETS")); }
  std::string Text(int row, const char* field) const {
    const int column = cmsIT8FindDataFormat(handle_, field);
    const char* value = column < 0 ? nullptr : cmsIT8GetDataRowCol(handle_, row, column);
    return value ? value : "(none)";
  }
  double Number(int row, const char* field) const {
    return cmsIT8GetDataRowColDbl(handle_, row, cmsIT8FindDataFormat(handle_, field));
  }

 private:
  cmsHANDLE handle_ = nullptr;
};

// The nominal CMYK a patch must carry: by patch type and ink, as a printer names them.
std::optional<std::vector<double>> Nominal(const TBasePatch& p) {
  const std::map<std::string, int> channel{
      {"cyan", 0}, {"magenta", 1}, {"yellow", 2}, {"black", 3}};
  if (p.PatchType == "Paper") return std::vector<double>{0, 0, 0, 0};
  if (!channel.contains(p.InkName) || (p.PatchType != "Solid" && p.PatchType != "TVI"))
    return std::nullopt;
  std::vector<double> cmyk{0, 0, 0, 0};
  cmyk[static_cast<std::size_t>(channel.at(p.InkName))] =
      p.PatchType == "Solid" ? 100 : p.TVIPosition;
  return cmyk;
}

const std::vector<std::string> kSpectralFields = [] {
  std::vector<std::string> names;
  for (int nm = 400; nm <= 700; nm += 10)
    names.push_back("SPECTRAL_NM" + std::to_string(nm));
  return names;
}();

TEST(CgatsExport, TheSampleReadsBackValueForValue) {
  const TBaseMeasurement m = Sample();
  ASSERT_EQ(m.Patches.size(), 192u);
  const std::string text = CgatsText(
      m, {"ostrel-job-halden-20160520-120000-j16-0815-catalogue-1a2b", "IntelliTrax2", "", ""});
  const TIt8 it8(text);
  ASSERT_TRUE(it8.Read()) << testing::PrintToString(ReaderErrors()) << "\n" << text.substr(0, 2000);

  EXPECT_EQ(it8.Property("ORIGINATOR"), CgatsOriginator());
  EXPECT_THAT(CgatsOriginator(), testing::MatchesRegex("qxcockpit [0-9]+\\.[0-9]+.*"));
  EXPECT_THAT(it8.Property("CREATED"),
              testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  EXPECT_EQ(it8.Property("INSTRUMENTATION"), "IntelliTrax2");
  EXPECT_EQ(it8.Property("MEASUREMENT_SOURCE"), "Illumination=D50");
  EXPECT_EQ(it8.Property("POLARIZATION"), "none");
  EXPECT_EQ(it8.Property("ILLUMINANT"), "D50");
  EXPECT_EQ(it8.Property("OBSERVER"), "2");
  EXPECT_EQ(it8.Property("JOB_ID"), "ostrel-job-halden-20160520-120000-j16-0815-catalogue-1a2b");
  EXPECT_EQ(it8.Property("JOB_NAME"), "J16-0815 Catalogue");
  EXPECT_EQ(it8.Property("SIDE"), "Front");
  EXPECT_EQ(it8.Property("SHEET"), "12");
  EXPECT_EQ(it8.Property("MEASURED"), "2016-05-20T14:03:09");

  std::vector<std::string> fields{"SAMPLE_ID", "SAMPLE_NAME", "CMYK_C", "CMYK_M", "CMYK_Y",
                                  "CMYK_K",    "LAB_L",       "LAB_A",  "LAB_B",  "D_RED",
                                  "D_GREEN",   "D_BLUE",      "D_VIS"};
  fields.insert(fields.end(), kSpectralFields.begin(), kSpectralFields.end());
  EXPECT_EQ(it8.Fields(), fields);
  ASSERT_EQ(it8.Sets(), 192);

  const char* cmykFields[] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
  for (int row = 0; row < 192; ++row) {
    const TBasePatch& p = m.Patches[static_cast<std::size_t>(row)];
    SCOPED_TRACE("patch " + std::to_string(row + 1));
    EXPECT_EQ(it8.Text(row, "SAMPLE_ID"), std::to_string(row + 1));
    std::string name = "Front K" + std::to_string(p.Key) + " " + p.InkName + " " + p.PatchType;
    if (p.PatchType == "TVI") name += " " + std::to_string(p.TVIPosition);
    EXPECT_EQ(it8.Text(row, "SAMPLE_NAME"), name);
    const auto nominal = Nominal(p);
    for (std::size_t c = 0; c < 4; ++c) {
      if (nominal)
        EXPECT_DOUBLE_EQ(it8.Number(row, cmykFields[c]), (*nominal)[c]) << cmykFields[c];
      else
        EXPECT_EQ(it8.Text(row, cmykFields[c]), "NA") << cmykFields[c] << " absent";
    }
    EXPECT_NEAR(it8.Number(row, "LAB_L"), p.LAB.L, 1e-9);
    EXPECT_NEAR(it8.Number(row, "LAB_A"), p.LAB.a, 1e-9);
    EXPECT_NEAR(it8.Number(row, "LAB_B"), p.LAB.b, 1e-9);
    EXPECT_NEAR(it8.Number(row, "D_RED"), p.CMYK.C, 1e-9);
    EXPECT_NEAR(it8.Number(row, "D_GREEN"), p.CMYK.M, 1e-9);
    EXPECT_NEAR(it8.Number(row, "D_BLUE"), p.CMYK.Y, 1e-9);
    EXPECT_NEAR(it8.Number(row, "D_VIS"), p.CMYK.K, 1e-9);
    ASSERT_EQ(p.Remission.size(), 31u);
    for (std::size_t band = 0; band < 31; ++band)
      EXPECT_NEAR(it8.Number(row, kSpectralFields[band].c_str()), p.Remission[band] * 100, 1e-9)
          << kSpectralFields[band];
  }
  // The sample has every kind: process solids and tints, paper, spots, overprints, grey.
  int absent = 0;
  for (const TBasePatch& p : m.Patches)
    absent += Nominal(p) ? 0 : 1;
  EXPECT_GT(absent, 0);
  EXPECT_LT(absent, 192);
}

// What the measurement lacks is left out of the whole file, not written as zeros.
TEST(CgatsExport, FieldsOnlyForWhatTheMeasurementHolds) {
  TBaseMeasurement m = Sample();
  for (TBasePatch& p : m.Patches)
    p.Remission.assign(31, 0.0);
  {
    const TIt8 it8(CgatsText(m, {"current", "", "", ""}));
    ASSERT_TRUE(it8.Read());
    const std::vector<std::string> fields = it8.Fields();
    EXPECT_EQ(fields.size(), 13u);
    EXPECT_THAT(fields, Not(testing::Contains(testing::StartsWith("SPECTRAL"))));
    // The instrument unknown: what the measurement says of it.
    EXPECT_EQ(it8.Property("INSTRUMENTATION"), "unknown instrument, density status E");
  }
  // Only spot patches: no nominal CMYK anywhere, so no CMYK fields.
  std::erase_if(m.Patches, [](const TBasePatch& p) { return p.PatchType != "Spot"; });
  ASSERT_FALSE(m.Patches.empty());
  const TIt8 it8(CgatsText(m, {"current", "", "", ""}));
  ASSERT_TRUE(it8.Read());
  EXPECT_EQ(it8.Fields(),
            (std::vector<std::string>{"SAMPLE_ID", "SAMPLE_NAME", "LAB_L", "LAB_A", "LAB_B",
                                      "D_RED", "D_GREEN", "D_BLUE", "D_VIS"}));
  EXPECT_EQ(it8.Sets(), static_cast<int>(m.Patches.size()));
}

// The header as the measurement says it: the condition, the observer, a name with a quote and a
// line break; no patches at all.
TEST(CgatsExport, HeaderCases) {
  TBaseMeasurement m = Sample();
  m.Patches.resize(1);
  m.Patches[0].InkName = "PANTONE \"485\"\nC";
  m.Patches[0].PatchType = "Spot";
  m.Patches[0].Key = 0;
  m.ColorimetricPolarizationFilter = true;
  m.Observer = "O10";
  m.JobName = "Job \"A\"";
  {
    const TIt8 it8(CgatsText(m, {"current", "", "", "2026-01-02T03:04:05Z"}));
    ASSERT_TRUE(it8.Read()) << testing::PrintToString(ReaderErrors());
    EXPECT_EQ(it8.Text(0, "SAMPLE_NAME"), "Front PANTONE '485' C Spot");
    EXPECT_EQ(it8.Property("JOB_NAME"), "Job 'A'");
    EXPECT_EQ(it8.Property("MEASUREMENT_SOURCE"), "M3");
    EXPECT_EQ(it8.Property("POLARIZATION"), "yes");
    EXPECT_EQ(it8.Property("OBSERVER"), "10");
    EXPECT_EQ(it8.Property("CREATED"), "2026-01-02T03:04:05Z");
  }
  // The job's status names the condition: it wins.
  EXPECT_THAT(CgatsText(m, {"current", "", "M1", ""}), HasSubstr("MEASUREMENT_SOURCE\t\"M1\"\n"));

  // A table of no sets is not written: readers refuse it.
  m.Patches.clear();
  EXPECT_THROW(CgatsText(m, {"current", "", "", ""}), std::invalid_argument);
}

// Numbers are written with "." whatever the process locale says.
TEST(CgatsExport, PointDecimalsUnderAGermanLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  const std::locale global = std::locale::global(std::locale("de_DE.UTF-8"));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const std::string text = CgatsText(Sample(), {"current", "", "", ""});
  std::locale::global(global);
  std::setlocale(LC_ALL, before.c_str());
  ASSERT_STREQ(probe, "1,5") << "the locale is in force";
  EXPECT_THAT(text, HasSubstr("\t12.35\t-0.1\t0.25\t1.78\t1.78\t1.78\t1.78\t1.33\t"));
  const std::string data = text.substr(text.find("BEGIN_DATA\n"));
  EXPECT_EQ(data.find(','), std::string::npos);
  const TIt8 it8(text);
  ASSERT_TRUE(it8.Read());
  EXPECT_DOUBLE_EQ(it8.Number(0, "LAB_L"), 12.35);
}

}  // namespace
}  // namespace qx
