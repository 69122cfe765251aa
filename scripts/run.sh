#!/usr/bin/env bash
# Installs what is missing, builds the program (Release, no sanitizers) and starts it. Arguments
# are documents to open, taken from the current folder, which is also the program's default folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh" --app
build="${KELTO_APP_BUILD_DIR:-$root/build/app}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELTO_SANITIZE=OFF -DKELTO_BUILD_APP=ON \
      -DKELTO_BUILD_TESTS=OFF -DKELTO_BUILD_BENCH=OFF -DKELTO_BUILD_FUZZ=OFF
cmake --build "$build" --target rblocalizer --parallel "$(nproc)"
exec "$build/src/app/rblocalizer" "$@"
