#include "app/host/src/window/software_drawing.h"

#include <dlfcn.h>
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

namespace {

// Even with GPU buffers off, the engine opens an EGL display here at each web process launch,
// only to ask which render node to name to it (WebKitGTK 2.50, WebProcessPool's
// drmRenderNodeDevice); on a machine without one that display is Mesa's software rasteriser.
// GLVND reads its list of EGL drivers once per process, at the first EGL call: making that
// call while the list is pointed at no driver leaves this process without any, so the question
// gets the empty answer it would get anyway. The environment is put back at once, so the web
// processes started later find their drivers as usual. Runs before any other thread starts.
void keep_egl_drivers_out() {
  constexpr const char* kList = "__EGL_VENDOR_LIBRARY_FILENAMES";
  if (g_getenv(kList) || g_getenv("__EGL_VENDOR_LIBRARY_DIRS")) return;  // the person's choice
  void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!egl) return;
  using QueryString = const char* (*)(void*, int);
  auto query = reinterpret_cast<QueryString>(::dlsym(egl, "eglQueryString"));
  if (query) {
    g_setenv(kList, "/nonexistent/no-egl-driver.json", TRUE);
    constexpr int kEglExtensions = 0x3055;
    query(nullptr, kEglExtensions);
    g_unsetenv(kList);
  }
  // Stays loaded: the engine links it anyway, and closing it would forget the empty list.
}

}  // namespace

bool choose_software_drawing(bool automation) {
  if (usable_render_node()) return false;
  // Under WebDriver the engine is left as it is: WebKitGTK 2.50's WebDriver screenshot of the
  // view never answers when this process has no GL (GTK's or the engine's), and the desktop
  // tests take screenshots. Can go once a WebKitGTK release takes the screenshot without GL.
  if (automation) return true;
  // Without GPU buffers the engine hands the page's frames over in shared memory, as it would
  // without a GPU in any case.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // GTK 3 probes GLX as it opens an X11 display unless told not to.
  g_setenv("GDK_GL", "disable", FALSE);
  keep_egl_drivers_out();
  return true;
}

}  // namespace host
