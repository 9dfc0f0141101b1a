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

# Whether $1 has $2 bytes free; if not, says what is skipped ($3) and removes the folder.
bench_room() {
  local avail
  avail=$(df -B1 --output=avail "$1" | tail -1 | tr -d ' ')
  [ "${avail:-0}" -lt "$2" ] || return 0
  echo "skipped: $3 free in $1"
  rm -rf "$1"
  return 1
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

# The compositor next to ffmpeg on the same inputs, 1920x1080, every source frame different: 4
# full-frame tracks (bottom at 100 %, each above at its level) over 150 frames and 8 over 75 (the
# upper four 75 frames into the same clips) against ffmpeg's blend chain; two tracks against one
# blend and a dissolve against xfade, over 125 frames. ffmpeg's process start is left out as ours
# is (its run of 1 frame taken from its run of all); frames of both outputs must agree (PSNR).
bench_composite() {
  local dir="$TOVIN_BUILD/bench_composite"
  rm -rf "$dir"
  mkdir -p "$dir"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_composite.exe" "Z:${dir//\//\\}") || { echo "$out"; rm -rf "$dir"; return 1; }
  out=$(echo "$out" | tr -d '\r')
  echo "$out" | grep -v '^tovin_fps'
  bench_need ffmpeg
  # ffmpeg blend: the first input is laid over the second at the opacity.
  local -a levels4=(0.75 0.5 0.25) levels8=(0.875 0.75 0.625 0.5 0.375 0.25 0.125)
  # run_stack tracks frames sink [levels...]: sink null or a file for frames a and b ($A, $B).
  run_stack() {
    local tracks=$1 frames=$2 sink=$3; shift 3
    local -a lv=("$@") inputs=()
    local i chain="" last="[0:v]" src
    for ((i = 0; i < tracks; i++)); do
      inputs+=(-i "$dir/in$((i % 4)).avi")
    done
    for ((i = 1; i < tracks; i++)); do
      src="[$i:v]"
      if [ "$i" -ge 4 ]; then
        chain+="[$i:v]trim=start_frame=75,setpts=PTS-STARTPTS[s$i];"
        src="[s$i]"
      fi
      chain+="${src}${last}blend=all_mode=normal:all_opacity=${lv[$((i - 1))]}[b$i];"
      last="[b$i]"
    done
    run_sink "$frames" "$sink" "${inputs[@]}" -filter_complex "${chain}${last}null"
  }
  # run_sink frames sink ffmpeg-arguments...: the graph's output to null, or frames $A and $B to sink.
  run_sink() {
    local frames=$1 sink=$2; shift 2
    if [ "$sink" = null ]; then
      ffmpeg -v error -y "$@" -frames:v "$frames" -f null - </dev/null
    else
      local -a args=("$@")
      local n=$((${#args[@]} - 1))
      args[$n]="${args[$n]},select='eq(n\,$A)+eq(n\,$B)'"
      ffmpeg -v error -y "${args[@]}" -vsync 0 -frames:v 2 -f rawvideo -pix_fmt bgr24 "$sink" </dev/null
    fi
  }
  run_two() { run_sink "$1" "$2" -i "$dir/in1.avi" -i "$dir/in2.avi" \
    -filter_complex "[0:v]trim=start_frame=25,setpts=PTS-STARTPTS[a];[1:v][a]blend=all_mode=normal:all_opacity=0.5"; }
  run_dissolve() { run_sink "$1" "$2" -i "$dir/in1.avi" -i "$dir/in2.avi" \
    -filter_complex "[0:v][1:v]xfade=transition=fade:duration=5:offset=1,trim=start_frame=25,setpts=PTS-STARTPTS"; }
  # fps name frames command...: frames per second of the command's run of all frames less its run of 1.
  fps() {
    local frames=$1 t0 t1 t2; shift
    t0=$(date +%s.%N); "$@" 1 null || return 1; t1=$(date +%s.%N)
    "$@" "$frames" null || return 1; t2=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v c="$t2" -v n="$frames" 'BEGIN { print (n - 1) / ((c - b) - (b - a)) }'
  }
  stack4() { run_stack 4 "$1" "$2" "${levels4[@]}"; }
  stack8() { run_stack 8 "$1" "$2" "${levels8[@]}"; }
  local ff4 ff8 ff2 ffd
  ff4=$(fps 150 stack4) && ff8=$(fps 75 stack8) && ff2=$(fps 125 run_two) && ffd=$(fps 125 run_dissolve) ||
    { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  A=7 B=140 stack4 151 "$dir/ff4.raw" && A=7 B=70 stack8 76 "$dir/ff8.raw" &&
    A=5 B=115 run_two 126 "$dir/ff2.raw" && A=5 B=115 run_dissolve 126 "$dir/ffd.raw" ||
    { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  local name n f first second psnr line="" bytes=$((1920 * 1080 * 3))
  for name in "4 7 140" "8 7 70" "2 30 140" "d 30 140"; do
    read -r n first second <<< "$name"
    # ffmpeg wrote the two frames one after the other.
    head -c $bytes "$dir/ff$n.raw" > "$dir/ff${n}_$first.raw"
    tail -c $bytes "$dir/ff$n.raw" > "$dir/ff${n}_$second.raw"
    for f in $first $second; do
      psnr=$(wine "$TOVIN_BUILD/bin/bench_composite.exe" --compare "Z:${dir//\//\\}\\ours${n}_$f.raw" \
             "Z:${dir//\//\\}\\ff${n}_$f.raw" | tr -d '\r' | awk '{print $2}')
      line+=" $n frame $f: $psnr dB;"
      awk -v p="$psnr" 'BEGIN { exit !(p > 40) }' || { echo "PSNR $psnr dB ($n, frame $f): below 40"; rm -rf "$dir"; return 1; }
    done
  done
  local ours4 ours8 ours2 oursd
  ours4=$(echo "$out" | awk '/^tovin_fps4/ {print $2}')
  ours8=$(echo "$out" | awk '/^tovin_fps8/ {print $2}')
  ours2=$(echo "$out" | awk '/^tovin_fps2/ {print $2}')
  oursd=$(echo "$out" | awk '/^tovin_fpsd/ {print $2}')
  awk -v a="$ours4" -v b="$ff4" -v c="$ours8" -v d="$ff8" -v e="$ours2" -v f="$ff2" -v g="$oursd" -v h="$ffd" 'BEGIN {
    printf "4 tracks at 100/75/50/25 %%, 1920x1080, 150 frames: %.1f frames/s; ffmpeg blend chain %.1f frames/s; ratio %.2fx (goal at least 3)\n", a, b, a / b
    printf "8 tracks, 75 frames: %.1f frames/s; ffmpeg %.1f frames/s; ratio %.2fx\n", c, d, c / d
    printf "2 tracks, 125 frames: %.1f frames/s; ffmpeg blend %.1f frames/s; ratio %.2fx\n", e, f, e / f
    printf "dissolve, 125 frames: %.1f frames/s; ffmpeg xfade %.1f frames/s; ratio %.2fx; against our 2 tracks %.2fx (goal at least 1)\n", g, h, g / h, g / e
  }'
  echo "PSNR against ffmpeg (tracks, frame):$line"
  rm -rf "$dir"
}

# The median of the numbers given.
bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# The 32-track mixdown next to ffmpeg and sox on the same inputs, in each of three pan laws: half
# the tracks mono, half the media at 44.1 kHz in a 48 kHz render, every track with its own volume,
# event gain, pan and the same 2 s fades; eight tracks are white noise and square waves, four of
# them at 44.1 kHz, so that the resampler's whole band and transition count (the render's default
# resampler keeps the band sox's default keeps; ffmpeg's default resampler keeps another, and on
# such media its output differs from both by hundreds of LSB: it is timed and its difference
# printed, sox's is held to 2 LSB). The references run their cheapest correct pipelines: the 44.1 kHz
# tracks merged into one multichannel stream and mixed to stereo by one matrix (the engine's own
# gains: volume, event gain and pan law), that submix resampled once by the tool's default
# resampler, then added to the 48 kHz tracks mixed the same way (sox: merged with them under a
# second matrix), the fades applied once to the sum (every event has the same ones), rounded once to
# 16 bits without dither. Every figure is a whole process with its start-up (wine starting the
# driver, which opens the project file and renders; ffmpeg; sox with its one helper process), three
# rounds that each run all three in turn (medians reported); the outputs must agree within 2 LSB.
# Then the engine's real-time load on the null device.
bench_trackmix() {
  local dir="$TOVIN_BUILD/bench_trackmix"
  local exe="$TOVIN_BUILD/bin/bench_trackmix.exe"
  local wdir="Z:${dir//\//\\}"
  mkdir -p "$dir"
  bench_need ffmpeg sox
  local made
  made=$(wine "$exe" --make "$wdir" | tr -d '\r') || { echo "$made"; return 1; }
  echo "$made" | grep -v '^track '
  echo "machine: $(nproc) processors, shared with other builds (load $(cut -d' ' -f1 /proc/loadavg) at the start)"
  local law name status=0
  for law in 0 1 3; do
    case $law in
      0) name="Add Channels (0 dB Center)" ;;
      1) name="Constant Power" ;;
      3) name="Balance (-3 dB Center)" ;;
    esac
    # Per rate group: the inputs in order and each output channel's terms over the merged channels.
    local in44=() in48=() fl44="" fr44="" fl48="" fr48="" sl44="" sr44="" sl48="1v1" sr48="2v1"
    local k44=0 k48=2 n=0 i rate ch ll rl lr rr ml mr
    while read -r _ _ i rate ch ll rl lr rr; do
      if [ "$ch" = 1 ]; then
        # A mono source feeds both inputs of the matrix.
        read -r ml mr < <(awk -v a="$ll" -v b="$rl" -v c="$lr" -v d="$rr" 'BEGIN { printf "%.9f %.9f", a + b, c + d }')
      fi
      if [ "$rate" = 48000 ]; then
        in48+=("src$i.wav")
        if [ "$ch" = 1 ]; then
          fl48+="+$ml*c$((k48 - 2))"; fr48+="+$mr*c$((k48 - 2))"
          sl48+=",$((k48 + 1))v$ml"; sr48+=",$((k48 + 1))v$mr"
        else
          fl48+="+$ll*c$((k48 - 2))+$rl*c$((k48 - 1))"; fr48+="+$lr*c$((k48 - 2))+$rr*c$((k48 - 1))"
          sl48+=",$((k48 + 1))v$ll,$((k48 + 2))v$rl"; sr48+=",$((k48 + 1))v$lr,$((k48 + 2))v$rr"
        fi
        k48=$((k48 + ch))
      else
        in44+=("src$i.wav")
        if [ "$ch" = 1 ]; then
          fl44+="+$ml*c$k44"; fr44+="+$mr*c$k44"
          sl44+=",$((k44 + 1))v$ml"; sr44+=",$((k44 + 1))v$mr"
        else
          fl44+="+$ll*c$k44+$rl*c$((k44 + 1))"; fr44+="+$lr*c$k44+$rr*c$((k44 + 1))"
          sl44+=",$((k44 + 1))v$ll,$((k44 + 2))v$rl"; sr44+=",$((k44 + 1))v$lr,$((k44 + 2))v$rr"
        fi
        k44=$((k44 + ch))
      fi
      n=$((n + 1))
    done < <(echo "$made" | awk -v l="$law" '$1 == "track" && $2 == l')
    [ "$n" -eq 32 ] || { echo "the driver gave $n tracks for law $law"; return 1; }
    local ffin=() lab44="" lab48="" j
    for j in "${!in44[@]}"; do ffin+=(-i "${in44[$j]}"); lab44+="[$j:a]"; done
    for j in "${!in48[@]}"; do ffin+=(-i "${in48[$j]}"); lab48+="[$((j + ${#in44[@]})):a]"; done
    # Each group has mono and stereo inputs, so their layouts overlap and amerge keeps the channels
    # in input order (disjoint layouts would be reordered).
    local graph="${lab44}amerge=inputs=${#in44[@]},aformat=sample_fmts=flt,pan=stereo|c0=${fl44#+}|c1=${fr44#+},aresample=48000[s];"
    graph+="${lab48}amerge=inputs=${#in48[@]},aformat=sample_fmts=flt,pan=stereo|c0=${fl48#+}|c1=${fr48#+}[t];"
    graph+="[s][t]amix=inputs=2:normalize=0,afade=t=in:st=0:d=2:curve=tri,afade=t=out:st=178:d=2:curve=tri[out]"
    local ffcmd=(ffmpeg -nostdin -v error -y "${ffin[@]}" -filter_complex "$graph" -map "[out]" -c:a pcm_s16le ffmpeg.wav)
    local soxcmd=(sox -D -M "|sox -M ${in44[*]} -p remix -m ${sl44#,} ${sr44#,} rate 48000" "${in48[@]}"
                  -b 16 sox.wav remix -m "$sl48" "$sr48" fade t 2 180 2)
    local ourcmd=(wine "$exe" --render "$wdir\\mix$law.tov" "$wdir\\tovin.wav")
    # The references run in the folder, so that their command lines name the files briefly.
    echo "law $name (ffmpeg and sox in $dir)"
    echo "  tovin:  ${ourcmd[*]}"
    echo "  ffmpeg: $(printf '%q ' "${ffcmd[@]}")"
    echo "  sox:    $(printf '%q ' "${soxcmd[@]}")"
    local round ours_all=() ffmpeg_all=() sox_all=() none_all=() self_all=() t0 t1 out
    for round in 1 2 3; do
      t0=$(date +%s.%N)
      out=$("${ourcmd[@]}") || { echo "$out"; return 1; }
      t1=$(date +%s.%N)
      ours_all+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
      t0=$(date +%s.%N)
      (cd "$dir" && "${ffcmd[@]}") || { echo "ffmpeg failed"; return 1; }
      t1=$(date +%s.%N)
      ffmpeg_all+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
      t0=$(date +%s.%N)
      (cd "$dir" && "${soxcmd[@]}") || { echo "sox failed"; return 1; }
      t1=$(date +%s.%N)
      sox_all+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
      # Wine's floor, started as ours is: a program that does nothing, and ours doing nothing.
      t0=$(date +%s.%N)
      wine "$TOVIN_BUILD/bin/ref_nothing.exe" || { echo "the empty program failed"; return 1; }
      t1=$(date +%s.%N)
      none_all+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
      t0=$(date +%s.%N)
      wine "$exe" --nothing || { echo "the driver doing nothing failed"; return 1; }
      t1=$(date +%s.%N)
      self_all+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    done
    echo "  inside the driver (the last round): $(echo "$out" | tr -d '\r' | tr '\n' ' '); machine load $(cut -d' ' -f1 /proc/loadavg)"
    local cs cf cr ws wf rs rf wr ours ffmpeg_s sox_s none_s self_s
    cs=$(wine "$exe" --compare "$wdir\\tovin.wav" "$wdir\\sox.wav" | tr -d '\r') || { echo "$cs"; return 1; }
    cf=$(wine "$exe" --compare "$wdir\\tovin.wav" "$wdir\\ffmpeg.wav" | tr -d '\r') || { echo "$cf"; return 1; }
    cr=$(wine "$exe" --compare "$wdir\\sox.wav" "$wdir\\ffmpeg.wav" | tr -d '\r') || { echo "$cr"; return 1; }
    ws=$(echo "$cs" | awk '/^max_difference_lsb/ {print $2}')
    wf=$(echo "$cf" | awk '/^max_difference_lsb/ {print $2}')
    wr=$(echo "$cr" | awk '/^max_difference_lsb/ {print $2}')
    rs=$(echo "$cs" | awk '/^rms_difference_lsb/ {print $2}')
    rf=$(echo "$cf" | awk '/^rms_difference_lsb/ {print $2}')
    ours=$(bench_median "${ours_all[@]}")
    ffmpeg_s=$(bench_median "${ffmpeg_all[@]}")
    sox_s=$(bench_median "${sox_all[@]}")
    none_s=$(bench_median "${none_all[@]}")
    self_s=$(bench_median "${self_all[@]}")
    echo "  rounds: tovin ${ours_all[*]} s; ffmpeg ${ffmpeg_all[*]} s; sox ${sox_all[*]} s; doing nothing: an empty program ${none_all[*]} s, the driver ${self_all[*]} s"
    awk -v o="$ours" -v f="$ffmpeg_s" -v s="$sox_s" -v n="$none_s" -v d="$self_s" 'BEGIN {
      printf "  Wine'"'"'s floor, started alike: an empty program %.3f s (%.3fx sox), the driver doing nothing %.3f s (%.3fx sox); 0.1x of sox is %.3f s, %s\n", n, n / s, d, d / s, 0.1 * s, (d < 0.1 * s ? "above the driver'"'"'s floor" : (n < 0.1 * s ? "below the driver'"'"'s floor, above the empty program'"'"'s" : "below both floors: out of reach under Wine"))
    }'
    awk -v o="$ours" -v f="$ffmpeg_s" -v s="$sox_s" -v ws="$ws" -v wf="$wf" -v rs="$rs" -v rf="$rf" -v wr="$wr" 'BEGIN {
      printf "  medians, each a whole process with its start-up: tovin %.3f s; ffmpeg %.3f s; sox %.3f s\n", o, f, s
      printf "  tovin against ffmpeg (mix, then resample once): %.3fx the time; against sox (the same): %.3fx (goal at most 0.1x of each)\n", o / f, o / s
      printf "  difference from sox: max %d LSB, rms %.3f LSB; from ffmpeg: max %d LSB, rms %.3f LSB; sox from ffmpeg: max %d LSB (at most 2 allowed from sox)\n", ws, rs, wf, rf, wr
    }'
    [ "${ws:-99}" -le 2 ] || { echo "  tovin's mix and sox's differ by more than 2 LSB"; status=1; }
  done
  wine "$exe" --load || return 1
  rm -f "$dir"/*.wav "$dir"/*.tov
  return $status
}

# The render of 60 s of 1080p to uncompressed AVI next to ffmpeg writing the same frames to
# rawvideo in AVI: both figures, the ratio, and the frames compared (their MD5 over every frame).
# Under Wine no installed video compressor takes 24-bit frames (MS-RLE, Video 1 and Cinepak refuse
# them), so there is no compressed render to set beside ffmpeg's.
bench_render() {
  local dir="$TOVIN_BUILD/bench_render"
  rm -rf "$dir"
  mkdir -p "$dir"
  # The disk is mounted with discard: what a deleted file gives back is trimmed at the next journal
  # commit, slowing whatever writes then. Each side starts once the file system is quiet, and the
  # sides take turns going first over the rounds.
  sync -f "$dir"
  bench_need ffmpeg
  local rounds=3 r cur prev="" out frames="" md5="" ours=() secs=() dsecs=()
  # ffmpeg writing the same frames from our file (its input); its process start is left out as
  # ours is (its run of one frame). Sets ff_secs (the file left to the cache) and ff_dsecs (on the disk).
  local ff_secs ff_dsecs
  run_ffmpeg_render() {
    local src=$1 s0 s1 t0 t1 t2
    rm -f "$dir/ffmpeg.avi" "$dir/ffmpeg1.avi"
    s0=$(date +%s.%N)
    ffmpeg -nostdin -v error -y -i "$src" -map 0 -c:v rawvideo -pix_fmt bgr24 -c:a copy -frames:v 1 \
      "$dir/ffmpeg1.avi" || return 1
    s1=$(date +%s.%N)
    rm -f "$dir/ffmpeg1.avi"
    sync -f "$dir"
    t0=$(date +%s.%N)
    ffmpeg -nostdin -v error -y -i "$src" -map 0 -c:v rawvideo -pix_fmt bgr24 -c:a copy "$dir/ffmpeg.avi" \
      || return 1
    t1=$(date +%s.%N)
    # Ours is on the disk before it takes its name; ffmpeg's is put there too, timed apart.
    sync "$dir/ffmpeg.avi"
    t2=$(date +%s.%N)
    ff_secs=$(awk -v a="$t0" -v b="$t1" -v c="$s0" -v d="$s1" 'BEGIN { print (b - a) - (d - c) }')
    ff_dsecs=$(awk -v a="$t0" -v b="$t2" -v c="$s0" -v d="$s1" 'BEGIN { print (b - a) - (d - c) }')
  }
  run_ours_render() {
    mkdir -p "$1"
    sync -f "$1"
    out=$(wine "$TOVIN_BUILD/bin/bench_render.exe" "Z:${1//\//\\}") || { echo "$out"; return 1; }
    out=$(echo "$out" | tr -d '\r')
    [ -n "$frames" ] || echo "$out" | grep -v '^render_fps'
    ours+=("$(echo "$out" | awk '/^render_fps/ {print $2}')")
  }
  for r in $(seq 1 $rounds); do
    cur="$dir/r$r"
    if [ -z "$prev" ] || [ $((r % 2)) -eq 1 ]; then
      run_ours_render "$cur" || { rm -rf "$dir"; return 1; }
      run_ffmpeg_render "$cur/tovin.avi" || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
      local first=tovin
    else
      run_ffmpeg_render "$prev/tovin.avi" || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
      run_ours_render "$cur" || { rm -rf "$dir"; return 1; }
      local first=ffmpeg
    fi
    secs+=("$ff_secs")
    dsecs+=("$ff_dsecs")
    if [ -z "$frames" ]; then
      frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets \
               -of default=nw=1:nk=1 "$cur/tovin.avi")
      local a b
      a=$(ffmpeg -nostdin -v error -i "$cur/tovin.avi" -map 0:v -f md5 -)
      b=$(ffmpeg -nostdin -v error -i "$dir/ffmpeg.avi" -map 0:v -f md5 -)
      [ "$a" == "$b" ] || { echo "the frames differ: $a / $b"; rm -rf "$dir"; return 1; }
      md5=$a
    fi
    awk -v r="$r" -v f="$first" -v o="${ours[-1]}" -v n="$frames" -v s="$ff_secs" -v d="$ff_dsecs" 'BEGIN {
      printf "round %d (%s first): tovin %.1f frames/s; ffmpeg %.1f frames/s (%.2f s), on the disk %.1f frames/s (%.2f s)\n",
        r, f, o, n / s, s, n / d, d }'
    [ -z "$prev" ] || rm -rf "$prev"
    rm -f "$dir/ffmpeg.avi"
    prev=$cur
    sync -f "$dir"
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
  local m_ours m_secs m_dsecs
  m_ours=$(median "${ours[@]}")
  m_secs=$(median "${secs[@]}")
  m_dsecs=$(median "${dsecs[@]}")
  awk -v o="$m_ours" -v n="$frames" -v s="$m_secs" -v d="$m_dsecs" -v k="$rounds" -v m="$md5" 'BEGIN {
    printf "ffmpeg rawvideo in AVI of the same %d frames (median of %d rounds): %.2f s, %.1f frames/s; with its file then put on the disk as ours is (sync): %.2f s, %.1f frames/s (its process start left out as ours is; ours includes mixing the audio, ffmpeg copies it)\n", n, k, s, n / s, d, n / d
    printf "render against ffmpeg: %.2fx the frames per second with both files on the disk (goal at least 1), %.2fx against ffmpeg'"'"'s file left to the system'"'"'s cache (medians of %d rounds, tovin %.1f frames/s); frames equal (%s)\n", o / (n / d), o / (n / s), k, o, m
  }'
  rm -rf "$dir"
}

# The mask rasteriser and feather next to ffmpeg drawing and blurring the same circle: 30 frames
# each; ffmpeg's process start is left out as ours is (its run of 1 frame taken from its run of 31).
bench_mask() {
  local dir="$TOVIN_BUILD/bench_mask"
  rm -rf "$dir"
  mkdir -p "$dir"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_mask.exe" "Z:${dir//\//\\}") || { echo "$out"; return 1; }
  out=$(echo "$out" | tr -d '\r')
  echo "$out" | grep -v '^tovin_ms\|^sigma\|^radius'
  bench_need ffmpeg
  local sigma radius ours frames=30 t0 t1 t2
  sigma=$(echo "$out" | awk '/^sigma/ {print $2}')
  radius=$(echo "$out" | awk '/^radius/ {print $2}')
  ours=$(echo "$out" | awk '/^tovin_ms/ {print $2}')
  run_ffmpeg() {
    ffmpeg -v error -y -f lavfi -i "color=black:s=1920x1080:r=30:d=2,format=gray" \
      -vf "geq=lum='255*lte(hypot(X+0.5-960\,Y+0.5-540)\,$radius)',gblur=sigma=$sigma:steps=6" \
      -frames:v "$1" -f rawvideo "$dir/ffmpeg_all.gray" </dev/null
  }
  t0=$(date +%s.%N)
  run_ffmpeg 1 || { echo "ffmpeg failed"; return 1; }
  t1=$(date +%s.%N)
  run_ffmpeg $((frames + 1)) || { echo "ffmpeg failed"; return 1; }
  t2=$(date +%s.%N)
  head -c $((1920 * 1080)) "$dir/ffmpeg_all.gray" > "$dir/ffmpeg.gray"
  local cmp
  cmp=$(wine "$TOVIN_BUILD/bin/bench_mask.exe" --compare "Z:${dir//\//\\}\\tovin.gray" \
        "Z:${dir//\//\\}\\ffmpeg.gray" | tr -d '\r') || { echo "$cmp"; return 1; }
  echo "against ffmpeg: $cmp" | tr '\n' ' '; echo
  awk -v a="$t0" -v b="$t1" -v c="$t2" -v n=$frames -v o="$ours" 'BEGIN {
    f = ((c - b) - (b - a)) * 1000 / n
    printf "ffmpeg geq+gblur: %.2f ms per frame (its 31-frame run less its 1-frame run, over %d frames); tovin: %.2f ms (mean of %d)\n", f, n, o, n
    printf "tovin against ffmpeg: %.3fx the time (goal at most 0.25x)\n", o / f
  }'
  local mean
  mean=$(echo "$cmp" | awk '/^mean_difference/ {print $2}')
  awk -v m="$mean" 'BEGIN { exit !(m < 2.0) }' || { echo "the masks differ by more than 2 levels on average"; return 1; }
  rm -f "$dir"/*.gray
}

# The best of three runs of ffmpeg with the arguments given and the best of three of its start-up
# alone (one frame of a tiny source), in seconds: "best start"; fails when the run does.
ffmpeg_best_and_start() {
  local t0 t1 best=999 start=999
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    ffmpeg -nostdin -v error "$@" </dev/null || return 1
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { s = b - a; print (s < m ? s : m) }')
    t0=$(date +%s.%N)
    ffmpeg -nostdin -v error -f lavfi -i nullsrc=s=16x16 -frames:v 1 -f null - </dev/null
    t1=$(date +%s.%N)
    start=$(awk -v a="$t0" -v b="$t1" -v m="$start" 'BEGIN { s = b - a; print (s < m ? s : m) }')
  done
  echo "$best $start"
}

# The AVI reader over a 1.4 GB OpenDML file of 720p frames and 16-bit stereo next to ffmpeg reading and
# decoding the same file to nothing: both figures and the ratio, ffmpeg's own start-up measured
# apart; the MD5 of all frames and of all samples must agree with ffmpeg's.
bench_aviread() {
  bench_need ffmpeg
  local dir="$TOVIN_BUILD/bench_aviread"
  rm -rf "$dir"
  mkdir -p "$dir"
  bench_room "$dir" $((1600 * 1024 * 1024)) "the file needs 1.6 GB" || return 0
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 \
    -f lavfi -i "aevalsrc=exprs=0.8*sin(440*2*PI*t)|0.6*sin(660*2*PI*t):s=48000:d=20" \
    -frames:v 500 -map 0:v -map 1:a -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le "$dir/big.avi" </dev/null \
    || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_aviread.exe" "Z:${dir//\//\\}\\big.avi" | tr -d '\r') \
    || { echo "$out"; rm -rf "$dir"; return 1; }
  local best start
  read -r best start < <(ffmpeg_best_and_start -i "$dir/big.avi" -f null -)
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

# The 200-event paint with and without thumbnails, with the machine's load beside its figures.
bench_thumbs() {
  wine "$TOVIN_BUILD/bin/bench_thumbs.exe" | tr -d '\r'
  local rc=${PIPESTATUS[0]}
  echo "machine load $(cat /proc/loadavg)"
  return "$rc"
}

# A 2-hour 1080p clip's thumbnails filling a 1920-wide view next to ffmpeg extracting the same frames
# with -ss before -i, scaled to the same size, in one process (its start-up measured apart and left
# out, as ours is); the frame numbers stamped in the pictures must agree. The clip is sparse: about
# 0.8 GB of it is on the disk.
bench_thumbs_long() {
  bench_need ffmpeg
  local dir="$TOVIN_BUILD/bench_thumbs_long"
  rm -rf "$dir"
  mkdir -p "$dir"
  bench_room "$dir" $((2 * 1024 * 1024 * 1024)) "the clip needs 2 GB" || return 0
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_thumbs_long.exe" --keep "Z:${dir//\//\\}" | tr -d '\r') \
    || { echo "$out"; rm -rf "$dir"; return 1; }
  echo "$out" | grep '^bench_thumbs_long'
  local w h
  read -r w h < <(echo "$out" | awk '/^thumb_size/ {print $2, $3}')
  local inputs=() outputs=() frames=() raws=() n=0 t f
  while read -r t f; do
    inputs+=(-ss "$t" -i "$dir/long.avi")
    outputs+=(-map "$n:v" -frames:v 1 -vf "scale=$w:$h" -f rawvideo -pix_fmt bgr24 -y "$dir/ff$n.raw")
    frames+=("$f")
    raws+=("Z:${dir//\//\\}\\ff$n.raw")
    n=$((n + 1))
  done < <(echo "$out" | awk '/^thumb / {print $3, $4}')
  [ "$n" -gt 0 ] || { echo "no thumbnails listed"; rm -rf "$dir"; return 1; }
  local times best start
  times=$(ffmpeg_best_and_start "${inputs[@]}" "${outputs[@]}") || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  read -r best start <<<"$times"
  local stamps
  stamps=$(wine "$TOVIN_BUILD/bin/bench_thumbs_long.exe" --stamps "$w" "$h" "${raws[@]}" | tr -d '\r') \
    || { echo "$stamps"; rm -rf "$dir"; return 1; }
  local i got bad=0
  for ((i = 0; i < n; i++)); do
    got=$(echo "$stamps" | awk -v i="$i" '$1 == "stamp" && $2 == i {print $3}')
    [ "$got" == "${frames[$i]}" ] || { echo "ffmpeg's picture $i shows frame ${got:-none}, ours frame ${frames[$i]}"; bad=1; }
  done
  rm -rf "$dir"
  [ "$bad" -eq 0 ] || return 1
  awk -v o="$(echo "$out" | awk '/^tovin_fill_ms/ {print $2}')" -v f="$best" -v s="$start" -v n="$n" \
      -v w="$w" -v h="$h" -v op="$(echo "$out" | awk '/^tovin_open_ms/ {print $2}')" -v load="$(cat /proc/loadavg)" 'BEGIN {
    printf "ffmpeg, %d inputs each with -ss before -i, %dx%d bgr24: %.0f ms, its start-up alone %.0f ms, without it %.0f ms\n", n, w, h, f * 1000, s * 1000, (f - s) * 1000
    printf "tovin against ffmpeg: %.2fx the time (%.2fx against ffmpeg without its start-up; with our open of the clip, %.2fx); the %d pictures show the same frames\n", o / 1000 / f, o / 1000 / (f - s), (o + op) / 1000 / (f - s), n
    printf "machine load %s\n", load
  }'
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
  bench_room "$dir" $((4000 * 1024 * 1024)) "the file needs 4 GB" || return 0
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

# A Video CD render of 60 s of a project next to ffmpeg's -target ntsc-vcd on the same frames and
# sound (the project's uncompressed render); both files must decode to the same number of frames,
# ours without errors, and the PSNR of both against the frames is shown.
bench_vcd() {
  local dir="$TOVIN_BUILD/bench_vcd"
  rm -rf "$dir"
  mkdir -p "$dir"
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_vcd.exe" "Z:${dir//\//\\}" | tr -d '\r') || { echo "$out"; rm -rf "$dir"; return 1; }
  echo "$out" | grep -v '^vcd_seconds'
  bench_need ffmpeg
  local ours s0 s1 t0 t1 secs theirs a b
  ours=$(echo "$out" | awk '/^vcd_seconds/ {print $2}')
  # ffmpeg's process start, left out as ours is: its run of one frame.
  s0=$(date +%s.%N)
  ffmpeg -nostdin -v error -y -i "$dir/frames.avi" -target ntsc-vcd -frames:v 1 "$dir/one.mpg" || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  s1=$(date +%s.%N)
  t0=$(date +%s.%N)
  ffmpeg -nostdin -v error -y -i "$dir/frames.avi" -target ntsc-vcd "$dir/ffmpeg.mpg" || { echo "ffmpeg failed"; rm -rf "$dir"; return 1; }
  t1=$(date +%s.%N)
  secs=$(awk -v a="$t0" -v b="$t1" -v c="$s0" -v d="$s1" 'BEGIN { print (b - a) - (d - c) }')
  a=$(ffmpeg -nostdin -v error -i "$dir/tovin.mpg" -map 0:v -f framecrc - | grep -vc '^#')
  b=$(ffmpeg -nostdin -v error -i "$dir/ffmpeg.mpg" -map 0:v -f framecrc - | grep -vc '^#')
  [ "$a" = "$b" ] || { echo "the two files decode to $a and $b frames"; rm -rf "$dir"; return 1; }
  # Ours must stay a stream of a Video CD's kinds that decodes without an error.
  local streams errors
  streams=$(ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels \
    -of compact=p=0:nk=1 "$dir/tovin.mpg" | sort | tr '\n' ' ')
  [ "$streams" = "mp2|44100|2|0/0 mpeg1video|352|240|30000/1001 " ] ||
    { echo "ours holds other streams: $streams"; rm -rf "$dir"; return 1; }
  errors=$(ffmpeg -nostdin -v error -i "$dir/tovin.mpg" -f null - 2>&1 | wc -l)
  [ "$errors" = 0 ] || { echo "ours decodes with $errors errors"; rm -rf "$dir"; return 1; }
  # The pictures of each against the frames they were made from.
  psnr() {
    ffmpeg -nostdin -hide_banner -i "$1" -i "$dir/frames.avi" -lavfi "[0:v]format=rgb24[d];[1:v]format=rgb24[s];[d][s]psnr" \
      -f null - 2>&1 | sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p'
  }
  local po pf so sf
  po=$(psnr "$dir/tovin.mpg")
  pf=$(psnr "$dir/ffmpeg.mpg")
  so=$(stat -c %s "$dir/tovin.mpg")
  sf=$(stat -c %s "$dir/ffmpeg.mpg")
  awk -v o="$ours" -v f="$secs" -v n="$a" -v po="$po" -v pf="$pf" -v so="$so" -v sf="$sf" 'BEGIN {
    printf "ffmpeg -target ntsc-vcd on the same frames: %.2f s, %.1f frames/s\n", f, n / f
    printf "pictures against the frames: ours PSNR %s dB in %.1f MB, ffmpeg %s dB in %.1f MB\n", po, so / 1048576, pf, sf / 1048576
    printf "ours against ffmpeg: %.2fx the time (%d frames each; goal within 1.5)\n", o / f, n
  }'
  echo "machine load: $(cat /proc/loadavg)"
  rm -rf "$dir"
}

bench_cdburn() {
  bench_need bchunk
  local dir="$TOVIN_BUILD/bench_cdburn"
  rm -rf "$dir"
  mkdir -p "$dir"
  bench_room "$dir" $((2500 * 1024 * 1024)) "the image and its tracks need 2.5 GB" || return 0
  local out
  out=$(wine "$TOVIN_BUILD/bin/bench_cdburn.exe" "Z:${dir//\//\\}" | tr -d '\r') || { echo "$out"; rm -rf "$dir"; return 1; }
  # The image's tracks as bchunk reads them must be what was extracted.
  (cd "$dir" && bchunk -w burn.bin burn.cue ref >/dev/null) || { echo "bchunk could not read the image"; rm -rf "$dir"; return 1; }
  for n in 1 7 20; do
    cmp -s <(tail -c +45 "$dir/track$n.wav") <(tail -c +45 "$dir/ref$(printf %02d $n).wav") ||
      { echo "track $n: the extracted samples differ from bchunk's"; rm -rf "$dir"; return 1; }
  done
  rm -f "$dir"/ref*.wav "$dir"/track*.wav
  local t0 t1 cpw cpr
  t0=$(date +%s.%N); cp "$dir/burn.bin" "$dir/copy.bin"; sync "$dir/copy.bin" 2>/dev/null || true; t1=$(date +%s.%N)
  cpw=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  rm -f "$dir/copy.bin"
  t0=$(date +%s.%N); cp "$dir/burn.bin" "$dir/copy.bin"; t1=$(date +%s.%N)
  cpr=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  local burn bytes ext
  burn=$(echo "$out" | awk '/^burn_seconds/ {print $2}')
  bytes=$(echo "$out" | awk '/^burn_bytes/ {print $2}')
  ext=$(echo "$out" | awk '/^extract_seconds/ {print $2}')
  awk -v o="$burn" -v e="$ext" -v w="$cpw" -v r="$cpr" -v b="$bytes" 'BEGIN {
    printf "burn of a 74-minute layout of 20 tracks to an image: %.2f s, %.0f MB/s\n", o, b / 1048576 / o
    printf "cp of a file of the same size: %.2f s, %.0f MB/s; burn against cp: %.2fx the time\n", w, b / 1048576 / w, o / w
    printf "extraction of all 20 tracks: %.2f s, %.0f MB/s; against cp of the image: %.2fx the time\n", e, b / 1048576 / e, e / r
  }'
  rm -rf "$dir"
}

# A 2-hour audio file opened as the Trimmer shows it, its peak file made beforehand: the open and
# the first waveform paint must take under 200 ms.
bench_trimmer_open() {
  local dir="$TOVIN_BUILD/bench_trimmer_open"
  rm -rf "$dir"
  mkdir -p "$dir"
  wine "$TOVIN_BUILD/bin/bench_trimmer_open.exe" "Z:${dir//\//\\}" | tr -d '\r'
  local rc=${PIPESTATUS[0]}
  rm -rf "$dir"
  return "$rc"
}

# Render to New Track of 60 s of the 32-track mixdown project next to the offline mixdown of the
# same range, in one run (the program alternates them and checks the two files agree).
bench_newtrack() {
  local dir="$TOVIN_BUILD/bench_newtrack"
  rm -rf "$dir"
  mkdir -p "$dir"
  wine "$TOVIN_BUILD/bin/bench_newtrack.exe" "Z:${dir//\//\\}" | tr -d '\r' | grep -v '^newtrack_ratio'
  local rc=${PIPESTATUS[0]}
  echo "machine load: $(cat /proc/loadavg)"
  rm -rf "$dir"
  return "$rc"
}

# Save As with trimmed copies of large media next to cp of the copies' bytes, in the same run. The
# media's size comes from the disk's free space (at most 3 GB, so that the media, the copies and
# cp's copies fit with room to spare). Three rounds, each: the save (its time inside the process),
# then cp of the copies it made to another folder and sync of those files, as the save puts each
# copy on the disk before it takes its name (cp's process start, a cp of an empty file, left out).
# The disk is synced between steps, untimed.
bench_trimcopy() {
  local dir="$TOVIN_BUILD/bench_trimcopy" exe="$TOVIN_BUILD/bin/bench_trimcopy.exe"
  rm -rf "$dir"
  mkdir -p "$dir/media"
  local avail mb
  avail=$(df -B1M --output=avail "$dir" | tail -1 | tr -d ' ')
  mb=$(( (avail - 6144) / 2 ))
  [ "$mb" -le 3072 ] || mb=3072
  if [ "$mb" -lt 512 ]; then
    echo "skipped: ${avail} MB free in $dir, at least 7 GB needed"
    rm -rf "$dir"
    return 0
  fi
  echo "free disk: ${avail} MB; media sized at ${mb} MB"
  local out
  out=$(wine "$exe" --make "Z:${dir//\//\\}\\media" "$mb" | tr -d '\r') || { echo "$out"; rm -rf "$dir"; return 1; }
  echo "$out"
  local round ours_all=() cp_all=() bytes s0 s1 t0 t1
  : > "$dir/empty"
  for round in 1 2 3; do
    rm -rf "$dir/trim" "$dir/cp"
    mkdir -p "$dir/trim" "$dir/cp"
    sync
    out=$(wine "$exe" --save "Z:${dir//\//\\}\\media" "Z:${dir//\//\\}\\trim" | tr -d '\r') || { echo "$out"; rm -rf "$dir"; return 1; }
    [ "$round" != 1 ] || echo "$out" | grep -v '^save_seconds\|^copy_bytes'
    ours_all+=("$(echo "$out" | awk '/^save_seconds/ {print $2}')")
    bytes=$(echo "$out" | awk '/^copy_bytes/ {print $2}')
    sync
    s0=$(date +%s.%N); cp "$dir/empty" "$dir/cp/empty"; s1=$(date +%s.%N)
    rm -f "$dir/cp/empty"
    t0=$(date +%s.%N); cp "$dir"/trim/*.wav "$dir/cp/"; sync "$dir"/cp/*.wav; t1=$(date +%s.%N)
    cp_all+=("$(awk -v a="$t0" -v b="$t1" -v c="$s0" -v d="$s1" 'BEGIN { print (b - a) - (d - c) }')")
    sync
  done
  echo "  rounds: save with trimmed copies ${ours_all[*]} s; cp ${cp_all[*]} s"
  local ours theirs
  ours=$(bench_median "${ours_all[@]}")
  theirs=$(bench_median "${cp_all[@]}")
  awk -v o="$ours" -v c="$theirs" -v b="$bytes" 'BEGIN {
    printf "  medians: save with trimmed copies %.2f s, %.0f MB/s; cp of the same bytes %.2f s, %.0f MB/s\n", o, b / 1048576 / o, c, b / 1048576 / c
    printf "  save against cp: %.2fx the time (goal near 1)\n", o / c
  }'
  echo "  machine load: $(cat /proc/loadavg)"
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
  elif [ "$name" = bench_thumbs ]; then
    bench_thumbs || status=$?
  elif [ "$name" = bench_thumbs_long ]; then
    bench_thumbs_long || status=$?
  elif [ "$name" = bench_composite ]; then
    bench_composite || status=$?
  elif [ "$name" = bench_trackmix ]; then
    bench_trackmix || status=$?
  elif [ "$name" = bench_peaks ]; then
    bench_peaks || status=$?
  elif [ "$name" = bench_vcd ]; then
    bench_vcd || status=$?
  elif [ "$name" = bench_cdburn ]; then
    bench_cdburn || status=$?
  elif [ "$name" = bench_trimmer_open ]; then
    bench_trimmer_open || status=$?
  elif [ "$name" = bench_newtrack ]; then
    bench_newtrack || status=$?
  elif [ "$name" = bench_trimcopy ]; then
    bench_trimcopy || status=$?
  else
    wine "$TOVIN_BUILD/bin/$name.exe" || status=$?
  fi
  # What a program's media left in the prefix's temporary folder (peak files made after its own
  # clean-up) goes with it: the prefix is the tests' too.
  rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/tovin_bench_*
done
exit $status
