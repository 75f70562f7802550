// X-Rite XML scan files (document element "PostScan"): sheet, press, ink and best-match
// information and the patch table.
#include <map>

#include "colour/colors.h"
#include "import/provider_xrite.h"
#include "import/xml_reading.h"
#include "text/numbers.h"

namespace qx {

namespace {

// A missing child gives the empty text, since pugixml hands back a null node for it and a null
// node's text reads as "".
std::string Text(const pugi::xml_node& parent, const char* name) {
  return parent.child(name).text().get();
}

// The child's text goes to ReadNumberTolerant with 0 as its second argument; a missing child
// reaches it as empty text.
double Number(const pugi::xml_node& parent, const char* name) {
  return ReadNumberTolerant(Text(parent, name), 0);
}

// A strict integer child; a missing child leaves the value 0.
int StrictInteger(const pugi::xml_node& parent, const char* name) {
  const pugi::xml_node child = parent.child(name);
  return child ? StrictIntegerText(child) : 0;
}

// The children V, C, M and Y fill the density in that order; on a null node, such as a patch
// without that element, all four are read from empty text.
TPatchDensity Density(const pugi::xml_node& node) {
  return {Number(node, "V"), Number(node, "C"), Number(node, "M"), Number(node, "Y")};
}

TLAB Lab(const pugi::xml_node& node) {
  return {Number(node, "L"), Number(node, "a"), Number(node, "b")};
}

// Label rules raise without knowing the element; say which one it was.
template <class F>
auto InElement(const pugi::xml_node& element, F read) {
  // Only EImportError is caught, and it is raised again with the element's path appended; any
  // other exception passes unchanged, and the result is whatever read returns.
  try {
    return read();
  } catch (const EImportError& e) {
    throw EImportError(std::string(e.what()) + " in element " + ElementPath(element));
  }
}

// Each field is copied as written and an absent child leaves it empty; an empty Scanside may be
// filled later by ReadBestMatch.
TSheetInformation ReadSheet(const pugi::xml_node& sheetNode) {
  TSheetInformation sheet;
  sheet.ProjectName = Text(sheetNode, "ProjectName");
  sheet.JobName = Text(sheetNode, "JobName");
  sheet.Mode = Text(sheetNode, "Mode");
  sheet.DensityStatus = Text(sheetNode, "DensityStatus");
  sheet.MinusPaper = Text(sheetNode, "MinusPaper");
  sheet.Ill_Obs = Text(sheetNode, "Ill_Obs");
  sheet.ScanDate = Text(sheetNode, "ScanDate");
  sheet.ScanTime = Text(sheetNode, "ScanTime");
  sheet.SheetSize = Text(sheetNode, "SheetSize");
  sheet.SheetNumber = Text(sheetNode, "SheetNumber");
  sheet.Scanside = Text(sheetNode, "Scanside");
  return sheet;
}

TPressInformation ReadPress(const pugi::xml_node& pressNode) {
  TPressInformation press;
  press.PressName = Text(pressNode, "PressName");
  press.NumberKeys = StrictInteger(pressNode, "NumberKeys");
  press.NumberPrintingUnits = StrictInteger(pressNode, "NumberPrintingUnits");
  press.KeySize = Number(pressNode, "KeySize");
  return press;
}

TInkInformation ReadInks(const pugi::xml_node& inkNode) {
  TInkInformation inks;
  // NumberOfInks is read as stated, not counted, so it can differ from the size of Inks; its own
  // element has no InkName and is skipped by the loop.
  inks.NumberOfInks = StrictInteger(inkNode, "NumberOfInks");
  for (pugi::xml_node child : inkNode.children()) {
    if (child.type() != pugi::node_element || !child.child("InkName") ||
        !child.child("PrintingUnit"))
      continue;
    TInk ink;
    const std::string label = Text(child, "InkName");
    ink.InkName = TProviderXRite::GetSVFUnitName(label);
    ink.PrintingUnit = StrictIntegerText(child.child("PrintingUnit"));
    // A label the unit-number rule refuses raises EImportError naming the InkName element; the
    // name taken just before is not wrapped this way.
    ink.UnitNumberAfterDot =
        InElement(child.child("InkName"), [&] { return TProviderXRite::GetSVFUnitNumber(label); });
    inks.Inks.push_back(std::move(ink));
  }
  return inks;
}

// Best match: unit (decimal text) -> zone (text as written) -> required density.
using TBestMatch = std::map<std::string, std::map<std::string, double>>;

// The best-match table; a sheet without a scan side gets the one the first ink's label names
// ("(2." for the bottom).
TBestMatch ReadBestMatch(const pugi::xml_node& bestMatchNode, TSheetInformation& sheet) {
  TBestMatch bestMatch;
  for (pugi::xml_node child : bestMatchNode.children()) {
    if (child.type() != pugi::node_element) continue;
    // Zone entries without an ink have no unit to belong to: skipped.
    if (!child.child("InkName")) continue;
    const std::string label = Text(child, "InkName");
    const int unit =
        InElement(child.child("InkName"), [&] { return TProviderXRite::GetSVFUnitNumber(label); });
    // The key is the unit number's decimal text (unit 3 gives "3"), which ReadPatch matches
    // against a patch's PrintingUnit text.
    auto& zones = bestMatch[std::to_string(unit)];
    // A later entry for the same unit replaces the zones of an earlier one, so the last entry
    // wins.
    zones.clear();
    if (sheet.Scanside.empty()) {
      // Only the first entry with an InkName decides, since Scanside is non-empty afterwards:
      // "Cyan (2.1)" has "(2." from its last "(" and gives Bottom, while "Cyan (1.1)" or a label
      // without "(" gives Top.
      const std::size_t paren = label.rfind('(');
      sheet.Scanside =
          paren != std::string::npos && label.compare(paren, 3, "(2.") == 0 ? "Bottom" : "Top";
    }
    // Zone numbers stay text, so a patch's Key 7 looks up "7" and does not find a zone written
    // "07"; a repeated ZoneNum overwrites the earlier density.
    for (pugi::xml_node zone : child.children())
      if (zone.child("ZoneNum") && zone.child("RequiredDensity"))
        zones[Text(zone, "ZoneNum")] = Number(zone, "RequiredDensity");
  }
  return bestMatch;
}

TPatchInformation ReadPatch(const pugi::xml_node& node, const TBestMatch& bestMatch) {
  TPatchInformation patch;
  patch.PatchNumber = StrictInteger(node, "PatchNumber");
  patch.Key = StrictInteger(node, "Key");
  patch.Dist = Number(node, "Dist");
  patch.PatchType = Text(node, "Type");
  patch.PrintingUnit = Text(node, "PrintingUnit");
  patch.Dud = Text(node, "Dud");
  patch.Channel = Text(node, "Channel");
  patch.TargetDensity = Density(node.child("TargetDensity"));
  patch.MeasuredDensity = Density(node.child("MeasuredDensity"));
  patch.MeasuredColor = Lab(node.child("MeasuredColor"));
  patch.TargetColor = Lab(node.child("TargetColor"));
  std::size_t j = 0;
  // At most 31 values (400..700 nm); further ones have no place and are left out.
  for (pugi::xml_node value : node.child("MeasuredSpectral").children()) {
    // Non-element children, such as comments or whitespace text, take no slot, so j counts only
    // value elements.
    if (value.type() != pugi::node_element) continue;
    if (j == patch.MeasuredSpectral.size()) break;
    patch.MeasuredSpectral[j++] = ReadNumberTolerant(value.text().get(), 0);
  }
  // Only Solid patches look up a best match: PrintingUnit "2" and Key 14 read
  // bestMatch["2"]["14"]; a known unit without that zone gives 0, and an unknown unit leaves
  // BestMatchDensity untouched.
  if (patch.PatchType == "Solid") {
    if (auto unit = bestMatch.find(patch.PrintingUnit); unit != bestMatch.end()) {
      const auto zone = unit->second.find(std::to_string(patch.Key));
      patch.BestMatchDensity = zone != unit->second.end() ? zone->second : 0;
    }
  }
  return patch;
}

}  // namespace

// The sheet is read first because ReadBestMatch may fill its Scanside, and the best-match table
// must exist before patches look densities up in it; the document element's name is not checked
// here.
TBaseMeasurementXRite TProviderXRite::ParseXML(std::string_view text) {
  TBaseMeasurementXRite result;
  pugi::xml_document document;
  LoadXml(document, text);
  const pugi::xml_node root = document.document_element();
  result.SheetInformation = ReadSheet(root.child("SheetInformation"));
  result.PressInformation = ReadPress(root.child("PressInformation"));
  result.InkInformation = ReadInks(root.child("InkInformation"));
  const TBestMatch bestMatch =
      ReadBestMatch(root.child("BestMatchInformation"), result.SheetInformation);
  const pugi::xml_node patchesNode =
      root.child("PatchInformation").child("Colorbar").child("Patches");
  for (pugi::xml_node node : patchesNode.children()) {
    // Only element children with a PatchNumber become patches, in document order.
    if (node.type() != pugi::node_element || !node.child("PatchNumber")) continue;
    result.Patches.push_back(ReadPatch(node, bestMatch));
  }
  return result;
}

}  // namespace qx
