#!/bin/sh
# Started by WebKitWebDriver in place of the program: gives it a session bus of its own whose
# notification service is the test's stand-in (notification-service.py, logging to the folder
# EVRIN_NOTICES_DIR), then becomes the real program (EVRIN_REAL_BINARY) with the driver's
# arguments.
set -eu
service="$(dirname "$0")/notification-service.py"
# Debian's own Python has the GObject bindings; another one first on PATH may not.
exec dbus-run-session -- sh -c '
  /usr/bin/python3 "$1" "$EVRIN_NOTICES_DIR" &
  gdbus wait --session --timeout 20 org.freedesktop.Notifications
  shift
  exec "$EVRIN_REAL_BINARY" "$@"' sh "$service" "$@"
