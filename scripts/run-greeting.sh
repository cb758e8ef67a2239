#!/usr/bin/env bash
# Build and run the greeting card. In a desktop session it opens a window;
# without a display it runs headless, presses the keys itself and writes two
# pictures of the card.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target greeting -j"$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${ORVEL_BACKEND:-}" != "headless" ]; then
  exec "$root/build/app/greeting"
fi
out="${ORVEL_PICTURES:-$PWD}"
mkdir -p "$out"
ORVEL_BACKEND=headless \
ORVEL_SCRIPT="wait 500; shot $out/greeting-1.png; key space; wait 500; shot $out/greeting-2.png; key space" \
  "$root/build/app/greeting"
echo "The card, headless: $out/greeting-1.png (waiting for a key) and $out/greeting-2.png (the greeting)"
