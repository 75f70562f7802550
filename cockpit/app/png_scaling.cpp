#include "app/png_scaling.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace qx {

bool ScalePngToHeight(const std::string& path, int newHeight, const std::string& destinationPath) {
  if (newHeight <= 0) return false;
  GError* error = nullptr;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!source) {
    if (error) g_error_free(error);
    return false;
  }
  const double width = gdk_pixbuf_get_width(source);
  const double height = gdk_pixbuf_get_height(source);
  const int newWidth = std::max(1, static_cast<int>(std::lround(width * newHeight / height)));
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, newWidth, newHeight, GDK_INTERP_BILINEAR);
  g_object_unref(source);
  if (!scaled) return false;
  const bool saved = gdk_pixbuf_save(scaled, destinationPath.c_str(), "png", &error, nullptr);
  g_object_unref(scaled);
  if (error) g_error_free(error);
  return saved;
}

}  // namespace qx
