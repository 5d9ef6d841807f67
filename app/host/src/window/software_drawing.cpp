#include "app/host/src/window/software_drawing.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include <glib.h>

namespace host {

namespace fs = std::filesystem;

bool usable_render_node(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().string().starts_with("renderD")) continue;
    const int fd = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

bool choose_software_drawing(bool automation) {
  if (usable_render_node()) return false;
  // The engine otherwise opens an EGL display only to ask which render node the web process
  // should use. There is none: a path that opens as no device leaves the web process drawing
  // without one, as it would have anyway.
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", FALSE);
  if (automation) {
    // WebKitGTK 2.50's WebDriver screenshot of the view never answers when this process has
    // no GL display, and the desktop tests take screenshots: under automation the buffers are
    // only declared shared memory, which spares the engine's GPU buffer set-up in the web
    // process but leaves GL here. Can go once a WebKitGTK release takes the screenshot
    // without GL.
    g_setenv("WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1", FALSE);
    return true;
  }
  // Without GPU buffers the engine hands the page's frames over in shared memory, as it would
  // without a GPU in any case, and never sets up GL in this process.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // GTK 3 probes GLX as it opens an X11 display unless told not to.
  g_setenv("GDK_GL", "disable", FALSE);
  return true;
}

}  // namespace host
