#include "app/app_qxcockpit.h"
namespace qx {
void TAppQXCockpit::AddNewFolder() {}
void TAppQXCockpit::AddNewAppButton() {}
void TAppQXCockpit::OpenOtherApp(const std::string&) {}
void TAppQXCockpit::OpenLoop() {}
void TAppQXCockpit::OpenSettings() {}
void TAppQXCockpit::OpenKeyStatus() {}
void TAppQXCockpit::OpenTargets() {}
void TAppQXCockpit::CancelWindow() {}
void TAppQXCockpit::ShowOSK() {}
void TAppQXCockpit::SaveSettings(const std::string&) {}
void TAppQXCockpit::SaveTargets(const std::string&) {}
void TAppQXCockpit::SaveKeyStatus(const std::string&) {}
void TAppQXCockpit::LoadJob() {}
void TAppQXCockpit::SaveJob() {}
void TAppQXCockpit::LinearizeJob() {}
void TAppQXCockpit::OpenReportSheet(const std::string&) {}
void TAppQXCockpit::OpenReportJob(const std::string&) {}
void TAppQXCockpit::GenericTest() {}
void TAppQXCockpit::RunManualAliasTest(const std::string&, const std::string&) {}
}  // namespace qx
