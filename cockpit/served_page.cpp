#include "served_page.h"

#include <iostream>

#include "install/page_address_file.h"
#include "install/service_notify.h"

namespace qx {

gboolean QuitMainLoopOnSignal(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_CONTINUE;
}

void AnnouncePageAddress(const TServedPage& page, const std::string& address) {
  std::string error;
  const bool inFile = WritePageAddressFile(address, error, page.fileName);
  const std::string what = page.what;
  if (!inFile)
    std::cerr << "qxcockpit: the " << what << " address file is not written: " << error << "\n";
  if (OutputGoesToJournal() && inFile)
    std::cout << page.label << ": " << AddressWithoutToken(address) << " (with its token in "
              << PageAddressFilePath(page.fileName) << ")" << std::endl;
  else
    std::cout << page.label << ": " << address << std::endl;
  NotifyServiceManager(inFile ? "READY=1\nSTATUS=Serving the " + what + "; its address is in " +
                                    PageAddressFilePath(page.fileName)
                              : "READY=1\nSTATUS=Serving the " + what);
}

}  // namespace qx
