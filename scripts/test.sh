#!/usr/bin/env bash
# Installs what is missing, builds Tovin for i686 Windows and runs every test under Wine.
# Extra arguments go to ctest (for example: -R model, -V).
set -euo pipefail
source "$(dirname "$0")/env.sh"
trap tovin_cleanup EXIT

tovin_setup
cd "$TOVIN_BUILD"
status=0
ctest --output-on-failure -j "${TOVIN_TEST_JOBS:-8}" --timeout 300 "$@" || status=$?
exit $status
