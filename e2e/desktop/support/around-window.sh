#!/bin/sh
# Started by WebKitWebDriver in place of the program: sets up what a desktop test asks for on
# the test's display, then becomes the real program (EVRIN_REAL_BINARY) with the driver's
# arguments.
#   EVRIN_WM=openbox        a real window manager (it does not draw KDE's shadow property)
#   EVRIN_WM=kde-shadow     no window manager, but a root _NET_SUPPORTED that lists
#                           _KDE_NET_WM_SHADOW, as KWin's does
#   EVRIN_PORTAL_FILE=path  a private session bus with a settings portal stand-in whose
#                           color-scheme is the number in that file
#   EVRIN_DISPLAY_FILE=path the display's name is written there for the test's own X tools
set -eu
if [ -n "${EVRIN_DISPLAY_FILE:-}" ]; then printf '%s\n' "$DISPLAY" > "$EVRIN_DISPLAY_FILE"; fi

wait_for_window_manager() {
  tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    [ "$tries" -lt 400 ] || { echo "no window manager came up" >&2; exit 1; }
    sleep 0.05
  done
}

case "${EVRIN_WM:-}" in
  openbox)
    openbox --sm-disable >/dev/null 2>&1 &
    wait_for_window_manager
    ;;
  kde-shadow)
    # Xvfb forgets every atom and property once its last client leaves: a watcher holds on.
    xprop -root -spy _NET_SUPPORTED >/dev/null 2>&1 &
    xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _KDE_NET_WM_SHADOW
    ;;
esac

if [ -n "${EVRIN_PORTAL_FILE:-}" ]; then
  # Debian's own Python has the GObject bindings; another one first on PATH may not.
  portal="$(dirname "$0")/settings-portal.py"
  exec dbus-run-session -- sh -c '
    /usr/bin/python3 "$1" "$EVRIN_PORTAL_FILE" &
    gdbus wait --session --timeout 20 org.freedesktop.portal.Desktop
    shift
    exec "$EVRIN_REAL_BINARY" "$@"' sh "$portal" "$@"
fi
exec "$EVRIN_REAL_BINARY" "$@"
