/*
 * Puts the import's free functions DetectScanType and ConvertScanText behind the IScanConverter
 * interface, so code holding only that interface can detect and convert scan text.
 */
#include "tasks/scan_converter_import.h"

#include "import/scan_front.h"

namespace qx {
namespace {

class TImportScanConverter final : public IScanConverter {
 public:
  std::string DetectScanType(std::string_view text) override { return qx::DetectScanType(text); }
  JsonValue ConvertScanText(std::string_view text, std::string_view scanType, ICouchDB& client,
                            const TConsoleLine& consoleLog) override {
    // The qx:: qualifier is needed because an unqualified name here would find this member itself
    // and recurse.
    return qx::ConvertScanText(text, scanType, client, consoleLog);
  }
};

}  // namespace

std::unique_ptr<IScanConverter> NewImportScanConverter() {
  // The class holds no state, so each new instance behaves the same.
  return std::make_unique<TImportScanConverter>();
}

}  // namespace qx
