#!/bin/sh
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
    fi
  ) 9>"$WINEPREFIX/.tovin-server-lock"
fi
exec wine "$@"
