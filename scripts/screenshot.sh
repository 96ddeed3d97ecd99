#!/usr/bin/env bash
# Remakes docs/window.png, the README's picture: limiter-demo under Xvfb, connected to a
# simulated ZPR3TS limiter with its live events, grabbed by the demo itself.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target limiter-demo
mkdir -p docs
# No window manager under Xvfb: the window keeps its form's size, as on a 1000-pixel screen.
xvfb-run -a -s "-screen 0 1280x800x24" \
  build/default/demo/limiter-demo --model ZPR3TS --firmware 45 --features 0x06 --live \
  --grab docs/window.png
echo "== wrote docs/window.png"
