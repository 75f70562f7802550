/*
 * Tests the command-line parser and the convert command. Parse turns a brace list of arguments
 * into the vector that ParseCommandLine takes. Each CommandLine test checks the TCommandLine
 * fields for one mode: convert, jobs, report, export, overview or setup-database. It also checks
 * the ECommandLineError message that each bad argument list must raise. The ConvertCommand test
 * runs RunConvertCommand on string streams and compares exit status, standard output and error
 * text for sample files under the scans data folder. The error tables use try/catch with
 * ADD_FAILURE, so a list that parses by mistake is reported with its last argument.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "command_line.h"
#include "import/convert_command.h"
#include "json/json.h"

namespace qx::test {

using ::testing::HasSubstr;

namespace {

// The trailing slash lets each test append a bare file name.
const std::string kScans = std::string(QX_TEST_DATA_DIR) + "/scans/";

// Result of one convert run: the exit status and the whole text written to each stream.
struct TRun {
  int status;
  std::string out, err;
};

// The command writes to in-memory streams instead of the console, and both texts are taken only
// after it returns, so a test sees the complete output.
TRun Convert(const TConvertOptions& options) {
  std::ostringstream out, err;
  const int status = RunConvertCommand(options, out, err);
  return {status, out.str(), err.str()};
}

// The views in the vector still point at the caller's literals, which outlive the parse.
TCommandLine Parse(std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> list(args);
  return ParseCommandLine(list);
}

}  // namespace

// An empty list selects Desktop, and "--help" after a complete convert command wins over Convert.
// Convert options may follow the file in any order, and "--type" takes a value that contains a
// blank.
TEST(CommandLine, ModesAndConvertOptions) {
  EXPECT_EQ(Parse({}).mode, TProgramMode::Desktop);
  EXPECT_EQ(Parse({"--headless", "--port", "8080"}).port, 8080);
  EXPECT_EQ(Parse({"convert", "x.svf", "--help"}).mode, TProgramMode::Help);
  EXPECT_EQ(Parse({"--version"}).mode, TProgramMode::Version);
  const TCommandLine convert = Parse({"convert", "--type", "XRite XML", "scan.xml", "--pretty",
                                      "--aliases", "a.json", "--press", "p.json"});
  EXPECT_EQ(convert.mode, TProgramMode::Convert);
  EXPECT_EQ(convert.file, "scan.xml");
  EXPECT_EQ(convert.scanType, "XRite XML");
  EXPECT_EQ(convert.aliasesFile, "a.json");
  EXPECT_EQ(convert.pressFile, "p.json");
  EXPECT_TRUE(convert.pretty);
  // Each list must be rejected: convert without a file, with two files, an option missing its
  // value, an unknown option, a non-numeric port, a port out of range (70000), and a word with no
  // command. The argument count tells the failing entries apart.
  for (auto args : {std::vector<std::string_view>{"convert"},
                    {"convert", "a", "b"},
                    {"convert", "a", "--aliases"},
                    {"convert", "a", "--bogus"},
                    {"--port", "x"},
                    {"--port", "70000"},
                    {"extra"}})
    EXPECT_THROW(ParseCommandLine(args), ECommandLineError) << args.size();
}

// "--json" is accepted before or after the action, and only show and remove take an id.
TEST(CommandLine, JobsActions) {
  const struct {
    std::vector<std::string_view> args;
    const char* action;
    const char* id;
    bool json;
  } cases[] = {
      {{"jobs", "list"}, "list", "", false},
      {{"jobs", "list", "--json"}, "list", "", true},
      {{"jobs", "--json", "list"}, "list", "", true},
      {{"jobs", "show", "ostrel-job-x"}, "show", "ostrel-job-x", false},
      {{"jobs", "show", "ostrel-job-x", "--json"}, "show", "ostrel-job-x", true},
      {{"jobs", "remove", "ostrel-job-x"}, "remove", "ostrel-job-x", false},
  };
  for (const auto& c : cases) {
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, TProgramMode::Jobs) << c.args.size();
    EXPECT_EQ(line.jobsAction, c.action);
    EXPECT_EQ(line.jobId, c.id) << c.action;
    EXPECT_EQ(line.json, c.json) << c.action << " " << c.args.size();
  }
  // "--help" switches to Help even after a complete jobs command.
  EXPECT_EQ(Parse({"jobs", "show", "x", "--help"}).mode, TProgramMode::Help);

  // Each list must fail with a message naming the problem. "--json" is never taken as the missing
  // id, remove does not accept "--json", and a second action or a foreign option is named as it
  // was written.
  const struct {
    std::vector<std::string_view> args;
    const char* message;  // names what is wrong
  } errors[] = {
      {{"jobs"}, "list, show ID or remove ID"},
      {{"jobs", "show"}, "needs the job's id"},
      {{"jobs", "remove"}, "needs the job's id"},
      {{"jobs", "show", "--json"}, "needs the job's id"},
      {{"jobs", "remove", "ostrel-job-x", "--json"}, "--json"},
      {{"jobs", "frobnicate"}, "frobnicate"},
      {{"jobs", "list", "extra"}, "extra"},
      {{"jobs", "show", "a", "b"}, "b"},
      {{"jobs", "list", "show"}, "show"},
      {{"jobs", "list", "--pretty"}, "--pretty"},
  };
  // ADD_FAILURE is reached only when the parse returns normally; otherwise the thrown message must
  // contain the expected text.
  for (const auto& e : errors) {
    try {
      ParseCommandLine(e.args);
      ADD_FAILURE() << "taken: " << e.args.back();
    } catch (const ECommandLineError& error) {
      EXPECT_THAT(error.what(), HasSubstr(e.message));
    }
  }
}

// report takes one job id (or "current"), and the optional "--pdf FILE" and "--json" may come
// before or after it. "a b.pdf" shows that a path with a blank is one argument.
TEST(CommandLine, ReportOptions) {
  const struct {
    std::vector<std::string_view> args;
    const char* job;
    const char* pdf;
    bool json;
  } cases[] = {
      {{"report", "current"}, "current", "", false},
      {{"report", "ostrel-job-x", "--json"}, "ostrel-job-x", "", true},
      {{"report", "--pdf", "out.pdf", "current"}, "current", "out.pdf", false},
      {{"report", "current", "--pdf", "a b.pdf", "--json"}, "current", "a b.pdf", true},
  };
  for (const auto& c : cases) {
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, TProgramMode::Report);
    EXPECT_EQ(line.jobId, c.job);
    EXPECT_EQ(line.pdfFile, c.pdf);
    EXPECT_EQ(line.json, c.json);
  }
  // A missing id (even with "--json" present), a "--pdf" without a value, a second positional word
  // and an option of another command are each rejected.
  const struct {
    std::vector<std::string_view> args;
    const char* message;
  } errors[] = {
      {{"report"}, "needs a job's id"},
      {{"report", "--json"}, "needs a job's id"},
      {{"report", "current", "--pdf"}, "--pdf needs a value"},
      {{"report", "a", "b"}, "unknown argument b"},
      {{"report", "a", "--pretty"}, "unknown argument --pretty"},
  };
  for (const auto& e : errors) {
    try {
      ParseCommandLine(e.args);
      ADD_FAILURE() << "taken: " << e.args.back();
    } catch (const ECommandLineError& error) {
      EXPECT_THAT(error.what(), HasSubstr(e.message));
    }
  }
}

// export needs "--cgats" with an id, which may be a bare measurement, a job/measurement path or
// "current". "--out" is optional, the two may come in either order, and the folder is empty when
// "--out" is absent.
TEST(CommandLine, ExportCgats) {
  const struct {
    std::vector<std::string_view> args;
    const char* id;
    const char* folder;
  } cases[] = {
      {{"export", "--cgats", "measurement_12"}, "measurement_12", ""},
      {{"export", "--cgats", "ostrel-job-x/measurement_12", "--out", "/tmp/out"},
       "ostrel-job-x/measurement_12",
       "/tmp/out"},
      {{"export", "--out", "out", "--cgats", "current"}, "current", "out"},
  };
  for (const auto& c : cases) {
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, TProgramMode::Export) << c.id;
    EXPECT_EQ(line.exportFormat, "cgats");
    EXPECT_EQ(line.exportId, c.id);
    EXPECT_EQ(line.outFolder, c.folder) << c.id;
  }
  EXPECT_EQ(Parse({"export", "--cgats", "current", "--help"}).mode, TProgramMode::Help);

  // Besides missing values, an empty "--out" string, a repeated "--cgats", a stray word and an
  // option of another command ("--pdf") are each rejected.
  const struct {
    std::vector<std::string_view> args;
    const char* message;  // names what is wrong
  } errors[] = {
      {{"export"}, "--cgats JOB|MEASUREMENT"},
      {{"export", "--out", "x"}, "--cgats JOB|MEASUREMENT"},
      {{"export", "--cgats"}, "--cgats needs a value"},
      {{"export", "--cgats", "a", "--out"}, "--out needs a value"},
      {{"export", "--cgats", "a", "--out", ""}, "--out needs a folder"},
      {{"export", "--cgats", "a", "--cgats", "b"}, "--cgats"},
      {{"export", "--cgats", "a", "b"}, "unknown argument b"},
      {{"export", "--pdf", "a"}, "--pdf"},
  };
  for (const auto& e : errors) {
    try {
      ParseCommandLine(e.args);
      ADD_FAILURE() << "taken: " << e.args.back();
    } catch (const ECommandLineError& error) {
      EXPECT_THAT(error.what(), HasSubstr(e.message));
    }
  }
  // The usage text must show the export syntax exactly as written here.
  EXPECT_THAT(UsageText(), HasSubstr("qxcockpit export --cgats JOB|MEASUREMENT [--out DIR]"));
}

// Without options the port is 0 and open is false.
TEST(CommandLine, Overview) {
  const TCommandLine plain = Parse({"overview"});
  EXPECT_EQ(plain.mode, TProgramMode::Overview);
  EXPECT_EQ(plain.port, 0);
  EXPECT_FALSE(plain.open);
  const TCommandLine opened = Parse({"overview", "--open", "--port", "8181"});
  EXPECT_EQ(opened.mode, TProgramMode::Overview);
  EXPECT_EQ(opened.port, 8181);
  EXPECT_TRUE(opened.open);
  // "--headless" belongs to another mode, "--open" needs the overview command, "--port" needs a
  // value, and overview takes no positional word.
  for (auto args : {std::vector<std::string_view>{"overview", "--headless"},
                    {"--open"},
                    {"overview", "--port"},
                    {"overview", "press"}})
    EXPECT_THROW(ParseCommandLine(args), ECommandLineError) << args.back();
  // The usage text must list the overview syntax.
  EXPECT_THAT(UsageText(), HasSubstr("qxcockpit overview [--port N] [--open]"));
}

// Exit statuses seen here: 0 for success, 1 for an unaccepted forced type, 2 for a failed read or
// conversion, and 3 for a file of no known type.
TEST(ConvertCommand, ExitStatusAndOutput) {
  // Options are given positionally: scan file, aliases file, press file, forced type (empty to
  // detect) and pretty flag, matching how every case here fills them.
  const TRun svf = Convert(
      {kScans + "job_front.svf", kScans + "aliases.json", kScans + "press-halden.json", "", false});
  EXPECT_EQ(svf.status, 0) << svf.err;
  EXPECT_EQ(svf.err, "");
  EXPECT_EQ(GetText(ParseJson(svf.out), "_id"), "measurement_12");
  // The only newline is the last character, so compact output is one line ending in a newline.
  EXPECT_EQ(svf.out.find('\n'), svf.out.size() - 1);  // compact: one line

  const TRun pretty = Convert({kScans + "job_back.tdf", "", "", "", true});
  EXPECT_EQ(pretty.status, 0);
  // Pretty output is indented by two blanks per level, and SheetInformation is the first member
  // with ProjectName first inside it.
  EXPECT_THAT(pretty.out, HasSubstr("{\n  \"SheetInformation\": {\n    \"ProjectName\""));
  EXPECT_TRUE(GetBool(ParseJson(pretty.out), "Targets"));

  // An unknown file still prints an empty JSON object on stdout, with the reason on stderr.
  const TRun unknown = Convert({kScans + "binary_garbage.svf", "", "", "", false});
  EXPECT_EQ(unknown.status, 3);
  EXPECT_EQ(unknown.out, "{}\n");
  EXPECT_THAT(unknown.err, HasSubstr("not a scan file of a known type"));

  // A conversion that throws prints nothing on stdout, and its message keeps the line number of
  // the fault.
  const TRun broken = Convert({kScans + "broken_ink_label.svf", "", "", "", false});
  EXPECT_EQ(broken.status, 2);
  EXPECT_EQ(broken.out, "");
  EXPECT_THAT(broken.err, HasSubstr("Ink label \"Black\" has no unit number"));
  EXPECT_THAT(broken.err, HasSubstr("(line 22)"));

  // This broken file yields an error document on stdout rather than an empty output, yet still
  // exits with 2.
  const TRun jmfError = Convert({kScans + "broken_no_zones.jmf", "", "", "", false});
  EXPECT_EQ(jmfError.status, 2);
  EXPECT_TRUE(HasMember(ParseJson(jmfError.out), "error"));

  // A forced type overrides detection, so the .tvf sample converts as TDF. The lower-case "tvf" is
  // not accepted and gives 1, which differs from the 2 of a failed conversion.
  const TRun forced = Convert({kScans + "job_front.tvf", "", "", "TDF", false});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(Convert({kScans + "job_front.tvf", "", "", "tvf", false}).status, 1);
  const TRun missing = Convert({kScans + "no_such_file.svf", "", "", "", false});
  EXPECT_EQ(missing.status, 2);
  EXPECT_THAT(missing.err, HasSubstr("Error reading file"));
  // A scan file passed as the aliases document fails before conversion, with status 2.
  const TRun badAliases =
      Convert({kScans + "job_front.svf", kScans + "job_front.svf", "", "", false});
  EXPECT_EQ(badAliases.status, 2);
  EXPECT_THAT(badAliases.err, HasSubstr("cannot read the aliases document"));
}

// Without "--central" the command parses with only "--admin". "--press" may repeat and its values,
// blanks included, are kept in the order given.
TEST(CommandLine, SetupDatabaseCentral) {
  const TCommandLine local = Parse({"setup-database", "--admin", "admin"});
  EXPECT_EQ(local.mode, TProgramMode::SetupDatabase);
  EXPECT_FALSE(local.central);
  const TCommandLine central = Parse({"setup-database", "--central", "--admin", "admin", "--press",
                                      "Halden 1", "--out", "/tmp/out", "--press", "Speedmaster"});
  EXPECT_EQ(central.mode, TProgramMode::SetupDatabase);
  EXPECT_TRUE(central.central);
  EXPECT_EQ(central.adminUser, "admin");
  EXPECT_EQ(central.pressIds, (std::vector<std::string>{"Halden 1", "Speedmaster"}));
  EXPECT_EQ(central.outFolder, "/tmp/out");

  // "--central" requires "--admin". "--press" and "--out" are refused without "--central", and a
  // value, an empty folder or a stray word are checked as for export.
  const struct {
    std::vector<std::string_view> args;
    const char* message;  // names what is wrong
  } errors[] = {
      {{"setup-database", "--central"}, "--central needs --admin USER"},
      {{"setup-database", "--press", "a", "--admin", "admin"},
       "--press and --out only with --central"},
      {{"setup-database", "--out", "x"}, "--press and --out only with --central"},
      {{"setup-database", "--central", "--admin", "a", "--press"}, "--press needs a value"},
      {{"setup-database", "--central", "--admin", "a", "--out", ""}, "--out needs a folder"},
      {{"setup-database", "--central", "--admin", "a", "Halden"}, "unknown argument Halden"},
  };
  for (const auto& e : errors) {
    try {
      ParseCommandLine(e.args);
      ADD_FAILURE() << "taken: " << e.args.back();
    } catch (const ECommandLineError& error) {
      EXPECT_THAT(error.what(), HasSubstr(e.message));
    }
  }
  // The usage text must show that "--press" may repeat.
  EXPECT_THAT(
      UsageText(),
      HasSubstr("qxcockpit setup-database --central --admin USER [--press ID]... [--out DIR]"));
}

}  // namespace qx::test
