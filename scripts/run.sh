#!/usr/bin/env bash
# Installs what is missing, builds the tool and starts it. Arguments go to the tool ("-debug").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/packages.sh
echo "== configure and build (build/default)"
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target limiterconfig
echo "== start build/default/app/limiterconfig $*"
exec build/default/app/limiterconfig "$@"
