#pragma once
// Where the operator finds the page address of the headless cockpit or of the shop overview (it
// holds the page's secret token): $XDG_RUNTIME_DIR/qxcockpit/page-address (overview-address),
// the folder 0700 and the file 0600. Without XDG_RUNTIME_DIR no file is written.

#include <string>

namespace qx {

// The file names in $XDG_RUNTIME_DIR/qxcockpit/: the headless cockpit's and the shop overview's.
inline constexpr const char* kPageAddressFile = "page-address";
inline constexpr const char* kOverviewAddressFile = "overview-address";

// Empty without XDG_RUNTIME_DIR.
std::string PageAddressFilePath(const std::string& fileName = kPageAddressFile);

// Writes the address and a newline (replacing the file of an earlier start in one rename);
// false when it could not be written (the reason in `error`).
bool WritePageAddressFile(const std::string& address, std::string& error,
                          const std::string& fileName = kPageAddressFile);

// Removes the file when it still holds `address` (a later program's file stays).
void RemovePageAddressFile(const std::string& address,
                           const std::string& fileName = kPageAddressFile);

// The address as it may be logged: the token's value replaced by "…".
std::string AddressWithoutToken(const std::string& address);

}  // namespace qx
