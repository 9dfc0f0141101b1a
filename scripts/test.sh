#!/usr/bin/env bash
# Installs what is missing, builds Tovin for i686 Windows and runs every test under Wine.
# Extra arguments go to ctest (for example: -R model, -V).
set -euo pipefail
source "$(dirname "$0")/env.sh"
trap tovin_cleanup EXIT

# What the prefix's user has stored, for the check after the run: the keys of HKCU\Software (all of
# the program's with their values, and the common dialogs' recent files and folders) and what the
# user's Temp, Documents, Music, Desktop and application data folders hold. The test programs keep
# theirs in stores of their own (tests/test_stores.cpp), so a run adds nothing here.
tovin_reg_query() {
  local out
  # (reg tells on standard output that a key is missing.)
  out=$(wine reg query "$@" 2>/dev/null | tr -d '\r') && printf '%s\n' "$out"
  return 0
}
tovin_user_stores() {
  local profile dir
  tovin_reg_query 'HKCU\Software' | grep -v '^HKEY_CURRENT_USER\\Software\\Tovin Test Stores$' || true
  tovin_reg_query 'HKCU\Software\Tovin' /s
  tovin_reg_query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32' /s
  profile=$(winepath -u "$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')" 2>/dev/null) || return 0
  for dir in Temp AppData/Local/Temp Documents Music Pictures Videos Desktop AppData/Roaming AppData/Local; do
    [ -d "$profile/$dir" ] || continue
    find -L "$profile/$dir" -mindepth 1 -maxdepth 1 ! -name tovin_test_stores ! -name '.*' 2>/dev/null | sort
  done
}

# The stores of test programs that ended without removing them (files of theirs were still open at
# their end, or they crashed or were killed): a program's lock file lives as long as it does.
tovin_sweep_test_stores() {
  local temp base id gone=()
  temp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null) || return 0
  base="${temp%/}/tovin_test_stores"
  for id in $(tovin_reg_query 'HKCU\Software\Tovin Test Stores' | sed -n 's/^HKEY_CURRENT_USER\\Software\\Tovin Test Stores\\//p'); do
    [ -e "$base/$id.lock" ] && continue
    wine reg delete "HKCU\\Software\\Tovin Test Stores\\$id" /f >/dev/null 2>&1 || true
    gone+=("key $id")
  done
  if [ -d "$base" ]; then
    for id in "$base"/*; do
      [ -d "$id" ] && [ ! -e "$id.lock" ] || continue
      rm -rf "$id"
      gone+=("folder ${id##*/}")
    done
    rmdir "$base" 2>/dev/null || true
  fi
  # The parent key goes once no program has one under it.
  if ! tovin_reg_query 'HKCU\Software\Tovin Test Stores' | grep -q '^HKEY_CURRENT_USER\\Software\\Tovin Test Stores\\'; then
    wine reg delete 'HKCU\Software\Tovin Test Stores' /f >/dev/null 2>&1 || true
  fi
  [ ${#gone[@]} = 0 ] || tovin_log "removed stores that ended test programs left: ${gone[*]}"
}

tovin_setup
before=$(mktemp)
after=$(mktemp)
tovin_user_stores >"$before"
cd "$TOVIN_BUILD"
status=0
# A test that fails runs once more: on a fresh machine the prefix's first seconds have broken
# the programs of the first wave (both runs are shown).
ctest --output-on-failure -j "${TOVIN_TEST_JOBS:-8}" --timeout 300 --repeat until-pass:2 "$@" || status=$?
tovin_sweep_test_stores
tovin_user_stores >"$after"
if ! diff -q "$before" "$after" >/dev/null; then
  tovin_log "the tests left this in the user's stores of the prefix ($WINEPREFIX):"
  diff "$before" "$after" | grep '^[<>]' >&2 || true
  status=1
fi
rm -f "$before" "$after"
exit $status
