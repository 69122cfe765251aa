#!/usr/bin/env bash
# Makes the README's picture of the main window, docs/main-window.png, under Xvfb: the end-to-end
# window test loads its fixture project, chooses the languages and saves what the screen shows.
# Usage: scripts/screenshot.sh [output.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
output="$(realpath -m "${1:-$root/docs/main-window.png}")"
source "$root/scripts/release-options.sh"

"$root/scripts/install-deps.sh" --app  # Qt, Xvfb and xauth among them
# The Release build with tests that scripts/test.sh makes, in the same folder by default.
build="${KELTO_SCREENSHOT_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -G Ninja "${kelto_release_options[@]}" -DKELTO_BUILD_TESTS=ON
cmake --build "$build" --target test_app --parallel "$(nproc)"

mkdir -p "$(dirname "$output")"
rm -f "$output"
# A real X server (no window manager, so no frame) rather than Qt's offscreen platform.
KELTO_SCREENSHOT="$output" QT_QPA_PLATFORM=xcb \
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  "$build/tests/app/test_app" --gtest_filter='MainWindowEndToEndTest.*'
[[ -s "$output" ]] || { echo "no screenshot made" >&2; exit 1; }
echo "wrote $output"
