#!/usr/bin/env bash
# Shared set-up of scripts/test.sh, run.sh and bench.sh: packages, configure, the Wine prefix and a display.
# Sourced, not run. Sets TOVIN_ROOT, TOVIN_BUILD, WINEPREFIX, DISPLAY; tovin_cleanup stops what it started.
# The tests run in a prefix of their own (build/i686/wineprefix); a script that starts the program
# for the user sets TOVIN_PREFIX_FOR=user before sourcing this and gets the user's prefix
# (build/i686/userprefix), in which no test ever runs. WINEPREFIX, when set, names the prefix instead.

TOVIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOVIN_PRESET=${TOVIN_PRESET:-i686}
TOVIN_BUILD=${TOVIN_BUILD:-$TOVIN_ROOT/build/$TOVIN_PRESET}
TOVIN_TEST_PREFIX=$TOVIN_BUILD/wineprefix
if [ "${TOVIN_PREFIX_FOR:-tests}" = user ]; then
  export WINEPREFIX=${WINEPREFIX:-$TOVIN_BUILD/userprefix}
else
  export WINEPREFIX=${WINEPREFIX:-$TOVIN_TEST_PREFIX}
  TOVIN_TEST_PREFIX=$WINEPREFIX
fi
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs when the prefix boots.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

_tovin_started_xvfb=""
_tovin_started_server=""
_tovin_keeper=""

tovin_log() { printf '[tovin] %s\n' "$*" >&2; }

tovin_install_packages() {
  local need=()
  command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
  command -v cmake >/dev/null || need+=(cmake)
  command -v ninja >/dev/null || need+=(ninja-build)
  command -v wine >/dev/null || need+=(wine)
  dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
  command -v Xvfb >/dev/null || need+=(xvfb)
  command -v xauth >/dev/null || need+=(xauth)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  command -v import >/dev/null || need+=(imagemagick)
  # The open tests make their archives with the zip tool.
  command -v zip >/dev/null || need+=(zip)
  command -v unzip >/dev/null || need+=(unzip)
  # The render tests read their files back with ffprobe.
  command -v ffprobe >/dev/null || need+=(ffmpeg)
  # The CD tests read their disc images back with these.
  command -v bchunk >/dev/null || need+=(bchunk)
  command -v cueprint >/dev/null || need+=(cuetools)
  # The Video CD and data CD images are read back with vcd-info and isoinfo.
  command -v vcd-info >/dev/null || need+=(vcdimager)
  command -v isoinfo >/dev/null || need+=(genisoimage)
  # The model view's OpenGL path: Wine's 32-bit OpenGL needs Mesa's i386 libraries (without them
  # no pixel format is offered and the view keeps GDI).
  [ -e /usr/lib/i386-linux-gnu/libGL.so.1 ] || need+=(libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386)
  [ ${#need[@]} -eq 0 ] && return 0
  tovin_log "installing: ${need[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
}

tovin_configure() {
  if [ ! -f "$TOVIN_BUILD/build.ninja" ]; then
    tovin_log "configuring $TOVIN_BUILD"
    cmake --preset "$TOVIN_PRESET" -S "$TOVIN_ROOT" -B "$TOVIN_BUILD" -DTOVIN_WINEPREFIX="$TOVIN_TEST_PREFIX" >/dev/null
  fi
}

tovin_build() {
  cmake --build "$TOVIN_BUILD" -- -k 0 "$@"
}

# A display for windows: the caller's, or an Xvfb of our own. Xvfb picks the free number itself and
# writes it when it is ready: runs starting at the same moment never share one display (and with it
# the clipboard, the focus and the cursor of each other's tests).
tovin_start_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local numfile n="" i
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  _tovin_started_xvfb=$!
  for i in $(seq 1 400); do
    # The number comes in one write, with its newline.
    n=$(tr -dc 0-9 <"$numfile")
    [ -n "$n" ] && break
    kill -0 "$_tovin_started_xvfb" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$numfile"
  if [ -z "$n" ]; then
    tovin_log "Xvfb did not come up"
    return 1
  fi
  export DISPLAY=:$n
}

# The prefix boots once, with the display up, so that its desktop can show windows.
tovin_start_wine() {
  local stamp="$WINEPREFIX/.tovin-ready-2" setup=0
  if [ ! -f "$stamp" ]; then
    setup=1
    tovin_log "creating Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1
    # Unmanaged top-level windows: without a window manager a managed window waits 2 s to be mapped.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$stamp"
  fi
  # A crashing test ends at once with its fault code: without this the debugger's crash dialog
  # waits, unseen, until the test's timeout.
  if [ ! -f "$WINEPREFIX/.tovin-nocrashdialog" ]; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    touch "$WINEPREFIX/.tovin-nocrashdialog"
    setup=1
  fi
  # The server a set-up command started ends with its last program: it must be gone before ours
  # starts. Otherwise the tests connect to it while it shuts down, and when it is gone the programs
  # of the first wave crash or hang until their timeout.
  if [ "$setup" = 1 ]; then
    wineserver -w
  fi
  # A persistent server keeps each test process start short.
  # (When one already runs for this prefix it is left running at the end.)
  if wineserver -p 2>/dev/null; then
    _tovin_started_server=1
  fi
  tovin_start_services
}

# The prefix's services and its desktop, detached from our pipes: a service started by the first
# test would inherit ctest's output pipe and hold the test open until the run ends. The desktop is
# made before any test and held for the whole run (tests/desktop_keeper.cpp). Also run by
# scripts/wine-test.sh when it had to start the server again.
tovin_start_services() {
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  local keeper="${WINEPREFIX%/*}/bin/desktop_keeper.exe" ready="$WINEPREFIX/.tovin-desktop-held" i
  [ -f "$keeper" ] || return 0
  rm -f "$ready"
  wine "$keeper" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 9>&- &
  _tovin_keeper=$!
  for i in $(seq 1 600); do
    [ -e "$ready" ] && break
    kill -0 "$_tovin_keeper" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -e "$ready" ]; then
    tovin_log "the desktop keeper did not start"
    return 0
  fi
  tovin_probe_windows
}

# A wave of programs that each make a window and end, started together as the first tests are:
# on a freshly booted prefix, programs that made their windows in its first seconds have hung or
# died, so the tests start only once a whole wave gets through. A wave stuck past its limit is
# ended, and the next one tried.
tovin_probe_windows() {
  local keeper="${WINEPREFIX%/*}/bin/desktop_keeper.exe" wave i pids failed
  for wave in 1 2 3 4 5; do
    pids=()
    for i in 1 2 3 4 5 6 7 8; do
      timeout -k 5 30 wine "$keeper" /probe </dev/null >/dev/null 2>&1 9>&- &
      pids+=($!)
    done
    failed=0
    for i in "${pids[@]}"; do
      wait "$i" || failed=1
    done
    [ "$failed" = 0 ] && return 0
    tovin_log "windows could not be made in wave $wave of the start-up probe: trying again"
    sleep 1
  done
  tovin_log "windows still cannot be made: the tests may fail"
}

tovin_cleanup() {
  if [ -n "${_tovin_keeper:-}" ]; then
    kill "$_tovin_keeper" 2>/dev/null || true
    wait "$_tovin_keeper" 2>/dev/null || true
    _tovin_keeper=""
  fi
  # Ours, or one that scripts/wine-test.sh started again during the run.
  if [ -n "$_tovin_started_server" ] || [ -e "$WINEPREFIX/.tovin-server-restarted" ]; then
    rm -f "$WINEPREFIX/.tovin-server-restarted"
    wineserver -k 2>/dev/null || true
    _tovin_started_server=""
  fi
  if [ -n "$_tovin_started_xvfb" ]; then
    kill "$_tovin_started_xvfb" 2>/dev/null || true
    wait "$_tovin_started_xvfb" 2>/dev/null || true
    _tovin_started_xvfb=""
  fi
}

# What every script does before its own work: packages, configure, display, build, prefix.
tovin_setup() {
  tovin_install_packages
  tovin_configure
  tovin_start_display
  tovin_build
  # After the build: the server then starts (and stays) just before the programs need it.
  tovin_start_wine
}
