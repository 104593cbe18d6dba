#!/bin/sh
# Takes the user guide's pictures of the main window again (docs/images/gui-connected.png,
# gui-flashing.png, gui-flashed.png, gui-failed.png, gui-refused.png, gui-stopped.png,
# gui-reset.png, gui-small-screen.png): the real GUI on the
# offscreen platform against the in-process simulated node, driven tick by tick.
# usage: scripts/screenshots.sh [BUILD_DIR]   (default build-test; configured with tests on)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-test}
if [ ! -d "$build" ]; then
    cmake -S . -B "$build" -DTESSARON_TESTS=ON >/dev/null
fi
cmake --build "$build" --target tessaron-screenshots
QT_QPA_PLATFORM=offscreen "$build/tools/tessaron-screenshots" docs/images
