#!/usr/bin/env bash
# Has the render tests write their files into a folder, then reads each with ffprobe and checks
# what it finds: codecs, channels, rates, sizes, sample and frame counts.
set -uo pipefail
exe=$1
command -v ffprobe >/dev/null || { echo "ffprobe is missing (scripts/env.sh installs ffmpeg)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
TOVIN_PROBE_DIR="Z:${dir//\//\\}" "$(dirname "$0")/../../scripts/wine-test.sh" "$exe" --gtest_filter='RenderProbe.*:RenderJobProbe.*' --gtest_color=no || exit 1
fail=0
# probe FILE SELECT ENTRIES EXPECTED: one ffprobe answer against what it should be (the values in
# ffprobe's own order; the lists below separate them with commas).
probe() {
  local file=$1 select=$2 entries=$3 want=$4 got
  [ -f "$dir/$file" ] || { echo "FAIL $file: not written"; fail=1; return; }
  got=$(ffprobe -v error -select_streams "$select" -count_frames -show_entries "stream=$entries" \
        -of default=noprint_wrappers=1:nokey=1 "$dir/$file" </dev/null | tr '\n' ' ' | sed 's/ *$//')
  if [ "$got" == "$want" ]; then
    echo "ok   $file [$select] $entries: $got"
  else
    echo "FAIL $file [$select] $entries: got '$got', want '$want'"
    fail=1
  fi
}
# decoded FILE STREAM FORMAT BYTES: what ffmpeg decodes of a stream, in bytes of a raw format.
decoded() {
  local file=$1 map=$2 format=$3 want=$4 got
  got=$(ffmpeg -nostdin -v error -i "$dir/$file" -map "0:$map" -f "$format" - | wc -c)
  if [ "$got" == "$want" ]; then
    echo "ok   $file [$map] decoded $format bytes: $got"
  else
    echo "FAIL $file [$map] decoded $format bytes: got $got, want $want"
    fail=1
  fi
}
# same FILE STREAM FORMAT REFERENCE: ffmpeg decodes the stream to exactly the reference's bytes.
same() {
  local file=$1 map=$2 format=$3 reference=$4
  if ffmpeg -nostdin -v error -i "$dir/$file" -map "0:$map" -f "$format" - | cmp -s - "$dir/$reference"; then
    echo "ok   $file [$map] decodes to $reference"
  else
    echo "FAIL $file [$map] does not decode to $reference"
    fail=1
  fi
}
while read -r kind file select entries want; do
  [ -n "$kind" ] || continue
  if [ "$kind" == probe ]; then
    probe "$file" "$select" "$entries" "${want//,/ }"
  elif [ "$kind" == same ]; then
    same "$file" "$select" "$entries" "$want"
  else
    decoded "$file" "$select" "$entries" "$want"
  fi
done < <(cat "$dir"/*.expect 2>/dev/null; cat <<'LIST'
probe writer.wav a codec_name,sample_rate,channels,duration_ts pcm_s24le,48000,2,48000
probe writer.w64 a codec_name,sample_rate,channels,duration_ts pcm_s24le,48000,2,48000
probe writer.avi v codec_name,width,height,nb_read_frames rawvideo,128,72,25
probe writer.avi a codec_name,sample_rate,channels,nb_frames pcm_s24le,48000,2,48000
decoded writer.avi a s24le 288000
probe segments.avi v codec_name,nb_read_frames rawvideo,25
probe segments.avi a sample_rate,channels,nb_frames 48000,2,48000
decoded segments.avi a s24le 288000
decoded segments.avi v rawvideo 691200
probe project.wav a codec_name,sample_rate,channels,duration_ts pcm_s24le,48000,2,48000
probe project.w64 a codec_name,sample_rate,channels,duration_ts pcm_s16le,44100,2,44100
probe project.avi v codec_name,width,height,nb_read_frames rawvideo,128,72,25
probe project.avi a codec_name,sample_rate,channels,nb_frames pcm_s16le,48000,2,48000
same project.avi a s16le project-mix.s16
LIST
)
exit $fail
