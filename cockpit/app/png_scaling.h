#pragma once
// Scaling a picture into a PNG file (gdk-pixbuf, no display needed), for the headless program
// too.

#include <string>

namespace qx {

// Scales the picture at `path` to `newHeight` pixels, keeping the aspect ratio (width rounded,
// at least 1), and saves it as PNG at `destinationPath`; false on any error.
bool ScalePngToHeight(const std::string& path, int newHeight, const std::string& destinationPath);

}  // namespace qx
