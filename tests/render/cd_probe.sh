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
# A disc made elsewhere: twelve seconds of ffmpeg's sine as raw CD audio, two tracks on a sheet.
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=441:sample_rate=44100:duration=12" -ac 2 -f s16le "$dir/made.bin" || exit 1
printf 'FILE "made.bin" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:05:00\r\n    INDEX 01 00:07:00\r\n' >"$dir/made.cue"
TOVIN_PROBE_DIR="Z:${dir//\//\\}" "$(dirname "$0")/../../scripts/wine-test.sh" "$exe" \
  --gtest_filter='CdBurnTest.TheLayoutBurnsToAnImageOfTheProjectsMix:CdBurnTest.AnImageMadeByOtherToolsIsExtracted' --gtest_color=no || exit 1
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
# The made disc's tracks, extracted, against the bytes ffmpeg wrote: 0-5 s, then 7-12 s.
extracted() {
  if [ -f extracted$1.wav ] && tail -c +45 extracted$1.wav | cmp -s - <(tail -c +$(($2 * 176400 + 1)) made.bin | head -c $(($3 * 176400))); then
    echo "ok   extracted track $1 equals the source"
  else
    echo "FAIL extracted track $1 differs from the source"; fail=1
  fi
}
extracted 01 0 5
extracted 02 7 5
exit $fail
