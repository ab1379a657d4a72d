// Keeping GTK from loading OpenGL, which the examples never draw with. When GTK opens an X
// display it probes GL (GTK 3 to pick its visuals, GTK 4 for them and for its renderer),
// which maps the GL driver and, with a software renderer, its shader compiler: 50 to 130 MB
// resident, against some 25 MB without. Call before GTK starts. A variable the user set
// wins: GDK_GL for GTK 3, GSK_RENDERER or a gl- flag in GDK_DEBUG for GTK 4 still bring GL.
// Qt 6 needs nothing of the kind: its widgets load the xcb GL integration only for a GL
// surface, so QT_XCB_GL_INTEGRATION and QT_QUICK_BACKEND stay the user's alone.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace ZembraFunctions::examples {

// GTK 3.24 reads GDK_GL=disable.
inline void KeepGtk3OffGl() { setenv("GDK_GL", "disable", /*overwrite=*/0); }

// GTK 4 reads gl-disable among GDK_DEBUG's flags, kept beside whatever else it holds.
inline void KeepGtk4OffGl() {
  const char* renderer = std::getenv("GSK_RENDERER");
  if (renderer && std::string_view(renderer) != "cairo") return;
  const char* debug = std::getenv("GDK_DEBUG");
  const std::string flags = debug ? debug : "";
  if (flags.find("gl-") != std::string::npos) return;
  setenv("GDK_DEBUG", flags.empty() ? "gl-disable" : (flags + ",gl-disable").c_str(), 1);
}

}  // namespace ZembraFunctions::examples
