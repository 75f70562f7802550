// Tone value increase from densities, from CIELAB and for spot colours (SCTV).
#include <gtest/gtest.h>

#include <string>

#include "spectrel_internal.h"
#include "test_support.h"

namespace {

using spectrel_test::Text;

// Builds a density set with paper density 0.1, the single point 50, and the given solid and tint
// arrays. `extra` is spliced in just before "solid_patches", so a non-empty one must end with a
// comma.
std::string DensitySet(const std::string& extra, const std::string& solids,
                       const std::string& tints) {
  return R"({"paper_density":0.1,)" + extra + R"("solid_patches":)" + solids +
         R"(,"points":[50],"50":)" + tints + "}";
}

// Worked case: the tint 0.6 and the solid 1.5 less the paper 0.1 give 0.5 and 1.4. Murray-Davies
// then gives a tone of 71.21, and its distance from the point 50 is the value 21.21.
TEST(ToneValue, DensityMurrayDaviesAndYuleNielsen) {
  const std::string solids = R"([{"patch":1,"density":1.5}])";
  const std::string tints = R"([{"patch":2,"density":0.6}])";
  // 100 (1 - 10^-0.5) / (1 - 10^-1.4) = 71.21.
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(DensitySet("", solids, tints).c_str())),
            R"({"50":{"average":21.21,"values":[{"patch": 2, "value": 21.21}]}})");
  // A Yule-Nielsen factor of 1 leaves the exponents unchanged, so it repeats the Murray-Davies
  // result exactly.
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(
                DensitySet(R"("yule_nielson_factor":1,)", solids, tints).c_str())),
            R"({"50":{"average":21.21,"values":[{"patch": 2, "value": 21.21}]}})");
  // With factor 2 the exponents are halved: (1 - 10^-0.25) / (1 - 10^-0.7) = 0.4377 / 0.8005 =
  // 54.67, and 54.67 - 50 = 4.67.
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(
                DensitySet(R"("yule_nielson_factor":2,)", solids, tints).c_str())),
            R"({"50":{"average":4.67,"values":[{"patch": 2, "value": 4.67}]}})");
  // A factor of 0 is undefined; it is taken as 1 like a missing one.
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(
                DensitySet(R"("yule_nielson_factor":0,)", solids, tints).c_str())),
            R"({"50":{"average":21.21,"values":[{"patch": 2, "value": 21.21}]}})");
  // Solid equal to paper: A = 0, tone 0, value 50.
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(
                DensitySet("", R"([{"patch":1,"density":0.1}])", tints).c_str())),
            R"({"50":{"average":50.00,"values":[{"patch": 2, "value": 50.00}]}})");
  // No solids: no entries, no member.
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(DensitySet("", "[]", tints).c_str())), "{}");
}

// Each tint is measured against the solid whose patch number lies closest to its own. With a tint
// density of 0.5, solids of 1.0 and 2.0 give different values, so the value shows which solid was
// taken.
TEST(ToneValue, NearestSolidPatch) {
  // Solids 1 (density 1.0) and 11 (density 2.0); the value tells which one was used.
  const std::string solids = R"([{"patch":1,"density":1.0},{"patch":11,"density":2.0}])";
  // Builds a set with one tint of density 0.5 under the given patch number and returns the whole
  // result text.
  auto value_for = [&](int patch) {
    const std::string tints = R"([{"patch":)" + std::to_string(patch) + R"(,"density":0.5}])";
    return Text(Spectrel_DensityToDotGain(DensitySet("", solids, tints).c_str()));
  };
  const std::string uses1 = value_for(0);    // before the first solid: the first
  const std::string uses11 = value_for(20);  // beyond the last: the last
  // Cuts the result from its "value" member on, so two results compare by value alone even when
  // their patch numbers differ.
  auto value = [](const std::string& r) { return r.substr(r.find(R"("value": )")); };
  EXPECT_NE(value(uses1), value(uses11));
  auto same_solid = [&](const std::string& a, const std::string& b) {
    return value(a) == value(b);
  };
  EXPECT_TRUE(same_solid(value_for(5), uses1));   // 4 from 1, 6 from 11
  EXPECT_TRUE(same_solid(value_for(6), uses11));  // equal distance: the later one
  EXPECT_TRUE(same_solid(value_for(7), uses11));
  // The patch number written out is the tint's own, not the solid's.
  EXPECT_NE(uses11.find(R"("patch": 20)"), std::string::npos);
}

// The null entry in "25" is skipped rather than failing the point, and the "x" in "points" names
// no member.
TEST(ToneValue, PointsMembersAndAverages) {
  const std::string set =
      R"({"solid_patches":[{"patch":1,"density":1.4}],"points":[25,50.7,75,"x"],)"
      R"("25":[{"patch":3,"density":0.2},null,{"patch":4,"density":0.3}],)"
      R"("50":[],"75":{"patch":2}})";
  const std::string r = Text(Spectrel_DensityToDotGain(set.c_str()));
  // 25 has two values; 50 (from 50.7) is empty and 75 not an array: both left out.
  EXPECT_EQ(r.rfind(R"({"25":{"average":)", 0), 0u) << r;
  EXPECT_EQ(r.find(R"("50")"), std::string::npos) << r;
  EXPECT_EQ(r.find(R"("75")"), std::string::npos) << r;
  EXPECT_NE(r.find(R"([{"patch": 3, "value": )"), std::string::npos) << r;
  EXPECT_NE(r.find(R"(},{"patch": 4)"), std::string::npos) << r;
  // A set with solids but no points, an empty object for the Lab form, and an array for the SCTV
  // form all give an empty object, not an error.
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(R"({"solid_patches":[{"patch":1}]})")), "{}");
  EXPECT_EQ(Text(Spectrel_LabToDotGain("{}")), "{}");
  EXPECT_EQ(Text(Spectrel_LabToDotGainSCTV("[]")), "{}");
}

// The average is taken over the unrounded values: (21.2107 + 50) / 2 = 35.605, written as 35.61.
TEST(ToneValue, AverageIsTheMeanOfTheValues) {
  const std::string set =
      R"({"paper_density":0.1,"solid_patches":[{"patch":1,"density":1.5}],"points":[50],)"
      R"("50":[{"patch":2,"density":0.6},{"patch":3,"density":0.1}]})";
  // Values 21.21 and |50 - 0| = 50.
  EXPECT_EQ(
      Text(Spectrel_DensityToDotGain(set.c_str())),
      R"({"50":{"average":35.61,"values":[{"patch": 2, "value": 21.21},{"patch": 3, "value": 50.00}]}})");
}

// A Lab set with solid patch 1, paper patches 0 (L 95) and 9 (L 20), the single point 40 and one
// tint. The filter name picks the channel the tone value is read from.
std::string ColourSet(const std::string& filter, const std::string& tint) {
  return R"({"filter":")" + filter +
         R"(","solid_patches":[{"patch":1,"L":55,"a":-37,"b":-50}],)"
         R"("paper_patches":[{"patch":0,"L":95,"a":0,"b":-2},{"patch":9,"L":20,"a":0,"b":0}],)"
         R"("points":[40],"40":[)" +
         tint + "]}";
}

TEST(ToneValue, FromColourByFilter) {
  const std::string tint = R"({"patch":2,"L":75,"a":-18,"b":-26})";
  // Murray-Davies on X for cyan, computed here from the CIE 15 Lab-to-XYZ form.
  const spectrel::Xyz w = spectrel::kWhiteToneValue;
  // The expected value is worked here with the library's own Lab-to-XYZ form and tone-value white:
  // Murray-Davies on X, 100 (paper - tint) / (paper - solid), taken as a distance from the point
  // 40.
  const double pp = spectrel::XyzFromLabToneValue({95, 0, -2}, w).X;
  const double ps = spectrel::XyzFromLabToneValue({55, -37, -50}, w).X;
  const double pt = spectrel::XyzFromLabToneValue({75, -18, -26}, w).X;
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.2f", std::fabs(100 * (pp - pt) / (pp - ps) - 40));
  const std::string cyan = Text(Spectrel_LabToDotGain(ColourSet("cyan", tint).c_str()));
  EXPECT_NE(cyan.find(std::string(R"("value": )") + expected + "}"), std::string::npos) << cyan;
  // Filter names are matched regardless of letter case.
  EXPECT_EQ(Text(Spectrel_LabToDotGain(ColourSet("Cyan", tint).c_str())), cyan);
  EXPECT_NE(Text(Spectrel_LabToDotGain(ColourSet("magenta", tint).c_str())), cyan);
  // "black" and "MAGENTA" give identical results, so both read the same channel here.
  EXPECT_EQ(Text(Spectrel_LabToDotGain(ColourSet("black", tint).c_str())),
            Text(Spectrel_LabToDotGain(ColourSet("MAGENTA", tint).c_str())));
  // A filter name that is not recognised gives a value of 0 rather than an error.
  EXPECT_EQ(Text(Spectrel_LabToDotGain(ColourSet("orange", tint).c_str())),
            R"({"40":{"average":0.00,"values":[{"patch": 2, "value": 0.00}]}})");
  // "spot": the distance of tint and the first paper patch, neither divided nor offset.
  EXPECT_EQ(
      Text(Spectrel_LabToDotGain(ColourSet("spot", R"({"patch":2,"L":95,"a":0,"b":-2})").c_str())),
      R"({"40":{"average":0.00,"values":[{"patch": 2, "value": 0.00}]}})");
}

TEST(ToneValue, SpotColourToneValue) {
  const std::string set_paper = ColourSet("ignored", R"({"patch":2,"L":95,"a":0,"b":-2})");
  const std::string set_solid = ColourSet("ignored", R"({"patch":2,"L":55,"a":-37,"b":-50})");
  // The paper patch nearest to 2 is 0 (7 from 9): a tint equal to it has SCTV 0.
  EXPECT_EQ(Text(Spectrel_LabToDotGainSCTV(set_paper.c_str())),
            R"({"40":{"average":40.00,"values":[{"patch": 2, "value": 40.00}]}})");
  // A tint equal to the solid has an SCTV of 100, so its value is |100 - 40| = 60.
  EXPECT_EQ(Text(Spectrel_LabToDotGainSCTV(set_solid.c_str())),
            R"({"40":{"average":60.00,"values":[{"patch": 2, "value": 60.00}]}})");
  // Solid equal to paper: divisor 1.
  const std::string flat =
      R"({"solid_patches":[{"patch":1,"L":90}],"paper_patches":[{"patch":1,"L":90}],)"
      R"("points":[10],"10":[{"patch":1,"L":87}]})";
  // V = sqrt(3 * 9 / 3) = 3: SCTV 300, value 290.
  EXPECT_EQ(Text(Spectrel_LabToDotGainSCTV(flat.c_str())),
            R"({"10":{"average":290.00,"values":[{"patch": 1, "value": 290.00}]}})");
}

// Patch 1 lies 500 below the paper, so its power of ten overflows and its tone is not finite; it
// is dropped from both the values and the average. Patch 2 equals the paper, so its tone is 0 and
// its value is 50.
TEST(ToneValue, OverflowingPatchesAreLeftOut) {
  const std::string set =
      R"({"paper_density":500,"solid_patches":[{"patch":1,"density":1}],"points":[50],)"
      R"("50":[{"patch":1,"density":0},{"patch":2,"density":500}]})";
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(set.c_str())),
            R"({"50":{"average":50.00,"values":[{"patch": 2, "value": 50.00}]}})");
}

}  // namespace
