#!/usr/bin/env bash
# Has ffmpeg make AVI files and its own decode of each (frames as bgr24, every audio stream as it is
# stored and as 16-bit PCM) and WAV files of compressed sound with its decode of each, then runs
# the media tests that compare the file layer's reading with them. "big" makes a 1.5 GB OpenDML file instead (deleted after), or skips (77) when the disk
# has not the room.
# Usage: avi_ffmpeg.sh TEST_MEDIA_EXE [big]
set -uo pipefail
exe=$1
what=${2:-small}
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (scripts/env.sh installs it)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ff() { ffmpeg -nostdin -v error -y "$@" </dev/null || { echo "ffmpeg failed: $*"; exit 1; }; }
# Each audio stream of a file: as stored (fmt) and as 16-bit PCM.
refs() {
  local file=$1 k=$2 fmt=$3
  [ "$fmt" = - ] || ff -i "$dir/$file.avi" -map "0:a:$k" -f "$fmt" "$dir/$file.$k.raw"
  ff -i "$dir/$file.avi" -map "0:a:$k" -f s16le "$dir/$file.$k.s16"
}
# A source of a sum of sines per channel: expressions, rate, seconds (2 when not given).
tone() { echo "aevalsrc=exprs=$1:s=$2:d=${3:-2}"; }

if [ "$what" = big ]; then
  # 543 frames of 1280x720x3 bytes: about 1.5 GB, the first RIFF and an AVIX one.
  need=$((1700 * 1024 * 1024))
  avail=$(df -B1 --output=avail "$dir" | tail -1 | tr -d ' ')
  if [ "${avail:-0}" -lt "$need" ]; then
    echo "SKIPPED: the OpenDML test needs 1.7 GB free in $(dirname "$dir"), there are $((avail / 1048576)) MB"
    exit 77
  fi
  ff -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i "$(tone '0.8*sin(440*2*PI*t)|0.6*sin(660*2*PI*t)+0.1*sin(7*t)' 48000 21.72)" \
    -frames:v 543 -map 0:v -map 1:a -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le "$dir/big.avi"
  ff -i "$dir/big.avi" -map 0:v -f framemd5 "$dir/big.video.md5"
  ff -i "$dir/big.avi" -map 0:a -f s16le "$dir/big.0.raw"
  filter='AviAgainstFfmpeg.AnOpenDmlFileIsReadWhole'
else
  video=(-f lavfi -i testsrc2=size=160x120:rate=25:duration=2)
  # PCM of every width, in one file: 16-bit stereo, 8-bit mono, 24-bit stereo, 32-bit mono, float stereo.
  ff "${video[@]}" \
    -f lavfi -i "$(tone '0.9*sin(440*2*PI*t)|0.7*sin(550*2*PI*t)' 48000)" \
    -f lavfi -i "$(tone '0.8*sin(300*2*PI*t)' 22050)" \
    -f lavfi -i "$(tone '0.999*sin(1000*2*PI*t)|-0.5*sin(3*PI*t)' 44100)" \
    -f lavfi -i "$(tone '0.95*sin(2000*2*PI*t)' 48000)" \
    -f lavfi -i "$(tone '1.2*sin(100*2*PI*t)|0.3*sin(5000*2*PI*t)' 48000)" \
    -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -map 5:a -c:v rawvideo -pix_fmt bgr24 \
    -c:a:0 pcm_s16le -c:a:1 pcm_u8 -c:a:2 pcm_s24le -c:a:3 pcm_s32le -c:a:4 pcm_f32le "$dir/pcm.avi"
  ff -i "$dir/pcm.avi" -map 0:v -f rawvideo -pix_fmt bgr24 "$dir/pcm.video.raw"
  refs pcm 0 s16le; refs pcm 1 u8; refs pcm 2 s24le; refs pcm 3 s32le; refs pcm 4 f32le
  # IMA ADPCM stereo and Microsoft ADPCM mono.
  ff "${video[@]}" \
    -f lavfi -i "$(tone '0.9*sin(440*2*PI*t)|0.6*sin(880*2*PI*t)' 44100)" \
    -f lavfi -i "$(tone '0.7*sin(330*2*PI*t)+0.2*sin(4000*2*PI*t)' 22050)" \
    -map 0:v -map 1:a -map 2:a -c:v rawvideo -pix_fmt bgr24 -c:a:0 adpcm_ima_wav -c:a:1 adpcm_ms "$dir/adpcm.avi"
  ff -i "$dir/adpcm.avi" -map 0:v -f rawvideo -pix_fmt bgr24 "$dir/adpcm.video.raw"
  refs adpcm 0 -; refs adpcm 1 -
  ff -i "$dir/adpcm.avi" -map 0:a:0 -c copy -f data "$dir/adpcm.0.ima"
  # MP3 stereo and MPEG-2 Layer III mono.
  ff "${video[@]}" \
    -f lavfi -i "$(tone '0.6*sin(440*2*PI*t)|0.5*sin(660*2*PI*t)' 44100)" \
    -f lavfi -i "$(tone '0.7*sin(330*2*PI*t)' 22050)" \
    -map 0:v -map 1:a -map 2:a -c:v rawvideo -pix_fmt bgr24 -c:a:0 libmp3lame -b:a:0 160k \
    -c:a:1 libmp3lame -b:a:1 48k "$dir/mpeg.avi"
  refs mpeg 0 -; refs mpeg 1 -
  # WAV files of compressed sound (MPEG-1 and MPEG-2 Layer III, Layer II, ADPCM, G.711) and
  # ffmpeg's decode of each.
  wav() {
    local name=$1; shift
    ff -f lavfi -i "$(tone '0.6*sin(440*2*PI*t)+0.2*sin(3000*2*PI*t)|0.5*sin(660*2*PI*t)' 44100)" "$@" "$dir/$name.wav"
    ff -i "$dir/$name.wav" -f s16le "$dir/$name.s16"
  }
  wav mp3 -c:a libmp3lame -b:a 160k
  wav mp3lsf -ac 1 -ar 22050 -c:a libmp3lame -b:a 48k
  wav mp2 -c:a mp2 -b:a 224k
  wav ima -c:a adpcm_ima_wav
  wav msadpcm -ac 1 -c:a adpcm_ms
  wav alaw -c:a pcm_alaw
  wav mulaw -ac 1 -ar 8000 -c:a pcm_mulaw
  filter='AviAgainstFfmpeg.*:WavAgainstFfmpeg.*:-AviAgainstFfmpeg.AnOpenDmlFileIsReadWhole'
fi
TOVIN_AVI_DIR="Z:${dir//\//\\}" "$(dirname "$0")/../../scripts/wine-test.sh" "$exe" --gtest_filter="$filter" \
  --gtest_color=no
