#!/usr/bin/env bash
# The recorder's live page against the recorder alone, in the same run: CAMERAS RTSP H.264
# 1920x1080 cameras at 15 frames per second recorded by vistrelon-recorder (one RTSP test camera
# serving a pre-encoded clip to every client), first unwatched for SECONDS, then with one
# WebSocket viewer of every camera, then with fifty viewers of one camera (bench/live_viewers.py,
# not browsers). Prints the recorder's CPU in each phase and the ratios, its memory, and the
# delay from a frame's arrival at the recorder to its arrival at the viewer (its prft box against
# this machine's clock), median and 95th percentile.
#
#   bench/web_live_bench.sh [BUILD_DIR] [SECONDS] [CAMERAS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SECONDS_RUN=${2:-30}
CAMERAS=${3:-16}
HERE=$(dirname "$(realpath "$0")")
WORK=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT

CLIP=$WORK/clip.mkv
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=15" -t $((SECONDS_RUN * 4 + 30)) \
  -c:v libx264 -preset ultrafast -tune zerolatency -b:v 4M -maxrate 4M -bufsize 4M -g 30 \
  -pix_fmt yuv420p "$CLIP"
"$BUILD/vistrelon-rtspcam" --port 0 --file "$CLIP" >"$WORK/cam.out" 2>&1 &
for _ in $(seq 50); do grep -q listening "$WORK/cam.out" && break; sleep 0.1; done
PORT=$(sed -n 's/^listening on //p' "$WORK/cam.out")

export VISTRELON_HOME=$WORK/home HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/config
mkdir -p "$HOME"
printf '[Recorder]\nRoot=%s/rec\n[Web]\nListen=127.0.0.1:0\n' "$WORK" \
  >"$VISTRELON_HOME/~vistrelon_S.INI"
for i in $(seq "$CAMERAS"); do
  "$BUILD/vistrelon-cli" add-view --description "Camera $i" --host 127.0.0.1 --protocol rtsp \
    --port "$PORT" --path /cam --record continuous </dev/null >/dev/null
done
echo "bench password" | "$BUILD/vistrelon-cli" user add bench --password-stdin >/dev/null
TOKEN=$("$BUILD/vistrelon-cli" user token bench)
mapfile -t KEYS < <("$BUILD/vistrelon-cli" views --all | sed -n 's/^ *key: //p')
"$BUILD/vistrelon-recorder" --name bench >"$WORK/recorder.log" 2>&1 &
REC=$!
for _ in $(seq 100); do grep -q "web page at" "$WORK/recorder.log" && break; sleep 0.1; done
URL=$(sed -n 's/.*web page at \(https:[^ ]*\)/\1/p' "$WORK/recorder.log" | head -1)

cpu() { awk '{print $14 + $15}' "/proc/$REC/stat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$REC/status"; }
TICKS=$(getconf CLK_TCK)
sleep 10  # every camera connected and writing
C0=$(cpu); M0=$(rss)
sleep "$SECONDS_RUN"
C1=$(cpu)
ALL=$(/usr/bin/python3 "$HERE/live_viewers.py" "$URL" "$TOKEN" "$SECONDS_RUN" "${KEYS[@]}")
C2=$(cpu); M2=$(rss)
FIFTY=$(/usr/bin/python3 "$HERE/live_viewers.py" "$URL" "$TOKEN" "$SECONDS_RUN" "${KEYS[0]}x50")
C3=$(cpu); M3=$(rss)
kill -TERM "$REC"
wait "$REC" || true

python3 - "$TICKS" "$SECONDS_RUN" "$C0" "$C1" "$C2" "$C3" "$M0" "$M2" "$M3" "$ALL" "$FIFTY" <<'PY'
import sys
ticks, seconds = float(sys.argv[1]), float(sys.argv[2])
c0, c1, c2, c3 = (float(x) / ticks for x in sys.argv[3:7])
m0, m2, m3 = (int(x) for x in sys.argv[7:10])
alone, watched, fifty = c1 - c0, c2 - c1, c3 - c2
print("recorder alone:        %.1f s CPU in %.0f s (%.0f %% of a core)" % (alone, seconds, 100 * alone / seconds))
print("every camera watched:  %.1f s CPU, ratio %.2f; %s" % (watched, watched / alone, sys.argv[10]))
print("fifty viewers of one:  %.1f s CPU, +%.1f %% of a core over alone, +%d MB; %s"
      % (fifty, 100 * (fifty - alone) / seconds, (m3 - m0) // 1024, sys.argv[11]))
print("memory: %d MB alone, %d MB watched" % (m0 // 1024, m2 // 1024))
PY
