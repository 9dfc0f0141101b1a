#!/usr/bin/env bash
# Builds Tovin and starts it under Wine with the given command-line options, e.g. scripts/run.sh /NOWINDOW /EXIT
set -euo pipefail
source "$(dirname "$0")/env.sh"
trap tovin_cleanup EXIT

tovin_setup
status=0
wine "$TOVIN_BUILD/bin/tovin.exe" "$@" || status=$?
exit $status
