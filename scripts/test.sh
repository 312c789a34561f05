#!/usr/bin/env bash
# Checks that no folder includes a folder above it (scripts/layers.txt),
# installs what is missing, checks that the C++ files are clang-formatted,
# builds, and runs every test twice: once in the normal build (g++) and once
# with AddressSanitizer and UndefinedBehaviorSanitizer (clang, which also
# builds the fuzz targets). Each run has a temporary folder of its own, made
# fresh, and fails when a test leaves anything in it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/check_layers.sh"
"$top/scripts/install-deps.sh"
"$top/scripts/check_format.sh"
# QUORLEN_JOBS caps the build and test parallelism (default: every core).
jobs=${QUORLEN_JOBS:-$(nproc)}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$top/tests/asan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp

# Runs ctest in build/$1 with the remaining arguments, TMPDIR set to a fresh
# build/$1-tmp and XDG_RUNTIME_DIR to a fresh build/$1-run (without one, Qt
# makes its runtime folder inside TMPDIR).
run_ctest() {
  local build=$1
  shift
  rm -rf "$top/build/$build-tmp" "$top/build/$build-run"
  mkdir -m 700 "$top/build/$build-tmp" "$top/build/$build-run"
  (cd "$top/build/$build" && TMPDIR="$top/build/$build-tmp" \
    XDG_RUNTIME_DIR="$top/build/$build-run" ctest "$@")
}

# Fails, naming them, when the tests of build/$1 left files or folders in
# their temporary folder.
check_tmp_empty() {
  local left
  left=$(find "$top/build/$1-tmp" -mindepth 1 -maxdepth 1)
  if [ -n "$left" ]; then
    echo "$1 build: the tests left these in their temporary folder:" >&2
    echo "$left" >&2
    exit 1
  fi
}

cmake -S "$top" -B "$top/build/normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DQUORLEN_WERROR=ON
cmake --build "$top/build/normal" -j "$jobs"
# The normal run prints only its summary (and every failure in full); the
# sanitizer run below prints everything and ends with CTest's summary.
log="$top/build/normal-ctest.log"
if run_ctest normal --output-on-failure -j "$jobs" --timeout 300 >"$log" 2>&1; then
  echo "normal build: $(grep -E 'tests passed' "$log")"
else
  cat "$log"
  echo "normal build: tests failed" >&2
  exit 1
fi
check_tmp_empty normal

cmake -S "$top" -B "$top/build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORLEN_SANITIZE=ON \
  -DQUORLEN_BENCHMARKS=OFF
cmake --build "$top/build/sanitize" -j "$jobs"
run_ctest sanitize --output-on-failure -j "$jobs" --timeout 600
check_tmp_empty sanitize
