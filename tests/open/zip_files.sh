#!/usr/bin/env bash
# Has the open tests write a project (ZipFiles.*, stage "sources"), zips it with the system's zip
# tool in the forms users meet (deflated with folders, stored, encrypted, with a member that climbs
# out of its folder, cut short, one member's data damaged), then runs the tests that open them
# (stage "open").
set -uo pipefail
exe=$1
command -v zip >/dev/null || { echo "zip is missing (scripts/env.sh installs it)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
run() {
  TOVIN_ZIP_DIR="Z:${dir//\//\\}" TOVIN_ZIP_STAGE=$1 "$(dirname "$0")/../../scripts/wine-test.sh" "$exe" \
    --gtest_filter='ZipFiles.*' --gtest_color=no
}
run sources || exit 1
cd "$dir/src" || exit 1
[ -f show.tov ] && [ -f media/tone.wav ] || { echo "the sources were not written"; exit 1; }
# Five MB of text that compresses (many dynamic blocks), one MB of bytes that do not (stored blocks).
seq 1 100000 | sed 's/$/ take of the scene, with some words that repeat/' >media/lines.txt
head -c 1000000 /dev/urandom >media/noise.bin
printf 'Notes for the editor.\r\nThe show opens from this archive.\r\n' >notes.txt
zip -q -r -9 ../deflated.zip show.tov media notes.txt || exit 1
zip -q -r -0 ../stored.zip show.tov media notes.txt || exit 1
zip -q -P secret ../encrypted.zip notes.txt || exit 1
(cd media && zip -q ../../climbing.zip ../notes.txt) || exit 1
cd "$dir" || exit 1
unzip -l climbing.zip | grep -q '\.\./notes.txt' || { echo "the zip tool did not keep the climbing name"; exit 1; }
head -c $(($(stat -c %s deflated.zip) / 2)) deflated.zip >cut.zip
# The stored archive with the first byte of notes.txt's data changed.
python3 - <<'PY' || exit 1
import struct
data = bytearray(open('stored.zip', 'rb').read())
at = data.find(b'PK\x03\x04')
while at >= 0:
    name_len, extra_len = struct.unpack_from('<HH', data, at + 26)
    if data[at + 30:at + 30 + name_len] == b'notes.txt':
        data[at + 30 + name_len + extra_len] ^= 0x20
        break
    at = data.find(b'PK\x03\x04', at + 4)
else:
    raise SystemExit('notes.txt not found')
open('damaged.zip', 'wb').write(data)
PY
ls -l "$dir"/*.zip
run open
