#include "app/app_qxcockpit.h"
namespace qx {
void TAppQXCockpit::CommandCallback(const JsonValue&) {}
void TAppQXCockpit::LoopTimeoutFront() {}
void TAppQXCockpit::LoopTimeoutBack() {}
void TAppQXCockpit::TransferTogetherElapsed() {}
void TAppQXCockpit::StartCommandHandler(const std::string&) {}
void TAppQXCockpit::TransferUpper() {}
void TAppQXCockpit::TransferLower() {}
}  // namespace qx
