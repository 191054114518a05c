#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
if [ -x "$BUILD/vistrelon" ]; then
  # The bundled camera simulator stands in for real cameras on 127.0.0.1:8554 while the program
  # runs; a first run adds three demo cameras that point at it (once: the marker remembers).
  DEMO_PORT=8554
  MARKER="${XDG_CONFIG_HOME:-$HOME/.config}/vistrelon/run-demo-cameras"
  if [ ! -e "$MARKER" ] && "$BUILD/vistrelon-cli" views 1 | grep -q '^0 views'; then
    "$BUILD/vistrelon-cli" add-view --description "Demo - Front Door" --host 127.0.0.1 \
      --port "$DEMO_PORT" --path /video.mjpg --enabled 1 --view1 1 </dev/null
    "$BUILD/vistrelon-cli" add-view --description "Demo - Garage" --host 127.0.0.1 \
      --port "$DEMO_PORT" --path /image.jpg --enabled 1 --view1 1 </dev/null
    "$BUILD/vistrelon-cli" add-view --description "Demo - Porch (switched off)" \
      --host 192.0.2.10 --port 80 --path /video.mjpg --enabled 0 --view1 0 </dev/null
    mkdir -p "$(dirname "$MARKER")" && touch "$MARKER"
  fi
  "$BUILD/vistrelon-camsim" --port "$DEMO_PORT" >/dev/null 2>&1 &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true' EXIT
  "$BUILD/vistrelon" "$@"
  exit
fi
# Without the window program (built with -DVISTRELON_GUI=OFF): the camera views of viewer 1
# (the first run creates the database in the application home) and a probe of the simulator.
"$BUILD/vistrelon-cli" views 1
"$BUILD/vistrelon-camsim" --port 0 > "$BUILD/camsim.out" &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q listening "$BUILD/camsim.out" && break; sleep 0.1; done
PORT=$(sed -n 's/^listening on //p' "$BUILD/camsim.out")
"$BUILD/vistrelon-cli" probe "http://127.0.0.1:$PORT/video.mjpg" --seconds 5
