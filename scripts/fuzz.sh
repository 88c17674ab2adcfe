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
# The targets of those C parsers run in libFuzzer's fork mode and carry on
# after a finding, so that one known fault of a library does not end the
# run; the program's own targets stop at their first finding.
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_FUZZ_BUILD_DIR:-$top/build-fuzz}
work=$build/work
"$top/scripts/setup.sh" --fuzz

own_targets=(settings-bytes ini bmp ico gif)
parser_targets=(wmf emf jet)
if [ $# -gt 1 ]; then
  chosen=" ${*:2} "
  keep() { local kept=() t; for t in "$@"; do [[ $chosen == *" $t "* ]] && kept+=("$t"); done; echo "${kept[@]}"; }
  read -r -a own_targets <<<"$(keep "${own_targets[@]}")"
  read -r -a parser_targets <<<"$(keep "${parser_targets[@]}")"
fi

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all"
CC=clang-14 CXX=clang++-14 \
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
build_targets=()
for target in "${own_targets[@]}" "${parser_targets[@]}"; do
  build_targets+=(--target "quorvane-fuzz-$target")
done
nice -n 19 cmake --build "$build" -j2 "${build_targets[@]}"

# Qt and fontconfig keep caches for the life of the process, which the leak
# checker would report after the first input: those are suppressed, every
# other leak is a finding.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/fuzz/leaks.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

run() {
  local target=$1
  shift
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  echo "== $target: $seconds s"
  nice -n 19 "$build/fuzz/quorvane-fuzz-$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$work/$target/findings/" "$@" \
    "$work/$target/corpus" "$top/fuzz/corpus/$target" >"$work/$target/log" 2>&1 || true
}
for target in "${own_targets[@]}"; do
  run "$target"
done
for target in "${parser_targets[@]}"; do
  run "$target" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1
done

echo
printf '%-15s %12s %8s %8s %8s\n' target executions coverage corpus findings
for target in "${own_targets[@]}" "${parser_targets[@]}"; do
  log=$work/$target/log
  # A run in one process ends with its statistics; in fork mode the last
  # status line counts the executions.
  execs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  [ -n "$execs" ] || execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  corpus=$(find "$work/$target/corpus" -type f | wc -l)
  findings=$(find "$work/$target/findings" -type f | wc -l)
  printf '%-15s %12s %8s %8s %8s\n' "$target" "${execs:-?}" "${cov:-?}" "$corpus" "$findings"
done
