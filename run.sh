#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
if [ -x "$BUILD/vistrelon" ]; then
  # A first run (a database without camera views) gets a demo view of the bundled camera
  # simulator in camera viewer 1, added by the program itself. Whenever that view exists the
  # simulator runs on 127.0.0.1:18554 while the program does.
  DEMO_PORT=18554
  VIEWS=$("$BUILD/vistrelon-cli" views 1 || true)
  if grep -q '^0 views' <<<"$VIEWS" || grep -q "//127\.0\.0\.1:$DEMO_PORT/" <<<"$VIEWS"; then
    "$BUILD/vistrelon-camsim" --port "$DEMO_PORT" >/dev/null 2>&1 &
    SIM=$!
    trap 'kill "$SIM" 2>/dev/null || true' EXIT
  fi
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
