#!/usr/bin/env bash
# Installs what is missing, builds the program (Release, no sanitizers) and starts it. Arguments
# are documents to open, taken from the current folder, which is also the program's default folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/release-options.sh"

"$root/scripts/install-deps.sh" --app
build="${KELTO_APP_BUILD_DIR:-$root/build/app}"
cmake -S "$root" -B "$build" -G Ninja "${kelto_release_options[@]}" -DKELTO_BUILD_TESTS=OFF
cmake --build "$build" --target rblocalizer --parallel "$(nproc)"
exec "$build/src/app/rblocalizer" "$@"
