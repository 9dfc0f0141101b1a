#!/bin/bash
# Runs one test program under Wine for ctest. When the prefix's server is not running (it ended, or
# something stopped it), it is started here with the prefix's services detached from our output: a
# service started by the test itself would keep ctest's pipe open until the last program of the run
# ends, and the test would seem to run for minutes.
if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
  (
    flock 9
    # (The server and the services must not keep the lock's descriptor.)
    if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
      bash -c 'source "$1/env.sh"; tovin_start_services' sh "$(dirname "$0")" </dev/null >/dev/null 2>&1 9>&-
      # The run's clean-up ends this server (and the keeper with it) too.
      touch "$WINEPREFIX/.tovin-server-restarted"
      echo "[tovin] the prefix's Wine server had ended: started again" >&2
    fi
  ) 9>"$WINEPREFIX/.tovin-server-lock"
fi

# A whole test program (as ctest runs it) passes only when it also printed its summary: a program
# that crashes or exits part way can still end with 0.
whole=0
for a in "$@"; do
  [ "$a" = "--gtest_color=no" ] && whole=1
done
[ "$whole" = 1 ] || exec wine "$@"

out=$(mktemp)
# Into a file, not a pipe, so that nothing the program leaves running holds ctest's output open.
wine "$@" >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null' TERM INT
tail -n +1 --pid="$pid" -f "$out"
wait "$pid"
rc=$?
if [ "$rc" -eq 0 ] && ! grep -q '^\[  PASSED  \] [0-9]* test' "$out"; then
  echo "[tovin] the test program ended without its summary line: it crashed or stopped part way"
  rc=1
fi
rm -f "$out"
exit "$rc"
