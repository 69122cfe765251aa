#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build folder, then runs each on the seeds it writes itself, sharing a bounded time.
#   KELTO_FUZZ_SECONDS    total seconds for all targets (default 160)
#   KELTO_FUZZ_BUILD_DIR  build folder (default build/fuzz)
#   KELTO_FUZZ_CC, KELTO_FUZZ_CXX  the clang to use (default clang, clang++)
# A target that finds a crash, a leak or a broken check fails the script; its input is kept in
# the build folder's "artifacts".
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KELTO_FUZZ_BUILD_DIR:-build/fuzz}
total=${KELTO_FUZZ_SECONDS:-160}
cc=${KELTO_FUZZ_CC:-clang}
cxx=${KELTO_FUZZ_CXX:-clang++}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
  -DKELTO_BUILD_FUZZ=ON -DKELTO_SANITIZE=OFF -DKELTO_BUILD_TESTS=OFF -DKELTO_BUILD_BENCH=OFF -DKELTO_BUILD_APP=OFF
cmake --build "$build" --target kelto_fuzz_targets --parallel "$(nproc)"

mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' | sort)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets"
  exit 0
fi
seconds=$((total / ${#targets[@]}))
((seconds > 0)) || seconds=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  rm -rf "$corpus"
  KELTO_FUZZ_SEEDS="$corpus" "$target"
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$corpus"
done
