#pragma once
// One text frame a page sends over the headless bridge's WebSocket, read without a socket (the
// bridge and its fuzz target share it):
//   {"name": text, "p1": any, "p2": any}   a page call; a parameter that is no text is passed as
//                                          its JSON text, a missing or null one as ""
//   {"console": any}                        a line of the page's console (no text: its JSON text)
// Anything else, JSON nested deeper than ParseJson allows included, is no frame of ours.

#include <string>
#include <string_view>

namespace qx {

struct TPageFrame {
  enum class TKind { None, Call, Console };
  TKind kind = TKind::None;
  std::string name, p1, p2;  // a call
  std::string console;       // a console line
  std::string error;         // why a frame is None
};

TPageFrame ReadPageFrame(std::string_view text);

}  // namespace qx
