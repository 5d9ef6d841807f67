#!/bin/sh
# Stands in front of the program a benchmark times from its launch: writes the wall-clock time
# in nanoseconds to EVRIN_LAUNCH_FILE, then becomes EVRIN_REAL_BINARY with the same arguments,
# so the window (started by WebKitWebDriver) and Chromium are timed from the same kind of moment.
# With EVRIN_LAUNCH_LOG set, the program's error output is added to that file.
set -eu
date +%s%N > "$EVRIN_LAUNCH_FILE"
if [ -n "${EVRIN_LAUNCH_LOG:-}" ]; then
  exec "$EVRIN_REAL_BINARY" "$@" 2>>"$EVRIN_LAUNCH_LOG"
fi
exec "$EVRIN_REAL_BINARY" "$@"
