#!/bin/sh
# Takes the user guide's pictures of the main window again (docs/images/gui-connected.png,
# gui-flashing.png, gui-flashed.png, gui-failed.png, gui-refused.png, gui-stopped.png,
# gui-reset.png, gui-small-screen.png): the real GUI on the offscreen platform against the
# in-process simulated node, driven tick by tick. With a Windows build beside it (build-windows/,
# as scripts/test-windows.sh makes it), also the Windows window after a flash
# (gui-windows-flashed.png): tessaron.exe under Wine on a virtual display, driven by the Wine GUI
# test, which saves the window when TESSARON_SCREENSHOT_DIR is set.
# usage: scripts/screenshots.sh [BUILD_DIR]   (default build-test; configured with tests on)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-test}
if [ ! -d "$build" ]; then
    cmake -S . -B "$build" -DTESSARON_TESTS=ON >/dev/null
fi
cmake --build "$build" --target tessaron-screenshots
QT_QPA_PLATFORM=offscreen "$build/tools/tessaron-screenshots" docs/images

if [ -x build-windows/app/tessaron.exe ]; then
    cmake -S . -B "$build" -DTESSARON_WINDOWS_BUILD_DIR=build-windows >/dev/null
    cmake --build "$build" --target test_wine tessaron-sim
    pictures=$(mktemp -d)
    trap 'rm -rf "$pictures"' EXIT
    TESSARON_SCREENSHOT_DIR="$pictures" ctest --test-dir "$build" -R WineGuiTest --output-on-failure
    "$build/tools/tessaron-screenshots" --convert "$pictures/gui-windows-flashed.ppm" \
        docs/images/gui-windows-flashed.png
fi
