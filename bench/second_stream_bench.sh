#!/usr/bin/env bash
# Second stream benchmark: sixteen RTSP H.264 cameras with a 1920x1080 main stream and a 640x360
# second stream at 15 fps in viewer 1's 4 x 4 layout under Xvfb, against the same viewer showing
# the sixteen main streams, in the same run; then one such camera filling the viewer (its tile
# is larger than the second stream's picture, so it shows the main stream).
#
#   bench/second_stream_bench.sh [BUILD_DIR] [SECONDS]    (defaults: build, 20)
#
# The cameras serve pre-encoded files (`vistrelon-rtspcam --file`), as live encoding of 32 streams
# would take the two cores: one test camera for the main streams and one for the second ones,
# each client getting its own copy of the file from its start. The viewer reports through
# VISTRELON_VIEWER_STATS (src/app/ViewerStatsRun.h): frames shown per tile and the process's CPU
# time over the measured seconds; peak memory comes from /usr/bin/time -v.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SECONDS_RUN=${2:-20}
FPS=15
for tool in xvfb-run ffmpeg /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "second_stream_bench: $tool is needed" >&2; exit 2; }
done
for bin in vistrelon vistrelon-cli vistrelon-rtspcam; do
  [ -x "$BUILD/$bin" ] || { echo "second_stream_bench: $BUILD/$bin is missing (build first)" >&2; exit 2; }
done
WORK=$(mktemp -d /tmp/second-stream-bench.XXXXXX)
CAMS=()
cleanup() {
  for pid in "${CAMS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# Clips long enough for connecting, the measured seconds and the viewer's start: moving test
# pictures with a key frame every second, as cameras send.
CLIP_SECONDS=$((SECONDS_RUN + 40))
for clip in main:1920x1080 second:640x360; do
  name=${clip%%:*}
  ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=${clip##*:}:rate=$FPS" -t "$CLIP_SECONDS" \
    -c:v libx264 -preset veryfast -tune zerolatency -g "$FPS" -pix_fmt yuv420p \
    -profile:v high "$WORK/$name.mkv"
done

start_camera() {
  local name=$1
  "$BUILD/vistrelon-rtspcam" --port 0 --path "/$name" --file "$WORK/$name.mkv" \
    >"$WORK/$name.out" 2>&1 &
  CAMS+=($!)
  for _ in $(seq 200); do grep -q '^listening on' "$WORK/$name.out" && break; sleep 0.05; done
  sed -n 's/^listening on //p' "$WORK/$name.out"
}
MAIN_PORT=$(start_camera main)
SECOND_PORT=$(start_camera second)

# One configuration: CAMERAS views, with or without the second stream; prints
# "frames-per-tile min-tile cpu-ms shown rss-kib streams not-shown" (streams: how many tiles showed which
# stream, at which picture size; not-shown: frames received and not shown).
run_viewer() {
  local label=$1 cameras=$2 second=$3 dir="$WORK/$1"
  mkdir -p "$dir/home"
  export VISTRELON_HOME="$dir/app" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
  local extra=()
  [ "$second" = yes ] && extra=(--second-stream "rtsp://127.0.0.1:$SECOND_PORT/second")
  for i in $(seq 1 "$cameras"); do
    "$BUILD/vistrelon-cli" add-view --description "$(printf 'Bench %02d' "$i")" \
      --protocol rtsp --host 127.0.0.1 --port "$MAIN_PORT" --path /main --stretch 1 \
      "${extra[@]}" </dev/null >/dev/null
  done
  printf '[formViewParent1]\r\nViewCount=%s\r\n[PTZ1]\r\nShowForm_PTZ=0\r\n' "$cameras" \
    >>"$dir/app/~vistrelon_S.INI"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    /usr/bin/time -v -o "$dir/time.txt" env VISTRELON_VIEWER_STATS="$SECONDS_RUN" \
    "$BUILD/vistrelon" >"$dir/stats.txt" 2>"$dir/err.txt" || true
  local total seconds shown cpu_ms minTile rss sizes received
  total=$(grep '^total' "$dir/stats.txt") || {
    echo "second_stream_bench: the viewer reported nothing ($label)" >&2
    cat "$dir/err.txt" >&2
    exit 1
  }
  seconds=$(awk '{print $5}' <<<"$total")
  shown=$(awk '{print $7}' <<<"$total")
  cpu_ms=$(awk '{print $13}' <<<"$total")
  received=$(awk '{print $11}' <<<"$total")
  minTile=$(awk '/^tile/ {print $4}' "$dir/stats.txt" | sort -n | head -1)
  rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$dir/time.txt")
  sizes=$(awk '/^tile/ {print $(NF - 2) "@" $NF}' "$dir/stats.txt" | sort | uniq -c |
    awk '{printf "%s%s tiles %s", (NR > 1 ? "; " : ""), $1, $2}')
  sizes=${sizes// /_}
  printf '%s %s %s %s %s %s %s\n' "$(echo "$shown / $cameras / $seconds" | bc -l)" "$minTile" \
    "$cpu_ms" "$shown" "$rss" "$sizes" "$((received - shown))"
}

read -r mainRate mainMin mainCpu mainShown mainRss mainSizes mainLost < <(run_viewer main16 16 no)
read -r secRate secMin secCpu secShown secRss secSizes secLost < <(run_viewer second16 16 yes)
read -r oneRate oneMin oneCpu oneShown oneRss oneSizes oneLost < <(run_viewer one 1 yes)

echo "== sixteen RTSP H.264 cameras at $FPS fps, 4 x 4 layout, $SECONDS_RUN s measured"
printf '  main streams [%s]:   %.1f frames/s per tile (least tile %s frames, %s received and not shown), CPU %.0f%% of one core, %.2f ms per frame, peak memory %s KiB\n' \
  "${mainSizes//_/ }" "$mainRate" "$mainMin" "$mainLost" "$(echo "$mainCpu / 10 / $SECONDS_RUN" | bc -l)" \
  "$(echo "$mainCpu / $mainShown" | bc -l)" "$mainRss"
printf '  second streams [%s]:   %.1f frames/s per tile (least tile %s frames, %s received and not shown), CPU %.0f%% of one core, %.2f ms per frame, peak memory %s KiB\n' \
  "${secSizes//_/ }" "$secRate" "$secMin" "$secLost" "$(echo "$secCpu / 10 / $SECONDS_RUN" | bc -l)" \
  "$(echo "$secCpu / $secShown" | bc -l)" "$secRss"
# Where the main streams are too many for the cores, fewer of their frames are shown: the CPU
# per frame shown says that, the CPU in all does not.
printf '  second / main: CPU in all %.2f, CPU per frame shown %.2f, peak memory %.2f\n' \
  "$(echo "$secCpu / $mainCpu" | bc -l)" \
  "$(echo "($secCpu / $secShown) / ($mainCpu / $mainShown)" | bc -l)" \
  "$(echo "$secRss / $mainRss" | bc -l)"
echo "== one such camera filling viewer 1 (its main stream)"
printf '  [%s]: %.1f frames/s (%s received and not shown), CPU %.0f%% of one core, %.2f ms per frame, peak memory %s KiB\n' \
  "${oneSizes//_/ }" "$oneRate" "$oneLost" "$(echo "$oneCpu / 10 / $SECONDS_RUN" | bc -l)" \
  "$(echo "$oneCpu / $oneShown" | bc -l)" "$oneRss"
