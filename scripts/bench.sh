#!/usr/bin/env bash
# Builds the timing programs under bench/ and runs each under Wine; each prints its own figures.
# Arguments name the programs to run (default: every bench_*), e.g. scripts/bench.sh bench_model
set -euo pipefail
source "$(dirname "$0")/env.sh"
trap tovin_cleanup EXIT

tovin_setup
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for src in "$TOVIN_ROOT"/bench/bench_*.cpp; do
    [ -e "$src" ] || continue
    programs+=("$(basename "$src" .cpp)")
  done
fi
status=0
for name in "${programs[@]}"; do
  tovin_log "running $name"
  wine "$TOVIN_BUILD/bin/$name.exe" || status=$?
done
exit $status
