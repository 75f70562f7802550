#include "app/app_qxcockpit.h"
namespace qx {
void TAppQXCockpit::PackageForDebugging() {}
}  // namespace qx
