#!/usr/bin/env bash
# Has the CD tests burn their image into a folder, then reads it with the distribution's tools:
# bchunk splits the BIN into wave tracks (each must hold the project's render of its range),
# cuebreakpoints and cueprint read the sheet (track starts, pregaps, count, ISRC).
set -uo pipefail
exe=$1
for tool in bchunk cuebreakpoints cueprint; do
  command -v $tool >/dev/null || { echo "$tool is missing (scripts/env.sh installs bchunk and cuetools)"; exit 1; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
TOVIN_PROBE_DIR="Z:${dir//\//\\}" "$(dirname "$0")/../../scripts/wine-test.sh" "$exe" \
  --gtest_filter='CdBurnTest.TheLayoutBurnsToAnImageOfTheProjectsMix' --gtest_color=no || exit 1
fail=0
check() { if [ "$2" == "$3" ]; then echo "ok   $1: $2"; else echo "FAIL $1: got '$2', want '$3'"; fail=1; fi; }
cd "$dir" || exit 1
[ -f cdimage.cue ] && [ -f cdimage.bin ] || { echo "FAIL: no image written"; exit 1; }
check "tracks" "$(cueprint -d '%N' cdimage.cue)" "5"
check "track starts" "$(cuebreakpoints cdimage.cue | tr '\n' ' ')" "0:08.00 0:13.00 0:20.00 0:24.00 "
check "starts with pregaps" "$(cuebreakpoints --prepend-gaps cdimage.cue | tr '\n' ' ')" "0:07.00 0:13.00 0:19.00 0:24.00 "
check "titles" "$(cueprint -t '%t|' cdimage.cue)" "One|Two|Three|Four|Five|"
bchunk -w cdimage.bin cdimage.cue track >/dev/null || { echo "FAIL: bchunk could not split the image"; exit 1; }
for n in 01 02 04 05; do
  if [ ! -f track$n.wav ]; then echo "FAIL track$n.wav: not written"; fail=1; continue; fi
  if tail -c +45 track$n.wav | cmp -s - cdtrack$n.raw; then
    echo "ok   track $n: the project's render of its range"
  else
    echo "FAIL track $n: differs from the project's render of its range"; fail=1
  fi
done
exit $fail
