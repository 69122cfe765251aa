#!/usr/bin/env bash
# Installs what is missing, then builds everything and runs every test twice: in the Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer, and in the optimised Release build that
# scripts/run.sh ships; then runs the fuzz targets for a bounded time (scripts/fuzz.sh).
#   KELTO_BUILD_DIR          sanitizer build folder (default build/test)
#   KELTO_RELEASE_BUILD_DIR  Release build folder (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release-options.sh

scripts/install-deps.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

# run_suite <build folder> <CMake options>...: configures, builds and runs every test.
run_suite() {
  local build=$1
  shift
  cmake -S . -B "$build" -G Ninja "$@"
  cmake --build "$build" --parallel "$(nproc)"
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
}

run_suite "${KELTO_BUILD_DIR:-build/test}" -DCMAKE_BUILD_TYPE=Debug -DKELTO_SANITIZE=ON
run_suite "${KELTO_RELEASE_BUILD_DIR:-build/release}" "${kelto_release_options[@]}" -DKELTO_BUILD_TESTS=ON
scripts/fuzz.sh
