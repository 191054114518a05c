#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
if [ -x "$BUILD/vistrelon" ]; then
  exec "$BUILD/vistrelon" "$@"
fi
# Until the main window exists: the camera views of viewer 1 (the first run creates the
# database in the application home) and a probe of the camera simulator.
"$BUILD/vistrelon-cli" views 1
"$BUILD/vistrelon-camsim" --port 0 > "$BUILD/camsim.out" &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q listening "$BUILD/camsim.out" && break; sleep 0.1; done
PORT=$(sed -n 's/^listening on //p' "$BUILD/camsim.out")
"$BUILD/vistrelon-cli" probe "http://127.0.0.1:$PORT/video.mjpg" --seconds 5
