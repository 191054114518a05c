#!/usr/bin/env bash
# The recorder against its reference in the same run: sixteen RTSP H.264 1920x1080 cameras at
# 15 frames per second and 4 Mbit/s (one RTSP test camera serving a pre-encoded clip to every
# client, so the cameras cost next to nothing), copy-recorded for SECONDS by vistrelon-recorder,
# then by sixteen `ffmpeg -c copy -f segment` processes. Prints the CPU seconds of each, their
# ratio, the recorder's peak memory, and whether the frames each kept of every camera are the
# clip's frames from its start with none missing (every client gets the clip from its first
# frame).
#
#   bench/recorder_bench.sh [BUILD_DIR] [SECONDS] [CAMERAS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SECONDS_RUN=${2:-60}
CAMERAS=${3:-16}
WORK=$(mktemp -d)
[ -n "${KEEP:-}" ] && echo "work folder: $WORK"
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT

CLIP=$WORK/clip.mkv
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=15" -t $((SECONDS_RUN + 15)) \
  -c:v libx264 -preset ultrafast -tune zerolatency -b:v 4M -maxrate 4M -bufsize 4M -g 30 \
  -pix_fmt yuv420p "$CLIP"
"$BUILD/vistrelon-rtspcam" --port 0 --file "$CLIP" >"$WORK/cam.out" 2>&1 &
for _ in $(seq 50); do grep -q listening "$WORK/cam.out" && break; sleep 0.1; done
PORT=$(sed -n 's/^listening on //p' "$WORK/cam.out")

# Recorder: its own home with the views marked continuous.
export VISTRELON_HOME=$WORK/home HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/config
mkdir -p "$HOME"
printf '[Recorder]\nRoot=%s/rec\n' "$WORK" >"$VISTRELON_HOME/~vistrelon_S.INI"
for i in $(seq "$CAMERAS"); do
  "$BUILD/vistrelon-cli" add-view --description "Camera $i" --host 127.0.0.1 --protocol rtsp \
    --port "$PORT" --path /cam --record continuous </dev/null >/dev/null
done
/usr/bin/time -f "%U %S %M" -o "$WORK/recorder.time" "$BUILD/vistrelon-recorder" --name bench \
  >"$WORK/recorder.log" 2>&1 &
REC=$!
sleep "$SECONDS_RUN"
# /usr/bin/time passes the signal on to nothing: signal its child, the recorder.
pkill -TERM -P "$REC" || true
wait "$REC" || true
read -r RU RS RM <"$WORK/recorder.time"

# Reference: one ffmpeg per camera, copying into segments.
mkdir -p "$WORK/ff"
PIDS=()
for i in $(seq "$CAMERAS"); do
  /usr/bin/time -f "%U %S %M" -o "$WORK/ff/$i.time" ffmpeg -v error -nostdin -rtsp_transport tcp \
    -i "rtsp://127.0.0.1:$PORT/cam" -c copy -f segment -segment_time 600 -reset_timestamps 1 \
    "$WORK/ff/$i-%03d.mkv" &
  PIDS+=($!)
done
sleep "$SECONDS_RUN"
for p in "${PIDS[@]}"; do pkill -TERM -P "$p" || true; done
for p in "${PIDS[@]}"; do wait "$p" || true; done

python3 - "$WORK" "$RU" "$RS" "$RM" "$CAMERAS" <<'PY'
import glob, os, subprocess, sys
work, ru, rs, rm, cameras = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
ff_cpu = 0.0
for f in glob.glob(f"{work}/ff/*.time"):
    u, s, m = open(f).read().split()[-3:]
    ff_cpu += float(u) + float(s)
rec_cpu = ru + rs

def packets(file):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "packet=size,flags", "-of", "csv=p=0", file], capture_output=True, text=True).stdout
    result = []
    for line in out.split():
        size, flags = line.split(",")[:2]
        result.append((int(size), flags.startswith("K")))
    return result

def start_of(file):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time",
                          "-of", "csv=p=0", file], capture_output=True, text=True).stdout.strip()
    return out

clip = packets(f"{work}/clip.mkv")

clip_deltas = [size for size, key in clip if not key]

def check(files, by_time):
    kept = []
    for f in sorted(files, key=start_of if by_time else None):
        kept += packets(f)
    # The frames between key frames must be the clip's, in order and none left out (a key frame
    # may come split or with parameter sets in front, so only the others are compared).
    deltas = [size for size, key in kept if not key]
    n = min(len(deltas), len(clip_deltas))
    return len(kept), 0 if deltas[:n] == clip_deltas[:n] else 1

rec_kept = rec_bad = 0
for view in glob.glob(f"{work}/rec/Recordings/*"):
    k, bad = check(glob.glob(f"{view}/*/*.mkv"), True)
    rec_kept += k; rec_bad += bad
ff_kept = ff_bad = 0
for i in range(1, cameras + 1):
    k, bad = check(glob.glob(f"{work}/ff/{i}-*.mkv"), False)
    ff_kept += k; ff_bad += bad
print(f"cameras: {cameras}, 1920x1080 H.264 at 15 fps and 4 Mbit/s")
print(f"recorder: {rec_cpu:.2f} s CPU, peak memory {rm / 1024:.1f} MB, {rec_kept} frames kept, "
      f"{rec_bad} of {cameras} cameras with a frame missing")
print(f"ffmpeg -c copy -f segment x{cameras}: {ff_cpu:.2f} s CPU, {ff_kept} frames kept, "
      f"{ff_bad} of {cameras} cameras with a frame missing")
print(f"CPU ratio recorder / ffmpeg: {rec_cpu / ff_cpu:.2f}")
PY
