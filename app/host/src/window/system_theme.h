#pragma once
// Makes the web view's prefers-color-scheme follow the desktop. WebKitGTK reads the
// toolkit's prefer-dark setting and theme name, but not the freedesktop appearance
// setting that GNOME and KDE publish through the settings portal; the host reads that,
// follows its changes, and sets the toolkit's prefer-dark setting to match.
namespace host {

// Starts following the desktop; call once, after the toolkit has started.
void follow_system_theme();

}  // namespace host
