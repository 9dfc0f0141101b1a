#!/usr/bin/env bash
# Has the MPEG tests write a Video CD movie with its source, then decodes it with ffmpeg: the
# streams must be those of a Video CD, the pictures close to the source frames (PSNR) and the
# sound close to the source samples (the decoded signal less the source, after the coder's delay).
set -uo pipefail
exe=$1
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (scripts/env.sh installs it)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
TOVIN_PROBE_DIR="Z:${dir//\//\\}" "$(dirname "$0")/../../scripts/wine-test.sh" "$exe" \
  --gtest_filter='MpegProbe.*' --gtest_color=no || exit 1
cd "$dir" || exit 1
fail=0
check() { if [ "$2" == "$3" ]; then echo "ok   $1: $2"; else echo "FAIL $1: got '$2', want '$3'"; fail=1; fi; }
atleast() { if awk "BEGIN { exit !($2 >= $3) }"; then echo "ok   $1: $2 (at least $3)"; else echo "FAIL $1: $2 below $3"; fail=1; fi; }
streams=$(ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,bit_rate \
  -of compact=p=0:nk=1 vcd.mpg | sort | tr '\n' ' ')
check "streams" "$streams" "mp2|44100|2|0/0|224000 mpeg1video|352|240|30000/1001|1150000 "
errors=$(ffmpeg -nostdin -v error -i vcd.mpg -f null - 2>&1 | wc -l)
check "decoding errors" "$errors" "0"
frames=$(ffmpeg -nostdin -v error -i vcd.mpg -map 0:v -f rawvideo -pix_fmt rgb24 - | wc -c)
check "decoded frames" "$((frames / (352 * 240 * 3)))" "90"
psnr=$(ffmpeg -nostdin -hide_banner -f rawvideo -pix_fmt rgb24 -s 352x240 -r 30000/1001 -i source.rgb -i vcd.mpg \
  -lavfi "[1:v]format=rgb24[d];[0:v][d]psnr" -f null - 2>&1 | sed -n 's/.*PSNR.* average:\([0-9.]*\).*/\1/p')
atleast "picture PSNR (dB)" "${psnr:-0}" 35
# The Layer II filter banks delay the sound by 481 samples.
level() { ffmpeg -nostdin -hide_banner "$@" -f null - 2>&1 | sed -n 's/.*RMS level dB: \(-\?[0-9.]*\).*/\1/p' | tail -1; }
src=$(level -f s16le -ar 44100 -ac 2 -i source.pcm -af "atrim=start_sample=2000:end_sample=100000,pan=mono|c0=c0,astats")
diff=$(level -f s16le -ar 44100 -ac 2 -i source.pcm -i vcd.mpg -filter_complex \
  "[1:a]atrim=start_sample=481,asetpts=PTS-STARTPTS[d];[0:a][d]amerge=inputs=2,atrim=start_sample=2000:end_sample=100000,pan=mono|c0=c0-c2,astats")
snr=$(awk "BEGIN { print $src - ($diff) }")
atleast "sound SNR, left (dB)" "$snr" 30
exit $fail
