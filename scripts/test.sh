#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in both configurations:
# the normal build and the AddressSanitizer + UndefinedBehaviorSanitizer build. The Qt-free
# device layer under it also runs under ThreadSanitizer. Last, each libFuzzer target runs a
# short smoke on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/packages.sh
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"
status=0

bash scripts/check-format.sh || status=1

for preset in default sanitize tsan; do
  echo "== $preset: configure"
  cmake --preset "$preset" >/dev/null
  echo "== $preset: build"
  cmake --build --preset "$preset" -j"$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j"$jobs" || status=1
done

# The Windows branch, against the forms the default build generated.
bash scripts/check-windows.sh build/default || status=1

bash scripts/fuzz.sh 5 || status=1

exit $status
