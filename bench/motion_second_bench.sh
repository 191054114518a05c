#!/usr/bin/env bash
# The recorder's CPU for one camera in mode motion: detection on a 640x360 second stream against
# detection on the 1920x1080 main stream, in the same run. Two camera simulators serve the same
# scripted street (8 frames a second, a figure crossing every 20 s) at the two sizes; the
# recorder runs SECONDS with the view's second stream, then SECONDS with its second stream at an
# address where nothing listens (detection falls back to the main stream's pictures). Both runs
# receive and keep the main stream's frames; the first also receives the small stream. Prints the
# CPU seconds of each run, per second and their ratio, and the pictures each run decoded.
#
#   bench/motion_second_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SECONDS_RUN=${2:-40}
WORK=$(mktemp -d)
[ -n "${KEEP:-}" ] && echo "work folder: $WORK"
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT

SCRIPT="cross=5-8,25-28,45-48,65-68;loop=80"
start_camera() {  # SIZE OUT
  "$BUILD/vistrelon-camsim" --port 0 --size "$1" --fps 8 --scene motion --script "$SCRIPT" \
    >"$2" 2>&1 &
  for _ in $(seq 50); do grep -q listening "$2" && break; sleep 0.1; done
  sed -n 's/^listening on //p' "$2"
}
MAIN=$(start_camera 1920x1080 "$WORK/main.out")
SMALL=$(start_camera 640x360 "$WORK/small.out")
# A port where nothing listens: taken, then given back.
DEAD=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

run() {  # NAME SECOND_STREAM_URL
  export VISTRELON_HOME=$WORK/$1 HOME=$WORK/$1 XDG_CONFIG_HOME=$WORK/$1/config
  mkdir -p "$HOME"
  printf '[Recorder]\nRoot=%s/rec\n' "$HOME" >"$VISTRELON_HOME/~vistrelon_S.INI"
  "$BUILD/vistrelon-cli" add-view --description Street --host 127.0.0.1 --port "$MAIN" \
    --path /video.mjpg --record motion --second-stream "$2" </dev/null >/dev/null
  /usr/bin/time -f "%U %S" -o "$WORK/$1.time" "$BUILD/vistrelon-recorder" --name bench \
    >"$WORK/$1.log" 2>&1 &
  local rec=$!
  sleep "$SECONDS_RUN"
  # /usr/bin/time passes the signal on to nothing: signal its child, the recorder.
  pkill -TERM -P "$rec" || true
  wait "$rec" || true
}
run second "http://127.0.0.1:$SMALL/video.mjpg"
run main "http://127.0.0.1:$DEAD/video.mjpg"

python3 - "$WORK" "$SECONDS_RUN" <<'PY'
import sys
work, seconds = sys.argv[1], float(sys.argv[2])
cpu = {}
for name in ("second", "main"):
    u, s = open(f"{work}/{name}.time").read().split()[-2:]
    cpu[name] = float(u) + float(s)
    figures = [l.strip() for l in open(f"{work}/{name}.log") if "decoded for motion" in l]
    print(f"detection on the {name} stream: {cpu[name]:.2f} CPU s in {seconds:.0f} s "
          f"({100 * cpu[name] / seconds:.1f} % of a core); {figures[0] if figures else '?'}")
print(f"ratio second / main: {cpu['second'] / cpu['main']:.2f}")
PY
