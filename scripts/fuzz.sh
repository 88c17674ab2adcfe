#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS [TARGET...]]: builds the fuzz targets with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (into
# build-fuzz/, or $QUORVANE_FUZZ_BUILD_DIR) and runs each target (or those
# named: settings-bytes ini bmp ico gif wmf emf jet) for SECONDS (default
# 60), one at a time and at the lowest priority.
#
# Each target starts from its corpus in fuzz/corpus/TARGET; what it finds
# new goes to build-fuzz/work/TARGET/corpus, its findings (crash-*, oom-*,
# timeout-*, leak-*) to build-fuzz/work/TARGET/findings, its log beside
# them. A finding is reproduced with the normal build:
#   build/fuzz/quorvane-fuzz-replay TARGET FINDING
# Once fixed, copy it into fuzz/corpus/TARGET so that the tests replay it;
# one that crashes inside libwmf, libemf2svg or libmdb, which the program
# runs only in helper processes, goes in as contained-NAME.
#
# A target that finds a fault stops and is started again from the corpus it
# has grown, until its time is up (at most 50 times), so that one fault
# found early (most often one of the C libraries') does not end its run.
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_FUZZ_BUILD_DIR:-$top/build-fuzz}
work=$build/work
"$top/scripts/setup.sh" --fuzz

targets=(settings-bytes ini bmp ico gif wmf emf jet)
if [ $# -gt 1 ]; then
  targets=("${@:2}")
fi

# The preset "fuzz" (CMakePresets.json): clang 14, libFuzzer and both
# sanitizers.
cmake --preset fuzz -S "$top" -B "$build" >/dev/null
build_targets=()
for target in "${targets[@]}"; do
  build_targets+=(--target "quorvane-fuzz-$target")
done
nice -n 19 cmake --build "$build" -j2 "${build_targets[@]}"

# fontconfig keeps caches for the life of the process, which the leak
# checker would report: those are suppressed, every other leak is a finding.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/fuzz/leaks.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

run() {
  local target=$1 log=$work/$1/log deadline=$((SECONDS + seconds)) starts=0
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  # The seeds are the corpus without the reproducers of crashes inside the
  # C libraries ("contained-…"), each of which would end every start.
  rm -rf "$work/$target/seeds"
  mkdir -p "$work/$target/seeds"
  find "$top/fuzz/corpus/$target" -maxdepth 1 -type f ! -name 'contained-*' -exec cp {} "$work/$target/seeds/" \;
  : >"$log"
  echo "== $target: $seconds s"
  while [ $((deadline - SECONDS)) -gt 0 ] && [ $starts -lt 50 ]; do
    starts=$((starts + 1))
    echo "== start $starts" >>"$log"
    if nice -n 19 "$build/fuzz/quorvane-fuzz-$target" -max_total_time=$((deadline - SECONDS)) -timeout=20 \
         -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$work/$target/findings/" \
         "$work/$target/corpus" "$work/$target/seeds" >>"$log" 2>&1; then
      break
    fi
  done
}
for target in "${targets[@]}"; do
  run "$target"
done

echo
printf '%-15s %12s %8s %8s %8s\n' target executions coverage corpus findings
for target in "${targets[@]}"; do
  log=$work/$target/log
  # Each start counts its executions in its last status line.
  execs=$(awk '/^== start/ { total += last; last = 0 } /^#[0-9]+/ { last = substr($1, 2) + 0 }
               END { print total + last }' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  corpus=$(find "$work/$target/corpus" -type f | wc -l)
  findings=$(find "$work/$target/findings" -type f | wc -l)
  printf '%-15s %12s %8s %8s %8s\n' "$target" "$execs" "${cov:-?}" "$corpus" "$findings"
done
