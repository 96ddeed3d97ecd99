#!/usr/bin/env bash
# Fails when a tracked C++ source is not in the house format (.clang-format); lists the files.
set -euo pipefail
cd "$(dirname "$0")/.."

bad=()
while IFS= read -r f; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files '*.h' '*.cpp')

if [ ${#bad[@]} -ne 0 ]; then
  echo "== format: not in the house format (clang-format -i FILE):"
  printf '   %s\n' "${bad[@]}"
  exit 1
fi
echo "== format: all sources in the house format"
