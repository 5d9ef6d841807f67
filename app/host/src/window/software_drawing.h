#pragma once
// Whether the window has a GPU to draw with, and what the toolkit and the web engine are told
// when it has none.
//
// Without a GPU every GL probe ends in Mesa's software rasteriser, which maps LLVM (about
// 20 MB) into the process that asked, only to learn there is nothing to accelerate: GTK probes
// GLX as it opens the display, and the engine sets up GPU buffer sharing and an EGL display to
// learn which render node to hand the web process. A window drawing on the CPU needs none of
// it.
#include <filesystem>

namespace host {

// True when some DRM render node (renderD*) in `folder` opens for reading and writing, which
// is what the engine needs to draw on a GPU.
bool usable_render_node(const std::filesystem::path& folder = "/dev/dri");

// Decides, before the toolkit and the engine start, whether the window draws in software, and
// if so tells them. A variable the person has set themselves is left as it is, and a machine
// with a usable render node keeps their own choices, as does a window driven over WebDriver
// (`automation`), whose screenshots need GL. True when the window draws in software.
bool choose_software_drawing(bool automation);

}  // namespace host
