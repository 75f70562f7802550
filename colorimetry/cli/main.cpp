// spectrel: calls one export of libspectrel by name and prints its result text.
//   spectrel EXPORT ARG...   (texts as given, numbers as numbers)
//   spectrel --list          lists the exports with their arguments
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "spectrel.h"

namespace {

// One argument: T text, I int, R real.
struct Arg {
  // 'T', 'I' or 'R'; main and Signature treat any kind other than 'T' and 'I' as real.
  char kind;
  const char* name;
};

// Arguments are collected by kind in command-line order, so each export indexes its own kind from
// 0. For Spectrel_DeltaE_CMC the texts become t[0], t[1] and l, c become r[0], r[1].
struct Values {
  std::vector<const char*> t;
  std::vector<int> i;
  std::vector<double> r;
};

// args gives the command-line order and the count main checks; the lambda must read exactly as
// many values of each kind as args declares, because main checks nothing more.
struct Export {
  const char* name;
  std::vector<Arg> args;
  // Calls the export; returns its result text (nullptr allowed) or writes into `number`.
  const char* (*call)(const Values&, std::string& number);
};

// to_chars without a precision writes the shortest text that reads back to the same double, e.g.
// 0.1 gives "0.1"; 64 characters are more than any double needs.
std::string ShortestReal(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

const std::vector<Arg> kTwoLabs{{'T', "measured_lab"}, {'T', "reference_lab"}};
const std::vector<Arg> kList{{'T', "list"}};
// Three texts, five ints (i[0] channel through i[4] relative_to_paper) and three reals; the
// lambdas pass i[4] last, after the reals.
const std::vector<Arg> kBestMatchArgs{
    {'T', "solid_spectrum"}, {'T', "paper_spectrum"},   {'T', "lab"},
    {'I', "channel"},        {'I', "illuminant"},       {'I', "observer"},
    {'I', "filter_set"},     {'R', "target_L"},         {'R', "target_a"},
    {'R', "target_b"},       {'I', "relative_to_paper"}};

// Built once, on first use; main matches the first command-line word against these names exactly.
const std::vector<Export>& Exports() {
  static const std::vector<Export> exports = {
      {"Spectrel_DeltaE76", kTwoLabs,
       [](const Values& v, std::string&) { return Spectrel_DeltaE76(v.t[0], v.t[1]); }},
      {"Spectrel_DeltaE94", kTwoLabs,
       [](const Values& v, std::string&) { return Spectrel_DeltaE94(v.t[0], v.t[1]); }},
      {"Spectrel_DeltaE2000", kTwoLabs,
       [](const Values& v, std::string&) { return Spectrel_DeltaE2000(v.t[0], v.t[1]); }},
      {"Spectrel_DeltaE_CMC",
       {{'T', "measured_lab"}, {'T', "reference_lab"}, {'R', "l"}, {'R', "c"}},
       [](const Values& v, std::string&) {
         return Spectrel_DeltaE_CMC(v.t[0], v.t[1], v.r[0], v.r[1]);
       }},
      {"Spectrel_MultipleDeltaE76", kList,
       [](const Values& v, std::string&) { return Spectrel_MultipleDeltaE76(v.t[0]); }},
      {"Spectrel_MultipleDeltaE94", kList,
       [](const Values& v, std::string&) { return Spectrel_MultipleDeltaE94(v.t[0]); }},
      {"Spectrel_MultipleDeltaE2000", kList,
       [](const Values& v, std::string&) { return Spectrel_MultipleDeltaE2000(v.t[0]); }},
      {"Spectrel_MultipleDeltaE_CMC", kList,
       [](const Values& v, std::string&) { return Spectrel_MultipleDeltaE_CMC(v.t[0]); }},
      {"Spectrel_XYZToLab",
       {{'T', "xyz"}},
       [](const Values& v, std::string&) { return Spectrel_XYZToLab(v.t[0]); }},
      {"Spectrel_LabToXYZ",
       {{'T', "lab"}},
       [](const Values& v, std::string&) { return Spectrel_LabToXYZ(v.t[0]); }},
      {"Spectrel_LabToLCh",
       {{'T', "lab"}},
       [](const Values& v, std::string&) { return Spectrel_LabToLCh(v.t[0]); }},
      {"Spectrel_LabToLChDeg",
       {{'T', "lab"}},
       [](const Values& v, std::string&) { return Spectrel_LabToLChDeg(v.t[0]); }},
      {"Spectrel_XYZToRGB",
       {{'T', "xyz"}},
       [](const Values& v, std::string&) { return Spectrel_XYZToRGB(v.t[0]); }},
      {"Spectrel_SpectrumToXYZ",
       {{'T', "spectrum"}, {'I', "illuminant"}, {'I', "observer"}},
       [](const Values& v, std::string&) {
         return Spectrel_SpectrumToXYZ(v.t[0], v.i[0], v.i[1]);
       }},
      {"Spectrel_SpectrumToXYZParam",
       {{'T', "spectrum"}, {'I', "illuminant"}, {'I', "observer"}},
       [](const Values& v, std::string& number) -> const char* {
         double x = 0, y = 0, z = 0;
         Spectrel_SpectrumToXYZParam(v.t[0], v.i[0], v.i[1], &x, &y, &z);
         number = ShortestReal(x) + " " + ShortestReal(y) + " " + ShortestReal(z);
         return number.c_str();
       }},
      {"Spectrel_SpectrumTo_CMYKDensity",
       {{'T', "spectrum"}, {'I', "filter_set"}, {'I', "channel"}},
       [](const Values& v, std::string&) {
         return Spectrel_SpectrumTo_CMYKDensity(v.t[0], v.i[0], v.i[1]);
       }},
      {"Spectrel_SpectrumTo_SpectralDensity",
       {{'T', "spectrum"}},
       [](const Values& v, std::string&) { return Spectrel_SpectrumTo_SpectralDensity(v.t[0]); }},
      {"Spectrel_MultipleSpectrumTo_MultipleCMYKDensity",
       {{'T', "spectra"}, {'I', "filter_set"}, {'I', "channel"}},
       [](const Values& v, std::string&) {
         return Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(v.t[0], v.i[0], v.i[1]);
       }},
      {"Spectrel_MultipleSpectrumTo_MultipleSpectralDensity",
       {{'T', "spectra"}},
       [](const Values& v, std::string&) {
         return Spectrel_MultipleSpectrumTo_MultipleSpectralDensity(v.t[0]);
       }},
      {"Spectrel_calculatePaperwhiteRelatedRemissions",
       {{'T', "spectrum"}, {'T', "paper_spectrum"}, {'I', "mode"}},
       [](const Values& v, std::string&) {
         return Spectrel_calculatePaperwhiteRelatedRemissions(v.t[0], v.t[1], v.i[0]);
       }},
      {"Spectrel_DensityToDotGain",
       {{'T', "density_set"}},
       [](const Values& v, std::string&) { return Spectrel_DensityToDotGain(v.t[0]); }},
      {"Spectrel_LabToDotGain",
       {{'T', "colour_set"}},
       [](const Values& v, std::string&) { return Spectrel_LabToDotGain(v.t[0]); }},
      {"Spectrel_LabToDotGainSCTV",
       {{'T', "colour_set"}},
       [](const Values& v, std::string&) { return Spectrel_LabToDotGainSCTV(v.t[0]); }},
      {"Spectrel_BestMatch", kBestMatchArgs,
       [](const Values& v, std::string&) {
         return Spectrel_BestMatch(v.t[0], v.t[1], v.t[2], v.i[0], v.i[1], v.i[2], v.i[3], v.r[0],
                                   v.r[1], v.r[2], v.i[4]);
       }},
      {"Spectrel_BestMatchDbl", kBestMatchArgs,
       [](const Values& v, std::string& number) -> const char* {
         number = ShortestReal(Spectrel_BestMatchDbl(v.t[0], v.t[1], v.t[2], v.i[0], v.i[1], v.i[2],
                                                     v.i[3], v.r[0], v.r[1], v.r[2], v.i[4]));
         return number.c_str();
       }},
      {"Spectrel_BM_Expected_DeltaE", kBestMatchArgs,
       [](const Values& v, std::string&) {
         return Spectrel_BM_Expected_DeltaE(v.t[0], v.t[1], v.t[2], v.i[0], v.i[1], v.i[2], v.i[3],
                                            v.r[0], v.r[1], v.r[2], v.i[4]);
       }},
      {"AddKeyToPatch",
       {{'I', "key_count"},
        {'R', "key_width"},
        {'I', "patch_count"},
        {'R', "patch_width"},
        {'I', "reverse"}},
       [](const Values& v, std::string&) {
         // Kinds are interleaved on the command line but split by kind here: key_count,
         // patch_count and reverse are i[0..2], and the widths are r[0] and r[1].
         return AddKeyToPatch(v.i[0], v.r[0], v.i[1], v.r[1], v.i[2]);
       }},
      {"AddKeyToPatchShifted",
       {{'I', "key_count"},
        {'R', "key_width"},
        {'I', "patch_count"},
        {'R', "patch_width"},
        {'I', "first_key"},
        {'R', "shift"}},
       [](const Values& v, std::string&) {
         return AddKeyToPatchShifted(v.i[0], v.r[0], v.i[1], v.r[1], v.i[2], v.r[2]);
       }},
      {"Spectrel_SubstrateCorrectedColAim",
       {{'T', "aim_lab"}, {'T', "reference_paper_lab"}, {'T', "real_paper_lab"}},
       [](const Values& v, std::string&) {
         return Spectrel_SubstrateCorrectedColAim(v.t[0], v.t[1], v.t[2]);
       }},
      {"Spectrel_StringToString",
       {{'T', "first"}, {'T', "second"}},
       [](const Values& v, std::string&) { return Spectrel_StringToString(v.t[0], v.t[1]); }},
  };
  return exports;
}

// e.g. "Spectrel_DeltaE_CMC measured_lab:text reference_lab:text l:real c:real".
std::string Signature(const Export& e) {
  std::string s = e.name;
  for (const Arg& a : e.args) {
    s += ' ';
    s += a.name;
    s += a.kind == 'T' ? ":text" : a.kind == 'I' ? ":int" : ":real";
  }
  return s;
}

// Sent to stderr with exit code 2 on misuse, to stdout for --help.
void Usage(FILE* to) {
  std::fputs(
      "usage: spectrel EXPORT ARG...   call one export of libspectrel and print its result\n"
      "       spectrel --list          list the exports with their arguments\n"
      "       spectrel EXPORT --help   the arguments of one export\n"
      "       spectrel --help | --version\n"
      "Texts are passed as given; int and real arguments are decimal numbers.\n",
      to);
}

// The whole text must be one decimal int: "-7" passes, while "", "12a", "+3", " 3" or an
// out-of-range value fail.
bool ParseInt(const char* text, int& value) {
  const char* end = text + std::strlen(text);
  auto res = std::from_chars(text, end, value);
  return res.ec == std::errc() && res.ptr == end && res.ptr != text;
}

// Same rule for doubles: "1e3", "-0.5", "inf" and "nan" pass; a leading '+', blanks or an
// out-of-range value fail.
bool ParseReal(const char* text, double& value) {
  const char* end = text + std::strlen(text);
  auto res = std::from_chars(text, end, value);
  return res.ec == std::errc() && res.ptr == end && res.ptr != text;
}

}  // namespace

// Exit codes: 0 on success, 2 for usage or argument errors, 3 when the export returns null.
int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  // The options are tested first, so no export name can be one of them.
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    Usage(stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("spectrel " SPECTREL_VERSION);
    return 0;
  }
  if (command == "--list") {
    for (const Export& e : Exports())
      std::puts(Signature(e).c_str());
    return 0;
  }
  const Export* chosen = nullptr;
  // The search does not stop at a match; with distinct names the only match is the one kept.
  for (const Export& e : Exports()) {
    if (command == e.name) chosen = &e;
  }
  if (chosen == nullptr) {
    std::fprintf(stderr, "spectrel: unknown export '%s' (see spectrel --list)\n", argv[1]);
    return 2;
  }
  // Applies only when "--help" or "-h" is the sole argument, so a one-argument export can never
  // receive those words as its value.
  if (argc == 3 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h")) {
    std::printf("usage: spectrel %s\n", Signature(*chosen).c_str());
    return 0;
  }
  const int given = argc - 2;
  // The count must match exactly; a wrong count prints the signature and exits 2 before any
  // parsing.
  if (given != static_cast<int>(chosen->args.size())) {
    std::fprintf(stderr, "spectrel: %s takes %zu arguments, %d given\nusage: spectrel %s\n",
                 chosen->name, chosen->args.size(), given, Signature(*chosen).c_str());
    return 2;
  }
  Values values;
  for (int k = 0; k < given; ++k) {
    const Arg& a = chosen->args[static_cast<std::size_t>(k)];
    const char* text = argv[k + 2];
    if (a.kind == 'T') {
      values.t.push_back(text);
    } else if (a.kind == 'I') {
      int v = 0;
      if (!ParseInt(text, v)) {
        // The reported position counts from 1 after the export name.
        std::fprintf(stderr, "spectrel: argument %d (%s) must be an integer: '%s'\n", k + 1, a.name,
                     text);
        return 2;
      }
      values.i.push_back(v);
    } else {
      double v = 0;
      if (!ParseReal(text, v)) {
        std::fprintf(stderr, "spectrel: argument %d (%s) must be a number: '%s'\n", k + 1, a.name,
                     text);
        return 2;
      }
      values.r.push_back(v);
    }
  }
  // Declared here so that a result pointing into it stays valid until puts.
  std::string number;
  const char* result = chosen->call(values, number);
  // Nothing goes to stdout in this case.
  if (result == nullptr) {
    std::fputs("spectrel: the export returned no result (null text)\n", stderr);
    return 3;
  }
  std::puts(result);
  return 0;
}
