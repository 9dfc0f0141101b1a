#!/usr/bin/env bash
# Has the Video CD tests burn a Video CD image and a data CD image, then reads them with the
# distribution's tools: vcd-info (vcdimager) reads the Video CD's file system, its INFO.VCD and
# ENTRIES.VCD and the MPEG track; isoinfo lists the data CD and extracts its file.
set -uo pipefail
exe=$1
for tool in vcd-info isoinfo; do
  command -v $tool >/dev/null || { echo "$tool is missing (scripts/env.sh installs vcdimager and genisoimage)"; exit 1; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
TOVIN_PROBE_DIR="Z:${dir//\//\\}" "$(dirname "$0")/../../scripts/wine-test.sh" "$exe" \
  --gtest_filter='VcdProbe.*' --gtest_color=no || exit 1
cd "$dir" || exit 1
fail=0
has() { if grep -q -- "$2" <<<"$3"; then echo "ok   $1"; else echo "FAIL $1: no '$2' in:"; echo "$3" | head -40; fail=1; fi; }
[ -f vcd.cue ] && [ -f vcd.bin ] || { echo "FAIL: no Video CD image written"; exit 1; }
info=$(vcd-info --cue-file vcd.cue --no-banner 2>&1)
has "a Video CD 2.0" "VIDEO_CD" "$info"
has "the MPEG track's file" "LSN    450\].*AVSEQ01.DAT" "$info"
has "one entry, at the MPEG track's start" "ENTRY\[00\]: track#  1 (SEQUENCE\[0\]), LSN    450" "$info"
has "the MPEG track, mode 2" "2: 00:08:00  000450  XA" "$info"
has "an NTSC track" "pal flags: 00000000 00000000" "$info"
[ -f data.bin ] || { echo "FAIL: no data CD image written"; exit 1; }
list=$(isoinfo -i data.bin -l 2>&1)
has "the movie in the root" "MY_MOVIE.MPG;1" "$list"
if isoinfo -i data.bin -x '/MY_MOVIE.MPG;1' | cmp -s - movie.mpg; then
  echo "ok   the data CD's file equals the movie"
else
  echo "FAIL the data CD's file differs from the movie"; fail=1
fi
exit $fail
