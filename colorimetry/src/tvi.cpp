// Tone value increase (dot gain) of tint patches against their nominal tone values: from
// densities (Yule-Nielsen / Murray-Davies, ISO 12647-2), from CIELAB tristimulus values
// (ISO 13655 Murray-Davies on X, Y or Z) and for spot colours (SCTV, ISO 20654).
#include <cmath>
#include <limits>
#include <optional>

#include "spectrel_internal.h"

namespace spectrel {
namespace {

struct Patch {
  long long number = 0;
  double density = 0.0;
  Lab lab;
};

long long PatchNumber(JsonValue entry) {
  return entry.Member("patch").Integer();
}

std::vector<Patch> ReadPatches(JsonValue array, bool colour) {
  std::vector<Patch> patches;
  for (JsonValue e = array.FirstChild(); e.Valid(); e = e.Next()) {
    if (e.IsNull()) continue;
    Patch p;
    p.number = PatchNumber(e);
    if (colour) {
      p.lab = ReadLab(e);
    } else {
      p.density = e.Member("density").Number();
    }
    patches.push_back(p);
  }
  return patches;
}

// The reference patch of a tint: the first patch numbered above the tint, or the one before it
// when that is nearer (the later one on equal distance); the last patch when none is above.
// Assumes the patches in ascending number order.
const Patch* NearestPatch(const std::vector<Patch>& patches, long long number) {
  if (patches.empty()) return nullptr;
  for (std::size_t i = 0; i < patches.size(); ++i) {
    if (patches[i].number <= number) continue;
    if (i == 0) return &patches[0];
    const double above = static_cast<double>(patches[i].number) - static_cast<double>(number);
    const double below = static_cast<double>(number) - static_cast<double>(patches[i - 1].number);
    return below < above ? &patches[i - 1] : &patches[i];
  }
  return &patches.back();
}

// Calls value(tint, point) for each tint patch of each point and writes the result object.
// A value that is not finite (overflowing input) leaves its patch out.
template <class Value>
void ToneValueExport(JsonValue root, bool colour, Value value, std::string& out) {
  const JsonValue points = root.Member("points");
  out.push_back('{');
  bool first_member = true;
  std::string name, values;
  for (JsonValue pv = points.FirstChild(); points.IsArray() && pv.Valid(); pv = pv.Next()) {
    if (pv.IsNull()) continue;
    const long long point = pv.Integer();
    name.clear();
    AppendInt(name, point);
    const JsonValue tints = root.Member(name);
    if (!tints.IsArray()) continue;
    values.clear();
    double mean = 0.0;  // running mean: stays finite where a plain sum could overflow
    long long count = 0;
    for (JsonValue t = tints.FirstChild(); t.Valid(); t = t.Next()) {
      if (t.IsNull()) continue;
      Patch tint;
      tint.number = PatchNumber(t);
      if (colour) {
        tint.lab = ReadLab(t);
      } else {
        tint.density = t.Member("density").Number();
      }
      const std::optional<double> v = value(tint, static_cast<double>(point));
      if (!v || !std::isfinite(*v)) continue;
      const double magnitude = std::fabs(*v);
      ++count;
      mean += (magnitude - mean) / static_cast<double>(count);
      if (!values.empty()) values.push_back(',');
      values.append(R"({"patch": )");
      AppendInt(values, tint.number);
      values.append(R"(, "value": )");
      AppendFixed(values, magnitude, 2);
      values.push_back('}');
      if (values.size() >= kMaxResultChars) break;  // too long to be returned anyway
    }
    if (count == 0) continue;
    if (!first_member) out.push_back(',');
    first_member = false;
    out.push_back('"');
    out.append(name);
    out.append(R"(":{"average":)");
    AppendFixed(out, mean, 2);
    out.append(R"(,"values":[)");
    out.append(values);
    out.append("]}");
    if (out.size() >= kMaxResultChars) return;
  }
  out.push_back('}');
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ISO 20654 spot colour tone value distance between two CIELAB colours.
double SpotDistance(const Lab& c1, const Lab& c2) {
  const double dx = (c1.L + 0.232 * c1.a) - (c2.L + 0.232 * c2.a);
  const double dy = c1.L - c2.L;
  const double dz = (c1.L - 0.58 * c1.b) - (c2.L - 0.58 * c2.b);
  return std::sqrt((dx * dx + dy * dy + dz * dz) / 3.0);
}

}  // namespace

// Yule-Nielsen tone value (ISO 12647-2 / Murray-Davies for n = 1):
// tone = 100 (1 - 10^((Dp - Dt) / n)) / (1 - 10^((Dp - Ds) / n)). A factor of 0 (undefined)
// is taken as 1, like a missing one.
void DensityToDotGainExport(const char* set, std::string& out) {
  const JsonDocument doc(set, Argument{1});
  const JsonValue root = doc.Root();
  double n = root.Member("yule_nielson_factor").Number();
  if (n == 0.0) n = 1.0;
  const double paper = root.Member("paper_density").Number();
  const std::vector<Patch> solids = ReadPatches(root.Member("solid_patches"), false);
  ToneValueExport(
      root, false,
      [&](const Patch& tint, double point) -> std::optional<double> {
        const Patch* solid = NearestPatch(solids, tint.number);
        if (solid == nullptr) return std::nullopt;
        const double a = 1.0 - std::pow(10.0, (paper - solid->density) / n);
        const double tone =
            a == 0.0 ? 0.0 : 100.0 * (1.0 - std::pow(10.0, (paper - tint.density) / n)) / a;
        return point - tone;
      },
      out);
}

// Murray-Davies on the tristimulus value of the ink's complementary filter (ISO 13655): cyan X,
// magenta and black Y, yellow Z; "spot" gives the spot colour distance of tint and paper.
void LabToDotGainExport(const char* set, std::string& out) {
  const JsonDocument doc(set, Argument{1});
  const JsonValue root = doc.Root();
  const std::string_view filter = root.Member("filter").Text();
  int component = -1;  // 0 X, 1 Y, 2 Z
  bool spot = false;
  if (EqualsIgnoreCase(filter, "cyan")) {
    component = 0;
  } else if (EqualsIgnoreCase(filter, "magenta") || EqualsIgnoreCase(filter, "black")) {
    component = 1;
  } else if (EqualsIgnoreCase(filter, "yellow")) {
    component = 2;
  } else if (EqualsIgnoreCase(filter, "spot")) {
    spot = true;
  }
  const std::vector<Patch> solids = ReadPatches(root.Member("solid_patches"), true);
  const std::vector<Patch> papers = ReadPatches(root.Member("paper_patches"), true);
  const Lab paper_lab = papers.empty() ? Lab{} : papers.front().lab;
  auto pick = [component](const Xyz& xyz) {
    return component == 0 ? xyz.X : component == 1 ? xyz.Y : xyz.Z;
  };
  ToneValueExport(
      root, true,
      [&](const Patch& tint, double point) -> std::optional<double> {
        if (spot) return SpotDistance(tint.lab, paper_lab);
        if (component < 0) return 0.0;
        const Patch* solid = NearestPatch(solids, tint.number);
        const Lab solid_lab = solid == nullptr ? Lab{} : solid->lab;
        const double pp = pick(XyzFromLabToneValue(paper_lab, kWhiteToneValue));
        const double ps = pick(XyzFromLabToneValue(solid_lab, kWhiteToneValue));
        const double pt = pick(XyzFromLabToneValue(tint.lab, kWhiteToneValue));
        if (pp == ps) return 0.0;
        return 100.0 * (pp - pt) / (pp - ps) - point;
      },
      out);
}

// ISO 20654 spot colour tone value: SCTV = 100 V(tint, paper) / V(solid, paper).
void LabToDotGainSctvExport(const char* set, std::string& out) {
  const JsonDocument doc(set, Argument{1});
  const JsonValue root = doc.Root();
  const std::vector<Patch> solids = ReadPatches(root.Member("solid_patches"), true);
  const std::vector<Patch> papers = ReadPatches(root.Member("paper_patches"), true);
  ToneValueExport(
      root, true,
      [&](const Patch& tint, double point) -> std::optional<double> {
        const Patch* solid = NearestPatch(solids, tint.number);
        const Patch* paper = NearestPatch(papers, tint.number);
        const Lab solid_lab = solid == nullptr ? Lab{} : solid->lab;
        const Lab paper_lab = paper == nullptr ? Lab{} : paper->lab;
        double divisor = SpotDistance(solid_lab, paper_lab);
        if (divisor == 0.0) divisor = 1.0;
        return 100.0 * SpotDistance(tint.lab, paper_lab) / divisor - point;
      },
      out);
}

}  // namespace spectrel
