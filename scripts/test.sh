#!/usr/bin/env bash
# Installs what is missing, builds Tovin for i686 Windows and runs every test under Wine.
# Extra arguments go to ctest (for example: -R model, -V).
set -euo pipefail
source "$(dirname "$0")/env.sh"
trap tovin_cleanup EXIT

tovin_setup
cd "$TOVIN_BUILD"
status=0
# A test that fails runs once more: on a fresh machine the prefix's first seconds have broken
# the programs of the first wave (both runs are shown).
ctest --output-on-failure -j "${TOVIN_TEST_JOBS:-8}" --timeout 300 --repeat until-pass:2 "$@" || status=$?
exit $status
