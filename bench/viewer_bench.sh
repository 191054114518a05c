#!/usr/bin/env bash
# Live viewing benchmark: sixteen simulated cameras (15 frames per second each) shown by the
# program's camera viewer in a 4 x 4 layout under Xvfb for a fixed time, once at 640x480 and once
# at 1920x1080; in the same run ffmpeg decodes the same sixteen streams to null.
#
#   bench/viewer_bench.sh [BUILD_DIR] [SECONDS] [one|limit]    (defaults: build, 20)
#
# With "one" it runs a single 1920x1080 camera filling viewer 1 (one tile, full-size decoding)
# instead, to show that the full-size path got no slower. With "limit" it runs sixteen cameras
# sending pictures at the pixel limit (5120x3840, plain grey, about 115 KB each, 2 a second: what
# a hostile or misconfigured camera can send cheaply) in a 4 x 4 layout and reports the viewer's
# peak memory, and that of one `vistrelon-cli record --codec MJPG` of such a camera.
#
# The viewer reports what it showed through VISTRELON_VIEWER_STATS (see
# src/app/ViewerStatsRun.h): frames shown and painted per tile and the process's CPU time over the
# measured seconds (connecting is not counted). Peak memory comes from /usr/bin/time -v.
#
# The 1920x1080 cameras serve pre-encoded camera-like pictures (`vistrelon-camsim make-frames`:
# texture, a moving car, sensor noise, about 450 KB each) in a loop with --frames, so sixteen of
# them cost the simulators almost nothing and every camera really sends 15 frames per second.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SECONDS_RUN=${2:-20}
FPS=15
for tool in xvfb-run ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "viewer_bench: $tool is needed" >&2; exit 2; }
done
for bin in vistrelon vistrelon-cli vistrelon-camsim; do
  [ -x "$BUILD/$bin" ] || { echo "viewer_bench: $BUILD/$bin is missing (build first)" >&2; exit 2; }
done
TICK=$(getconf CLK_TCK)
WORK=$(mktemp -d /tmp/viewer-bench.XXXXXX)
SIMS=()
cleanup() {
  for pid in "${SIMS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# CPU seconds (user + system) of the given processes so far.
cpu_of() {
  local total=0 pid fields
  for pid in "$@"; do
    read -r -a fields < <(sed 's/^.*) //' "/proc/$pid/stat")
    total=$((total + fields[11] + fields[12]))
  done
  echo "scale=3; $total / $TICK" | bc
}

run_size() {
  local size=$1 dir="$WORK/$1-${3:-16}" simBefore2 simAfter2 source=() CAMERAS=${3:-16}
  local layout="4 x 4"
  [ "$CAMERAS" = 1 ] && layout="1 tile"
  if [ "${2:-}" = frames ]; then
    "$BUILD/vistrelon-camsim" make-frames "$WORK/$size.mjpg" --size "$size" --count 8 >/dev/null
    source=(--frames "$WORK/$size.mjpg")
  fi
  mkdir -p "$dir/home"
  SIMS=()
  local ports=()
  for i in $(seq 1 $CAMERAS); do
    "$BUILD/vistrelon-camsim" --port 0 --size "$size" "${source[@]}" --fps "$FPS" \
      >"$dir/sim$i.out" 2>&1 &
    SIMS+=($!)
  done
  for i in $(seq 1 $CAMERAS); do
    for _ in $(seq 100); do grep -q '^listening on' "$dir/sim$i.out" && break; sleep 0.05; done
    ports+=("$(sed -n 's/^listening on //p' "$dir/sim$i.out")")
  done

  export VISTRELON_HOME="$dir/app" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
  for i in $(seq 1 $CAMERAS); do
    "$BUILD/vistrelon-cli" add-view --description "$(printf 'Bench %02d' "$i")" \
      --host 127.0.0.1 --port "${ports[$((i - 1))]}" --path /video.mjpg --stretch 1 \
      --model "Vistrelon Camera Simulator" </dev/null >/dev/null
  done
  # Viewer 1 opens with sixteen tiles and without its palette.
  printf '[formViewParent1]\r\nViewCount=%s\r\n[PTZ1]\r\nShowForm_PTZ=0\r\n' "$CAMERAS" \
    >>"$dir/app/~vistrelon_S.INI"

  local simBefore simAfter
  simBefore=$(cpu_of "${SIMS[@]}")
  # With VIEWER_BENCH_SHOTS=DIR a screenshot of the screen is taken halfway through the run.
  local shot=""
  [ -n "${VIEWER_BENCH_SHOTS:-}" ] && shot="$VIEWER_BENCH_SHOTS/viewer-$size-$CAMERAS.png"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    /usr/bin/time -v -o "$1/time.txt" env VISTRELON_VIEWER_STATS="$2" "$3/vistrelon" \
      >"$1/stats.txt" 2>"$1/err.txt" &
    if [ -n "$4" ]; then sleep $(( $2 / 2 + 3 )); import -window root "$4"; fi
    wait' viewer "$dir" "$SECONDS_RUN" "$BUILD" "$shot"
  simAfter=$(cpu_of "${SIMS[@]}")

  # ffmpeg on the same sixteen streams, all at once, for the same time.
  simBefore2=$(cpu_of "${SIMS[@]}")
  local decoders=()
  for i in $(seq 1 $CAMERAS); do
    /usr/bin/time -f "%U %S" -o "$dir/ff$i.time" timeout -s INT "$SECONDS_RUN" \
      ffmpeg -hide_banner -nostdin -i "http://127.0.0.1:${ports[$((i - 1))]}/video.mjpg" \
      -f null - >"$dir/ff$i.log" 2>&1 &
    decoders+=($!)
  done
  wait "${decoders[@]}" || true
  simAfter2=$(cpu_of "${SIMS[@]}")
  # The same again with ffmpeg's reduced-resolution decoding (a quarter of each side), the
  # cheapest any ffmpeg-based viewer could do.
  local lowres=()
  if [ "${2:-}" = frames ]; then
    for i in $(seq 1 $CAMERAS); do
      /usr/bin/time -f "%U %S" -o "$dir/lr$i.time" timeout -s INT "$SECONDS_RUN" \
        ffmpeg -hide_banner -nostdin -lowres 2 -i "http://127.0.0.1:${ports[$((i - 1))]}/video.mjpg" \
        -f null - >"$dir/lr$i.log" 2>&1 &
      lowres+=($!)
    done
    wait "${lowres[@]}" || true
  fi
  for pid in "${SIMS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${SIMS[@]}" 2>/dev/null || true
  SIMS=()

  local total seconds shown painted received cpu_ms window_ms minTile maxTile rss
  total=$(grep '^total' "$dir/stats.txt")
  seconds=$(awk '{print $5}' <<<"$total")
  shown=$(awk '{print $7}' <<<"$total")
  painted=$(awk '{print $9}' <<<"$total")
  received=$(awk '{print $11}' <<<"$total")
  cpu_ms=$(awk '{print $13}' <<<"$total")
  window_ms=$(awk '{print $15}' <<<"$total")
  minTile=$(awk '/^tile/ {print $4}' "$dir/stats.txt" | sort -n | head -1)
  maxTile=$(awk '/^tile/ {print $4}' "$dir/stats.txt" | sort -n | tail -1)
  rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$dir/time.txt")
  # Frames and CPU seconds of sixteen ffmpeg runs whose files start with $1.
  ff_sum() {
    local frames=0 cpu=0 f
    for i in $(seq 1 $CAMERAS); do
      f=$(tr '\r' '\n' <"$dir/$1$i.log" | grep -o 'frame= *[0-9]*' | tail -1 | grep -o '[0-9]*$' || echo 0)
      frames=$((frames + ${f:-0}))
      cpu=$(echo "scale=3; $cpu + $(tail -1 "$dir/$1$i.time" | awk '{print $1 + $2}')" | bc)
    done
    echo "$frames $cpu"
  }
  local ffFrames ffCpu
  read -r ffFrames ffCpu < <(ff_sum ff)

  local expected
  expected=$(echo "$CAMERAS * $FPS * $seconds" | bc)
  echo "== $size: $CAMERAS cameras at $FPS fps, $layout layout, $seconds s measured"
  printf '  viewer: %.1f frames/s per tile (tiles %s..%s frames), %s shown, %s painted, %s received\n' \
    "$(echo "$shown / $CAMERAS / $seconds" | bc -l)" "$minTile" "$maxTile" "$shown" "$painted" "$received"
  printf '          dropped against %s camera frames: %s; received but not shown: %s; shown but not painted: %s\n' \
    "${expected%.*}" "$(printf '%.0f' "$(echo "$expected - $shown" | bc)")" \
    "$((received - shown))" "$((shown > painted ? shown - painted : 0))"
  printf '          CPU %.2f ms per frame shown, %.0f%% of one core; peak memory %s KiB\n' \
    "$(echo "$cpu_ms / $shown" | bc -l)" "$(echo "$cpu_ms / 10 / $seconds" | bc -l)" "$rss"
  printf '          window thread %.0f%% of that (decoding runs on the reader threads, Qt spreads large paints over its pool)\n' \
    "$(echo "100 * $window_ms / $cpu_ms" | bc -l)"
  printf '  ffmpeg: %s frames decoded to null, CPU %.2f ms per frame\n' "$ffFrames" \
    "$(echo "$ffCpu * 1000 / $ffFrames" | bc -l)"
  printf '  ratio viewer / ffmpeg CPU per frame: %.2f\n' \
    "$(echo "($cpu_ms / $shown) / ($ffCpu * 1000 / $ffFrames)" | bc -l)"
  if [ "${2:-}" = frames ]; then
    local lrFrames lrCpu
    read -r lrFrames lrCpu < <(ff_sum lr)
    printf '  ffmpeg -lowres 2: %s frames decoded to null, CPU %.2f ms per frame\n' "$lrFrames" \
      "$(echo "$lrCpu * 1000 / $lrFrames" | bc -l)"
    # The limit: TurboJPEG decoding the pictures these cameras served, one thread, at the scale
    # the tiles decode at (1/4 of each side for the 4 x 4 layout, full size for one tile), into
    # the same 32-bit pixels.
    local scale=2 tj
    [ "$CAMERAS" = 1 ] && scale=8
    if [ -x "$BUILD/bench/bench_stream" ]; then
      tj=$(BENCH_CAMERA_FRAMES="$WORK/$size.mjpg" "$BUILD/bench/bench_stream" \
        --benchmark_filter="BM_DecodeCameraTurboJpeg/$scale/32\$" --benchmark_format=csv \
        --benchmark_min_time=2 2>/dev/null | awk -F, '/BM_DecodeCameraTurboJpeg/ {print $4}')
      printf '  TurboJPEG at %s/8 scale, 32-bit: CPU %.2f ms per frame; ratio viewer / TurboJPEG: %.2f\n' \
        "$scale" "$tj" "$(echo "($cpu_ms / $shown) / $tj" | bc -l)"
    fi
  fi
  printf '  simulators: %.1f CPU s while the viewer ran, %.1f while ffmpeg ran\n' \
    "$(echo "$simAfter - $simBefore" | bc)" "$(echo "$simAfter2 - $simBefore2" | bc)"
}

# Sixteen cameras at the pixel limit: the viewer's peak memory (no ffmpeg comparison: the point
# is what the program keeps per camera, not the cost of decoding).
run_limit() {
  local dir="$WORK/limit" CAMERAS=16 rate=2 size=5120x3840
  mkdir -p "$dir/home"
  ffmpeg -v error -f lavfi -i "color=gray:s=$size" -frames:v 1 -q:v 10 -pix_fmt yuvj420p \
    "$dir/grey.jpg"
  SIMS=()
  local ports=()
  for i in $(seq 1 $CAMERAS); do
    "$BUILD/vistrelon-camsim" --port 0 --frames "$dir/grey.jpg" --fps "$rate" >"$dir/sim$i.out" 2>&1 &
    SIMS+=($!)
  done
  for i in $(seq 1 $CAMERAS); do
    for _ in $(seq 100); do grep -q '^listening on' "$dir/sim$i.out" && break; sleep 0.05; done
    ports+=("$(sed -n 's/^listening on //p' "$dir/sim$i.out")")
  done
  export VISTRELON_HOME="$dir/app" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
  for i in $(seq 1 $CAMERAS); do
    "$BUILD/vistrelon-cli" add-view --description "$(printf 'Limit %02d' "$i")" \
      --host 127.0.0.1 --port "${ports[$((i - 1))]}" --path /video.mjpg --stretch 1 \
      --model "Vistrelon Camera Simulator" </dev/null >/dev/null
  done
  printf '[formViewParent1]\r\nViewCount=%s\r\n[PTZ1]\r\nShowForm_PTZ=0\r\n' "$CAMERAS" \
    >>"$dir/app/~vistrelon_S.INI"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    /usr/bin/time -v -o "$1/time.txt" env VISTRELON_VIEWER_STATS="$2" "$3/vistrelon" \
      >"$1/stats.txt" 2>"$1/err.txt"' viewer "$dir" "$SECONDS_RUN" "$BUILD"
  /usr/bin/time -v -o "$dir/record.txt" "$BUILD/vistrelon-cli" record \
    "http://127.0.0.1:${ports[0]}/video.mjpg" --seconds "$SECONDS_RUN" --codec MJPG --fps 5/1 \
    >"$dir/record.out" 2>&1 || true
  for pid in "${SIMS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${SIMS[@]}" 2>/dev/null || true
  SIMS=()
  local total shown rss recordRss picture
  total=$(grep '^total' "$dir/stats.txt")
  shown=$(awk '{print $7}' <<<"$total")
  rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$dir/time.txt")
  recordRss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$dir/record.txt")
  picture=$((5120 * 3840 * 3 / 1024))
  echo "== $size: $CAMERAS cameras at $rate fps, 4 x 4 layout, $(awk '{print $5}' <<<"$total") s measured"
  printf '  viewer: %s pictures shown; peak memory %s KiB (%.1f MiB a camera; a full 24-bit picture is %s KiB)\n' \
    "$shown" "$rss" "$(echo "$rss / 1024 / $CAMERAS" | bc -l)" "$picture"
  printf '  record --codec MJPG of one such camera: peak memory %s KiB (%.1f full pictures)\n' \
    "$recordRss" "$(echo "$recordRss / $picture" | bc -l)"
}

echo "viewer_bench: $(nproc) cores, $SECONDS_RUN s per run, build $BUILD"
if [ "${3:-}" = limit ]; then
  run_limit
  exit 0
fi
if [ "${3:-}" = one ]; then
  run_size 1920x1080 frames 1
  exit 0
fi
run_size 640x480
run_size 1920x1080 frames
