// An archived job's OK-sheet targets taken into the live OK sheet without a database: which
// inks match (name, letter case, the aliases of the scan import), how the targets are fitted to
// the press, and when the operator is asked first.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "job/targets_transfer.h"

namespace qx::job {
namespace {

// The sample aliases document: "Process Cyan" -> "Cyan", "Spot 485" -> "PANTONE 485 C", the
// rule "SPOT |x|" -> "PANTONE x C".
JsonValue SampleAliases() {
  std::ifstream file(std::string(QX_TEST_DATA_DIR) + "/scans/aliases.json");
  std::stringstream text;
  text << file.rdbuf();
  return ParseJson(text.str());
}

// Four keys; front: Black, Cyan, a Pantone spot and an empty unit; back: Black and an orange the
// scans name "Orange 021".
JsonValue Press() {
  return ParseJson(R"({"keys":4,"front":[)"
                   R"({"unit":1,"name":"Black","scanname":"black"},)"
                   R"({"unit":2,"name":"Cyan","scanname":"cyan"},)"
                   R"({"unit":3,"name":"PANTONE 286 C","scanname":"PANTONE 286 C"},)"
                   R"({"unit":4,"name":"empty","scanname":""}],"back":[)"
                   R"({"unit":5,"name":"Black","scanname":"Black"},)"
                   R"({"unit":6,"name":"Orange","scanname":"Orange 021"}]})");
}

TOKSheetDoc OKSheet(const std::string& json) {
  return RecordFromJson<TOKSheetDoc>(ParseJson(json));
}

// What a transfer took, missed and asks about, one line each.
std::string Described(const TTargetsTransfer& transfer) {
  std::string text;
  for (const TTakenInk& ink : transfer.taken)
    text += "taken " + ink.side + " " + ink.ink + " from " + ink.from + "\n";
  for (const TMissedInk& ink : transfer.missed)
    text += "missed " + ink.side + " " + ink.ink + "\n";
  for (const std::string& side : transfer.measuredSides)
    text += "ask " + side + "\n";
  return text;
}

struct TMatchCase {
  const char* what;
  const char* current;   // the live OK sheet's density_names
  const char* archived;  // the archived OK sheet's density_names
  const char* described;
  const char* density;  // the live OK sheet's "density" after it
};

TEST(TakeTargets, MatchesInksByNameLetterCaseAndAliases) {
  const TMatchCase cases[] = {
      {"the same name", "{}", R"({"front":{"Cyan":[1,2,3,4]}})", "taken front Cyan from Cyan\n",
       R"({"2":[1,2,3,4]})"},
      {"another letter case", "{}", R"({"front":{"CYAN":[1,2,3,4]}})",
       "taken front Cyan from CYAN\n", R"({"2":[1,2,3,4]})"},
      {"a simple alias", "{}", R"({"front":{"Process Cyan":[1,2,3,4]}})",
       "taken front Cyan from Process Cyan\n", R"({"2":[1,2,3,4]})"},
      {"a rule of the aliases", "{}", R"({"front":{"Spot 286":[1,2,3,4]}})",
       "taken front PANTONE 286 C from Spot 286\n", R"({"3":[1,2,3,4]})"},
      {"the live job's name through the aliases, an ink the press lacks",
       R"({"front":{"Process Yellow":[0,0,0,0]}})", R"({"front":{"Yellow":[1,2,3,4]}})",
       "taken front Process Yellow from Yellow\n", "{}"},
      // A measured sheet's names are the scans' ("black", "Orange 021"): the press relates them
      // to its units by the name scans give them, letter case ignored.
      {"a measured sheet's process ink", R"({"front":{"black":[1.7,1.7,1.7,1.7]}})",
       R"({"front":{"Black":[1,2,3,4]}})", "taken front black from Black\n", R"({"1":[1,2,3,4]})"},
      {"a measured sheet's spot", R"({"back":{"Orange 021":[1.2,1.2,1.2,1.2]}})",
       R"({"back":{"ORANGE 021":[1,2,3,4]}})", "taken back Orange 021 from ORANGE 021\n",
       R"({"6":[1,2,3,4]})"},
      {"no match, named with its side", "{}",
       R"({"front":{"Green":[1,2,3,4]},"back":{"Green":[1],"Black":[1,2,3,4]}})",
       "taken back Black from Black\nmissed front Green\nmissed back Green\n",
       R"({"5":[1,2,3,4]})"},
  };
  const JsonValue aliases = SampleAliases();
  for (const TMatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    TOKSheetDoc current =
        OKSheet(std::string(R"({"density":{},"density_names":)") + c.current + "}");
    const TOKSheetDoc archived = OKSheet(std::string(R"({"density_names":)") + c.archived + "}");
    EXPECT_EQ(Described(TakeTargets(current, archived, Press(), aliases)), c.described);
    EXPECT_EQ(PrintJson(current.density), c.density);
  }
}

TEST(TakeTargets, FitsTheTargetsToThePressKeys) {
  TOKSheetDoc current =
      OKSheet(R"({"density":{"1":[0,0,0,0],"5":[0,0,0,0]},)"
              R"("density_names":{"front":{"Black":[0,0,0,0]},"back":{"Black":[0,0,0,0]}}})");
  const TOKSheetDoc archived = OKSheet(
      R"({"density_names":{"front":{"Black":[1.1,1.2,1.3,1.4,1.5,1.6]},"back":{"Black":[1.5,1.6]}}})");
  EXPECT_EQ(Described(TakeTargets(current, archived, Press(), SampleAliases())),
            "taken front Black from Black\ntaken back Black from Black\n");
  EXPECT_EQ(PrintJson(current.density_names),
            R"({"front":{"Black":[1.1,1.2,1.3,1.4]},"back":{"Black":[1.5,1.6,0,0]}})");
  EXPECT_EQ(PrintJson(current.density), R"({"1":[1.1,1.2,1.3,1.4],"5":[1.5,1.6,0,0]})");
}

TEST(TakeTargets, LeavesArchivedInksWithoutTargetsAlone) {
  const std::string before =
      R"({"density":{"2":[1.4,1.4,1.4,1.4]},"density_names":{"front":{"Cyan":[1.4,1.4,1.4,1.4]}}})";
  TOKSheetDoc current = OKSheet(before);
  const TOKSheetDoc archived = OKSheet(
      R"({"density_names":{"front":{"Cyan":[0,0,0,0],"Black":[],"Green":[0],"Magenta":"x"}}})");
  const TTargetsTransfer transfer = TakeTargets(current, archived, Press(), SampleAliases());
  EXPECT_EQ(Described(transfer), "");
  EXPECT_EQ(PrintJson(RecordToJson(current)), PrintJson(ParseJson(before)));
}

TEST(TakeTargets, AsksFirstOnlyBeforeOverwritingMeasuredTargets) {
  const struct {
    const char* savedBy;
    const char* current;
    bool asks;
  } cases[] = {
      {"ReceiveMeasurement", R"({"front":{"Black":[1.7,0,0,0]}})", true},
      {"ReceiveNewTargets", R"({"front":{"Black":[1.7,1.7,1.7,1.7]}})", true},
      {"SpotsAssigned", R"({"front":{"Black":[1.7,1.7,1.7,1.7]}})", true},
      // The ink taken had no targets; others of the side have measured ones.
      {"ReceiveMeasurement", R"({"front":{"Black":[0,0,0,0],"Cyan":[1.4,1.4,1.4,1.4]}})", false},
      // Measured targets on the side that takes nothing.
      {"ReceiveMeasurement", R"({"front":{"Black":[0,0,0,0]},"back":{"Black":[1.7,1.7,1.7,1.7]}})",
       false},
      // Targets taken from an archive before, or none saved yet.
      {"UseAsTargets", R"({"front":{"Black":[1.7,1.7,1.7,1.7]}})", false},
      {"", R"({"front":{"Black":[1.7,1.7,1.7,1.7]}})", false},
  };
  const TOKSheetDoc archived =
      OKSheet(R"({"density_names":{"front":{"Black":[1.8,1.8,1.8,1.8]}}})");
  for (const auto& c : cases) {
    TOKSheetDoc current = OKSheet(std::string(R"({"density":{},"saved_by":")") + c.savedBy +
                                  R"(","density_names":)" + c.current + "}");
    const TTargetsTransfer transfer = TakeTargets(current, archived, Press(), SampleAliases());
    EXPECT_EQ(Described(transfer),
              std::string("taken front Black from Black\n") + (c.asks ? "ask front\n" : ""))
        << c.savedBy << " " << c.current;
  }
}

TEST(HasMeasuredTargets, WhenAMeasurementSavedNonZeroTargetsOfTheSide) {
  const struct {
    const char* savedBy;
    const char* densityNames;
    const char* side;
    bool measured;
  } cases[] = {
      {"ReceiveMeasurement", R"({"front":{"Black":[0,1.2]}})", "front", true},
      {"ReceiveNewTargets", R"({"front":{"Black":[1.2]}})", "front", true},
      {"SpotsAssigned", R"({"front":{"P":[0.9]}})", "front", true},
      {"ReceiveMeasurement", R"({"front":{"Black":[0,0]},"back":{"Black":[1.2]}})", "front", false},
      {"ReceiveMeasurement", R"({"front":{"Black":[0,0]},"back":{"Black":[1.2]}})", "back", true},
      {"ReceiveMeasurement", R"({"front":{}})", "front", false},
      {"ReceiveMeasurement", "{}", "front", false},
      {"UseAsTargets", R"({"front":{"Black":[1.2]}})", "front", false},
      {"", R"({"front":{"Black":[1.2]}})", "front", false},
  };
  for (const auto& c : cases) {
    const TOKSheetDoc okSheet = OKSheet(std::string(R"({"saved_by":")") + c.savedBy +
                                        R"(","density_names":)" + c.densityNames + "}");
    EXPECT_EQ(HasMeasuredTargets(okSheet, c.side), c.measured)
        << c.savedBy << " " << c.densityNames << " " << c.side;
  }
}

}  // namespace
}  // namespace qx::job
