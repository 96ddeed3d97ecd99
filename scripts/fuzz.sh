#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for SECONDS seconds on a
# copy of its seed corpus (tests/fuzz/corpus/<target>); fails on any finding.
# Usage: bash scripts/fuzz.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}"
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_reportdescriptor fuzz_appdatahandler fuzz_limitersetting fuzz_settingsfile
    fuzz_hidrawsysfs fuzz_limiterreplies fuzz_settingsimport)
fi

# The window targets' toolkit keeps caches that grow over many inputs, after each of which
# libFuzzer would scan the whole heap for a leak: most of their run. A leak still fails the
# run at exit.
target_flags() {
  case "$1" in
    fuzz_limiterreplies | fuzz_settingsimport) echo "-detect_leaks=0" ;;
  esac
}

build=build/fuzz
echo "== fuzz: configure"
CC=clang CXX=clang++ cmake -S . -B "$build" -DLIMITER_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "== fuzz: build"
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

status=0
for t in "${targets[@]}"; do
  work="$build/fuzzruns/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  cp tests/fuzz/corpus/"$t"/* "$work/corpus/"
  echo "== fuzz: $t for ${seconds}s"
  # Findings go to the run folder, new inputs to the copy: the repository stays as it is.
  # shellcheck disable=SC2046 # the flags are words
  if ! "$build/tests/fuzz/$t" $(target_flags "$t") -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1; then
    status=1
    echo "== fuzz: $t FOUND A FAULT (log: $work/log, input in $work/findings/)"
    tail -n 40 "$work/log"
  fi
  grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)' "$work/log" || true
done
exit $status
