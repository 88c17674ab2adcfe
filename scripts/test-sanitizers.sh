#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (into build-sanitize/, or
# $QUORVANE_SANITIZE_BUILD_DIR) and runs the whole test suite there. Any
# finding ends the process that makes it, which fails its test.
#
# Leaks are not checked here: Qt and fontconfig keep caches and plugin
# handles for the life of a process on purpose, and a suppression broad
# enough to silence them (their libraries anywhere in the allocating stack)
# would silence every allocation our code makes through Qt as well. The
# fuzzers check leaks input by input instead, where a cache filled once
# does not count and a leak in our code grows with every input.
#
# The helpers (quorvane-picture-reader, quorvane-jet-reader) are built with
# the sanitizers too; a finding inside them ends the helper, which the
# program reports as the reader's normal failure, as it would a crash of
# the C parser they contain.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_SANITIZE_BUILD_DIR:-$top/build-sanitize}
"$top/scripts/setup.sh"

# The preset "sanitize" (CMakePresets.json): unoptimised, with line tables
# only, quicker to build than with optimisation and full debug information,
# which keeps the whole CI run in its time; the reports still name file and
# line.
cmake --preset sanitize -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The package's tests are left to the normal run: they check what is
# installed, not how the code behaves, and they preload a probe library
# into the installed program, which AddressSanitizer refuses (its runtime
# must come first).
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -E '^(package_build|UnpackedPackage\.)'

