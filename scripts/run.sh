#!/usr/bin/env bash
# Builds Tovin and starts it under Wine with the given command-line options, e.g. scripts/run.sh /NOWINDOW /EXIT
set -euo pipefail
# In the user's own prefix: nothing the tests stored is there.
TOVIN_PREFIX_FOR=user
source "$(dirname "$0")/env.sh"
trap tovin_cleanup EXIT

tovin_setup
status=0
wine "$TOVIN_BUILD/bin/tovin.exe" "$@" || status=$?
exit $status
