#!/usr/bin/env bash
# Builds the timing programs under bench/ and runs each under Wine; each prints its own figures.
# Arguments name the programs to run (default: every bench_*), e.g. scripts/bench.sh bench_model
set -euo pipefail
source "$(dirname "$0")/env.sh"
trap tovin_cleanup EXIT

tovin_setup
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for src in "$TOVIN_ROOT"/bench/bench_*.cpp; do
    [ -e "$src" ] || continue
    programs+=("$(basename "$src" .cpp)")
  done
fi
# Installs the reference tools a comparison runs, from the distribution's packages, when missing.
bench_need() {
  local need=() tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || need+=("$tool")
  done
  [ ${#need[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  tovin_log "installing ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
}

# The undo benchmark's compressor next to gzip -1 on the same megabyte of project image.
bench_undo() {
  local image="$TOVIN_BUILD/bench_undo_image.bin"
  rm -f "$image" "$image.gz"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_undo.exe" "Z:${image//\//\\}") || { echo "$out"; return 1; }
  echo "$out" | grep -v '^lzrw_'
  bench_need gzip
  [ -s "$image" ] || { echo "no image written"; return 1; }
  local bytes best=999 t0 t1 s
  bytes=$(stat -c %s "$image")
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    t0=$(date +%s.%N)
    gzip -1 -c "$image" > "$image.gz"
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { s = b - a; print (s < m ? s : m) }')
  done
  gzip -dc "$image.gz" | cmp -s - "$image" || { echo "gzip output does not match"; return 1; }
  local gzbytes lzrw lzrwbytes gzmbps
  gzbytes=$(stat -c %s "$image.gz")
  lzrw=$(echo "$out" | awk '/^lzrw_mbps/ {print $2}')
  lzrwbytes=$(echo "$out" | awk '/^lzrw_bytes/ {print $2}')
  awk -v n="$bytes" -v t="$best" -v g="$gzbytes" -v l="$lzrw" -v lb="$lzrwbytes" 'BEGIN {
    mbps = n / 1048576 / t
    printf "gzip -1: %.1f MB/s (its process start included), %d -> %d bytes (%.1f%%)\n", mbps, n, g, 100 * g / n
    printf "block compressor against gzip -1: %.2fx the speed, %.2fx the size\n", l / mbps, lb / g
  }'
  rm -f "$image" "$image.gz"
}

# The resampler next to sox on the same 10 minutes of stereo 44.1 kHz audio, converted to 48 kHz.
bench_resample() {
  local dir="$TOVIN_BUILD/bench_resample"
  rm -rf "$dir"
  mkdir -p "$dir"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_resample.exe" "Z:${dir//\//\\}") || { echo "$out"; return 1; }
  echo "$out" | grep -v '^tovin_seconds'
  bench_need sox
  local t0 t1 best=999
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    sox "$dir/in.wav" -r 48000 "$dir/sox.wav" rate -h
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { s = b - a; print (s < m ? s : m) }')
  done
  local cmp
  cmp=$(wine "$TOVIN_BUILD/bin/bench_resample.exe" --compare "Z:${dir//\//\\}\\tovin.wav" \
        "Z:${dir//\//\\}\\sox.wav") || { echo "$cmp"; return 1; }
  local ours diff
  ours=$(echo "$out" | awk '/^tovin_seconds/ {print $2}')
  diff=$(echo "$cmp" | awk '/^difference_db/ {print $2}')
  awk -v s="$best" -v o="$ours" -v d="$diff" 'BEGIN {
    printf "sox rate -h: %.2f s (its process start and file writing included)\n", s
    printf "resampler against sox: %.2fx the time; outputs differ by %.1f dB of the signal\n", o / s, d
  }'
  awk -v d="$diff" 'BEGIN { exit (d < -60 ? 0 : 1) }' || { echo "the outputs do not agree"; return 1; }
  rm -rf "$dir"
}

# Source frames at 1920x1080 from an uncompressed AVI and BMP stills, next to ffmpeg decoding the
# same AVI; frame 7 of both must agree byte for byte.
bench_video() {
  local dir="$TOVIN_BUILD/bench_video"
  rm -rf "$dir"
  mkdir -p "$dir"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_video.exe" "Z:${dir//\//\\}") || { echo "$out"; return 1; }
  bench_need ffmpeg
  local t0 t1 best=999
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    ffmpeg -v error -i "$dir/same.avi" -f null - </dev/null
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { s = b - a; print (s < m ? s : m) }')
  done
  ffmpeg -v error -i "$dir/same.avi" -vf 'select=eq(n\,7)' -frames:v 1 -f rawvideo -pix_fmt bgr24 \
    -y "$dir/ff7.raw" </dev/null
  cmp -s "$dir/ours7.raw" "$dir/ff7.raw" || { echo "frame 7 differs from ffmpeg's"; return 1; }
  local avi bmp
  avi=$(echo "$out" | awk '/^avi_fps/ {print $2}')
  bmp=$(echo "$out" | awk '/^bmp_fps/ {print $2}')
  echo "$out" | grep -v '^avi_fps\|^bmp_fps'
  awk -v a="$avi" -v b="$bmp" -v s="$best" 'BEGIN {
    ff = 30 / s
    printf "AVI reader, 1920x1080 24-bit: %.1f frames/s\n", a
    printf "BMP stills as an image sequence: %.1f frames/s\n", b
    printf "ffmpeg -i same.avi -f null -: %.1f frames/s (its process start included)\n", ff
    printf "AVI reader against ffmpeg: %.2fx; frame 7 agrees byte for byte\n", a / ff
  }'
  rm -rf "$dir"
}

# The compositor next to ffmpeg's blend chain on the same inputs: 4 and 8 full-frame tracks at
# 1920x1080 (bottom at 100 %, each above at its level), 300 and 160 frames; a PSNR check of frames
# 7 and 150 of both outputs.
bench_composite() {
  local dir="$TOVIN_BUILD/bench_composite"
  rm -rf "$dir"
  mkdir -p "$dir"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_composite.exe" "Z:${dir//\//\\}") || { echo "$out"; rm -rf "$dir"; return 1; }
  echo "$out" | grep -v '^tovin_fps'
  bench_need ffmpeg
  # ffmpeg blend: the first input is laid over the second at the opacity.
  local -a levels4=(0.75 0.5 0.25) levels8=(0.875 0.75 0.625 0.5 0.375 0.25 0.125)
  run_ffmpeg() {
    local tracks=$1 frames=$2 sink=$3; shift 3
    local -a lv=("$@") inputs=()
    local i chain="" last="[0:v]"
    for ((i = 0; i < tracks; i++)); do
      inputs+=(-stream_loop 9 -i "$dir/in$((i % 4)).avi")
    done
    for ((i = 1; i < tracks; i++)); do
      chain+="[$i:v]${last}blend=all_mode=normal:all_opacity=${lv[$((i - 1))]}[b$i];"
      last="[b$i]"
    done
    if [ "$sink" = null ]; then
      ffmpeg -v error -y "${inputs[@]}" -filter_complex "${chain%;}" -map "$last" -frames:v "$frames" \
        -f null - </dev/null
    else
      ffmpeg -v error -y "${inputs[@]}" -filter_complex "${chain}${last}select='eq(n\,7)+eq(n\,150)'[o]" \
        -map "[o]" -vsync 0 -frames:v 2 -f rawvideo -pix_fmt bgr24 "$sink" </dev/null
    fi
  }
  local t0 t1 ff4 ff8
  t0=$(date +%s.%N); run_ffmpeg 4 300 null "${levels4[@]}" || { echo "ffmpeg failed"; return 1; }; t1=$(date +%s.%N)
  ff4=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print 300 / (b - a) }')
  t0=$(date +%s.%N); run_ffmpeg 8 160 null "${levels8[@]}" || { echo "ffmpeg failed"; return 1; }; t1=$(date +%s.%N)
  ff8=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print 160 / (b - a) }')
  run_ffmpeg 4 151 "$dir/ff4.raw" "${levels4[@]}"
  run_ffmpeg 8 151 "$dir/ff8.raw" "${levels8[@]}"
  local n psnr line=""
  for n in 4 8; do
    # ffmpeg wrote frames 7 and 150 one after the other.
    head -c $((1920 * 1080 * 3)) "$dir/ff$n.raw" > "$dir/ff${n}_7.raw"
    tail -c $((1920 * 1080 * 3)) "$dir/ff$n.raw" > "$dir/ff${n}_150.raw"
    for f in 7 150; do
      psnr=$(wine "$TOVIN_BUILD/bin/bench_composite.exe" --compare "Z:${dir//\//\\}\\ours${n}_$f.raw" \
             "Z:${dir//\//\\}\\ff${n}_$f.raw" | tr -d '\r' | awk '{print $2}')
      line+=" $n tracks frame $f: $psnr dB;"
      awk -v p="$psnr" 'BEGIN { exit !(p > 40) }' || { echo "PSNR $psnr dB at $n tracks frame $f: below 40"; rm -rf "$dir"; return 1; }
    done
  done
  local ours4 ours8
  ours4=$(echo "$out" | tr -d '\r' | awk '/^tovin_fps4/ {print $2}')
  ours8=$(echo "$out" | tr -d '\r' | awk '/^tovin_fps8/ {print $2}')
  awk -v a="$ours4" -v b="$ff4" -v c="$ours8" -v d="$ff8" 'BEGIN {
    printf "4 tracks at 100/75/50/25 %%, 1920x1080, 300 frames: %.1f frames/s; ffmpeg blend chain %.1f frames/s; ratio %.2fx\n", a, b, a / b
    printf "8 tracks, 160 frames: %.1f frames/s; ffmpeg %.1f frames/s; ratio %.2fx\n", c, d, c / d
  }'
  echo "PSNR against ffmpeg:$line"
  rm -rf "$dir"
}

# The median of the numbers given.
bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# The track mix next to ffmpeg (amix, volume, afade) and sox -m on the same 32 tracks of 120 s, in
# three rounds that each run all three in turn, so that a change of the machine's load reaches every
# tool alike (medians reported); then the engine's real-time load on the null device.
bench_trackmix() {
  local dir="$TOVIN_BUILD/bench_trackmix"
  mkdir -p "$dir"
  bench_need ffmpeg sox
  local out round ours_all=() ffmpeg_all=() sox_all=()
  for round in 1 2 3; do
    out=$(wine "$TOVIN_BUILD/bin/bench_trackmix.exe" "Z:${dir//\//\\}") || { echo "$out"; return 1; }
    [ "$round" -gt 1 ] || echo "$out" | grep -v '^gain \|^tovin_seconds\|^tovin: '
    ours_all+=("$(echo "$out" | tr -d '\r' | awk '/^tovin_seconds/ {print $2}')")
    local inputs=() chains="" labels="" soxargs=() n=0 i g
    while read -r _ i g; do
      inputs+=(-i "$dir/in$i.wav")
      chains+="[$n:a]volume=$g,afade=t=in:st=0:d=2:curve=tri,afade=t=out:st=118:d=2:curve=tri[a$n];"
      labels+="[a$n]"
      soxargs+=(-v "$g" "$dir/in$i.wav")
      n=$((n + 1))
    done < <(echo "$out" | tr -d '\r' | awk '/^gain / {printf "gain %02d %s\n", $2, $3}')
    local t0 t1
    t0=$(date +%s.%N)
    ffmpeg -v error -y "${inputs[@]}" -filter_complex "${chains}${labels}amix=inputs=$n:normalize=0[out]" \
      -map "[out]" -c:a pcm_s16le "$dir/ffmpeg.wav" || { echo "ffmpeg failed"; return 1; }
    t1=$(date +%s.%N)
    ffmpeg_all+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    t0=$(date +%s.%N)
    sox -D -m "${soxargs[@]}" -b 16 "$dir/sox.wav" fade t 2 120 2 || { echo "sox failed"; return 1; }
    t1=$(date +%s.%N)
    sox_all+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  done
  local cmp ours ffmpeg_s sox_s
  cmp=$(wine "$TOVIN_BUILD/bin/bench_trackmix.exe" --compare "Z:${dir//\//\\}\\tovin.wav" \
        "Z:${dir//\//\\}\\sox.wav") || { echo "$cmp"; return 1; }
  echo "against sox: $cmp" | tr '\n' ' '; echo
  ours=$(bench_median "${ours_all[@]}")
  ffmpeg_s=$(bench_median "${ffmpeg_all[@]}")
  sox_s=$(bench_median "${sox_all[@]}")
  echo "rounds: tovin ${ours_all[*]} s; ffmpeg ${ffmpeg_all[*]} s; sox ${sox_all[*]} s"
  awk -v o="$ours" -v f="$ffmpeg_s" -v s="$sox_s" 'BEGIN {
    printf "medians: ffmpeg amix+volume+afade: %.2f s; sox -m: %.2f s; tovin: %.3f s (process starts included for both tools)\n", f, s, o
    printf "tovin against ffmpeg: %.3fx the time (goal at most 0.1x)\n", o / f
  }'
  local worst
  worst=$(echo "$cmp" | tr -d '\r' | awk '/^max_difference_lsb/ {print $2}')
  [ "${worst:-99}" -le 1 ] || { echo "tovin's mix and sox's differ by more than 1 LSB"; return 1; }
  wine "$TOVIN_BUILD/bin/bench_trackmix.exe" --load || return 1
  rm -f "$dir"/*.wav
}

# The render of 60 s of 1080p to uncompressed AVI next to ffmpeg writing the same frames to
# rawvideo in AVI: both figures, the ratio, and the frames compared (their MD5 over every frame).
bench_render() {
  local dir="$TOVIN_BUILD/bench_render"
  rm -rf "$dir"
  mkdir -p "$dir"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_render.exe" "Z:${dir//\//\\}") || { echo "$out"; rm -rf "$dir"; return 1; }
  echo "$out" | grep -v '^render_fps'
  bench_need ffmpeg
  local ours ref t0 t1 secs fps ratio frames
  ours=$(echo "$out" | awk '/^render_fps/ {print $2}')
  frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets \
           -of default=nw=1:nk=1 "$dir/tovin.avi")
  t0=$(date +%s.%N)
  ffmpeg -nostdin -v error -y -i "$dir/tovin.avi" -map 0 -c:v rawvideo -pix_fmt bgr24 -c:a copy "$dir/ffmpeg.avi" \
    || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  t1=$(date +%s.%N)
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  fps=$(awk -v n="$frames" -v s="$secs" 'BEGIN { printf "%.2f", n / s }')
  ratio=$(awk -v a="$ours" -v b="$fps" 'BEGIN { printf "%.2f", a / b }')
  local a b
  a=$(ffmpeg -nostdin -v error -i "$dir/tovin.avi" -map 0:v -f md5 -)
  b=$(ffmpeg -nostdin -v error -i "$dir/ffmpeg.avi" -map 0:v -f md5 -)
  [ "$a" == "$b" ] || { echo "the frames differ: $a / $b"; rm -rf "$dir"; return 1; }
  echo "ffmpeg rawvideo in AVI of the same $frames frames: ${secs} s, $fps frames/s (its process start included)"
  echo "render against ffmpeg: ${ratio}x the frames per second; frames equal ($a)"
  rm -rf "$dir"
}

# The mask rasteriser and feather next to ffmpeg drawing and blurring the same circle.
bench_mask() {
  local dir="$TOVIN_BUILD/bench_mask"
  rm -rf "$dir"
  mkdir -p "$dir"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_mask.exe" "Z:${dir//\//\\}") || { echo "$out"; return 1; }
  out=$(echo "$out" | tr -d '\r')
  echo "$out" | grep -v '^tovin_ms\|^sigma\|^radius'
  bench_need ffmpeg
  local sigma radius ours frames=30 t0 t1
  sigma=$(echo "$out" | awk '/^sigma/ {print $2}')
  radius=$(echo "$out" | awk '/^radius/ {print $2}')
  ours=$(echo "$out" | awk '/^tovin_ms/ {print $2}')
  t0=$(date +%s.%N)
  ffmpeg -v error -y -f lavfi -i "color=black:s=1920x1080:r=30:d=1,format=gray" \
    -vf "geq=lum='255*lte(hypot(X+0.5-960\,Y+0.5-540)\,$radius)',gblur=sigma=$sigma:steps=6" \
    -frames:v $frames -f rawvideo "$dir/ffmpeg_all.gray" || { echo "ffmpeg failed"; return 1; }
  t1=$(date +%s.%N)
  head -c $((1920 * 1080)) "$dir/ffmpeg_all.gray" > "$dir/ffmpeg.gray"
  local cmp
  cmp=$(wine "$TOVIN_BUILD/bin/bench_mask.exe" --compare "Z:${dir//\//\\}\\tovin.gray" \
        "Z:${dir//\//\\}\\ffmpeg.gray" | tr -d '\r') || { echo "$cmp"; return 1; }
  echo "against ffmpeg: $cmp" | tr '\n' ' '; echo
  awk -v a="$t0" -v b="$t1" -v n=$frames -v o="$ours" 'BEGIN {
    f = (b - a) * 1000 / n
    printf "ffmpeg geq+gblur: %.2f ms per frame (its process start spread over %d frames); tovin: %.2f ms\n", f, n, o
    printf "tovin against ffmpeg: %.3fx the time\n", o / f
  }'
  local mean
  mean=$(echo "$cmp" | awk '/^mean_difference/ {print $2}')
  awk -v m="$mean" 'BEGIN { exit !(m < 2.0) }' || { echo "the masks differ by more than 2 levels on average"; return 1; }
  rm -f "$dir"/*.gray
}

# The AVI reader over a 1.4 GB OpenDML file of 720p frames and 16-bit stereo next to ffmpeg reading and
# decoding the same file to nothing: both figures and the ratio, ffmpeg's own start-up measured
# apart; the MD5 of all frames and of all samples must agree with ffmpeg's.
bench_aviread() {
  bench_need ffmpeg
  local dir="$TOVIN_BUILD/bench_aviread"
  rm -rf "$dir"
  mkdir -p "$dir"
  local avail
  avail=$(df -B1 --output=avail "$dir" | tail -1 | tr -d ' ')
  if [ "${avail:-0}" -lt $((1600 * 1024 * 1024)) ]; then
    echo "skipped: the file needs 1.6 GB free in $dir"
    rm -rf "$dir"
    return 0
  fi
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 \
    -f lavfi -i "aevalsrc=exprs=0.8*sin(440*2*PI*t)|0.6*sin(660*2*PI*t):s=48000:d=20" \
    -frames:v 500 -map 0:v -map 1:a -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le "$dir/big.avi" </dev/null \
    || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_aviread.exe" "Z:${dir//\//\\}\\big.avi" | tr -d '\r') \
    || { echo "$out"; rm -rf "$dir"; return 1; }
  local t0 t1 best=999 start=999
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    ffmpeg -nostdin -v error -i "$dir/big.avi" -f null - </dev/null
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { s = b - a; print (s < m ? s : m) }')
    t0=$(date +%s.%N)
    ffmpeg -nostdin -v error -f lavfi -i nullsrc=s=16x16 -frames:v 1 -f null - </dev/null
    t1=$(date +%s.%N)
    start=$(awk -v a="$t0" -v b="$t1" -v m="$start" 'BEGIN { s = b - a; print (s < m ? s : m) }')
  done
  local vmd5 amd5 frames
  vmd5=$(ffmpeg -nostdin -v error -i "$dir/big.avi" -map 0:v -f md5 - </dev/null | sed 's/^MD5=//')
  amd5=$(ffmpeg -nostdin -v error -i "$dir/big.avi" -map 0:a -f md5 - </dev/null | sed 's/^MD5=//')
  frames=$(echo "$out" | awk '/^frames/ {print $2}')
  [ "$vmd5" == "$(echo "$out" | awk '/^video_md5/ {print $2}')" ] || { echo "the frames differ from ffmpeg's"; rm -rf "$dir"; return 1; }
  [ "$amd5" == "$(echo "$out" | awk '/^audio_md5/ {print $2}')" ] || { echo "the samples differ from ffmpeg's"; rm -rf "$dir"; return 1; }
  local bytes
  bytes=$(stat -c %s "$dir/big.avi")
  awk -v o="$(echo "$out" | awk '/^tovin_seconds/ {print $2}')" -v f="$best" -v s="$start" -v n="$frames" -v b="$bytes" 'BEGIN {
    printf "file: %.2f GB over two RIFFs, %d frames of 1280x720x24 and 20 s of 16-bit stereo\n", b / 1073741824, n
    printf "tovin (open, every frame and sample): %.2f s, %.0f MB/s\n", o, b / 1048576 / o
    printf "ffmpeg -i big.avi -f null -: %.2f s, its start-up alone %.2f s\n", f, s
    printf "tovin against ffmpeg: %.2fx the time (%.2fx against ffmpeg without its start-up); frames and samples agree (MD5)\n", o / f, o / (f - s)
  }'
  rm -rf "$dir"
}

# Peak files of 10 hours of 16-bit audio built next to ffmpeg reading and decoding the same file to
# nothing (best of two each, ffmpeg's start-up measured apart); the peaks read back from the peak
# file must agree, entry for entry, with the samples ffmpeg decodes of an hour's stretch. Then
# a project opened with the peak files of its media on disk and without them.
bench_peaks() {
  bench_need ffmpeg
  local dir="$TOVIN_BUILD/bench_peaks"
  rm -rf "$dir"
  mkdir -p "$dir"
  local avail
  avail=$(df -B1 --output=avail "$dir" | tail -1 | tr -d ' ')
  if [ "${avail:-0}" -lt $((4000 * 1024 * 1024)) ]; then
    echo "skipped: the file needs 4 GB free in $dir"
    rm -rf "$dir"
    return 0
  fi
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_peaks.exe" "Z:${dir//\//\\}" | tr -d '\r') || { echo "$out"; rm -rf "$dir"; return 1; }
  local t0 t1 best=999 start=999
  for _ in 1 2; do
    t0=$(date +%s.%N)
    ffmpeg -nostdin -v error -i "$dir/in.wav" -f null - </dev/null
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { s = b - a; print (s < m ? s : m) }')
    t0=$(date +%s.%N)
    ffmpeg -nostdin -v error -f lavfi -i anullsrc=r=44100:cl=mono -t 0.01 -f null - </dev/null
    t1=$(date +%s.%N)
    start=$(awk -v a="$t0" -v b="$t1" -v m="$start" 'BEGIN { s = b - a; print (s < m ? s : m) }')
  done
  # An hour in, on a whole entry: 60 s of samples as ffmpeg decodes them.
  local first=$((620156 * 256)) count=$((60 * 44100 / 256 * 256))
  ffmpeg -nostdin -v error -y -i "$dir/in.wav" -af "atrim=start_sample=$first:end_sample=$((first + count))" \
    -f s16le -c:a pcm_s16le "$dir/stretch.raw" </dev/null || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  local cmp
  cmp=$(wine "$TOVIN_BUILD/bin/bench_peaks.exe" --compare "Z:${dir//\//\\}" "$first" "Z:${dir//\//\\}\\stretch.raw" \
        | tr -d '\r') || { echo "$cmp"; echo "the peaks do not agree with ffmpeg's samples"; rm -rf "$dir"; return 1; }
  echo "$out" | grep -v '^tovin_seconds'
  local ours bytes
  ours=$(echo "$out" | awk '/^tovin_seconds/ {print $2}')
  bytes=$(stat -c %s "$dir/in.wav")
  awk -v o="$ours" -v f="$best" -v s="$start" -v b="$bytes" -v c="$(echo "$cmp" | awk '/^entries_compared/ {print $2}')" 'BEGIN {
    printf "peak file of 10 hours (open, read every sample, write the peak file): %.2f s, %.0f MB/s\n", o, b / 1048576 / o
    printf "ffmpeg -i in.wav -f null -: %.2f s, %.0f MB/s; its start-up alone %.2f s\n", f, b / 1048576 / f, s
    printf "peak build against ffmpeg: %.2fx the time (%.2fx against ffmpeg without its start-up); %d entries agree with ffmpeg'"'"'s samples\n", o / f, o / (f - s), c
  }'
  rm -rf "$dir"
}

status=0
for name in "${programs[@]}"; do
  tovin_log "running $name"
  if [ "$name" = bench_undo ]; then
    bench_undo || status=$?
  elif [ "$name" = bench_render ]; then
    bench_render || status=$?
  elif [ "$name" = bench_resample ]; then
    bench_resample || status=$?
  elif [ "$name" = bench_mask ]; then
    bench_mask || status=$?
  elif [ "$name" = bench_video ]; then
    bench_video || status=$?
  elif [ "$name" = bench_aviread ]; then
    bench_aviread || status=$?
  elif [ "$name" = bench_composite ]; then
    bench_composite || status=$?
  elif [ "$name" = bench_trackmix ]; then
    bench_trackmix || status=$?
  elif [ "$name" = bench_peaks ]; then
    bench_peaks || status=$?
  else
    wine "$TOVIN_BUILD/bin/$name.exe" || status=$?
  fi
done
exit $status
