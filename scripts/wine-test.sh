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
# What else ran in the prefix when a test failed or was stopped: a stuck server, desktop or
# service shows there.
tovin_processes() {
  echo "[tovin] Wine's processes at the end of this test:"
  ps -eo pid,etimes,stat,args 2>/dev/null | grep -i -e 'wine' -e '\.exe' | grep -v -e grep -e ' ps ' | head -40
}
trap 'tovin_processes; kill "$pid" 2>/dev/null' TERM INT
# ctest ends a test past its limit without a word: shortly before that, say what else is running.
# (The sleep must not hold ctest's output open.)
( sleep "${TOVIN_TEST_WATCH:-280}" </dev/null >/dev/null 2>&1; kill -0 "$pid" 2>/dev/null && tovin_processes ) 2>/dev/null &
watch=$!
tail -n +1 --pid="$pid" -f "$out"
wait "$pid"
rc=$?
pkill -P "$watch" sleep 2>/dev/null
wait "$watch" 2>/dev/null
if [ "$rc" -eq 0 ] && ! grep -q '^\[  PASSED  \] [0-9]* test' "$out"; then
  echo "[tovin] the test program ended without its summary line: it crashed or stopped part way"
  rc=1
fi
[ "$rc" -eq 0 ] || tovin_processes
rm -f "$out"
exit "$rc"
