#!/usr/bin/env bash
# The Windows stage of ./test.sh, also run alone: the programs and test programs cross-built with
# MinGW-w64 (build-windows/), the test programs under Wine (label `wine`); then the Windows
# programs under Wine against the Linux ones (the Linux tree's tests/wine, labels `wine` and
# `slow`). The Linux tree build-test/ is configured as ./test.sh does it when it is missing.
# Arguments go to both ctest runs (for example -R Gateway).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
start=${SECONDS}

# The Windows GUI tests (label gui) draw real windows, so Wine needs an X display: an Xvfb of the
# run's own (on a display number it finds free itself), one for the whole run since Wine keeps its
# desktop process between programs, stopped when this script ends however it ends. No window
# manager runs on it (ctest tells scripts/wine-run.sh so). A display given in
# TESSARON_WINE_DISPLAY is used instead.
if [ -z "${TESSARON_WINE_DISPLAY:-}" ]; then
  xvfb_number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xvfb_number" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$xvfb_number"' EXIT
  for _ in $(seq 100); do
    [ -s "$xvfb_number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$xvfb_number" ]; then
    echo "test-windows.sh: Xvfb did not start" >&2
    exit 1
  fi
  TESSARON_WINE_DISPLAY=":$(head -n 1 "$xvfb_number")"
  export TESSARON_WINE_DISPLAY
fi
cmake --preset windows -DTESSARON_WERROR=ON >/dev/null
cmake --build --preset windows -j"$(nproc)"
ctest --preset windows -j"$(nproc)" "$@"
if [ ! -e build-test/CMakeCache.txt ]; then
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTESSARON_SANITIZE=ON -DTESSARON_TESTS=ON \
    -DTESSARON_WERROR=ON >/dev/null
fi
cmake -S . -B build-test -DTESSARON_WINDOWS_BUILD_DIR=build-windows >/dev/null
cmake --build build-test -j"$(nproc)" --target test_wine tessaron-cli tessaron-sim tessaron-mkfw
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-test --output-on-failure -L wine -j"$(nproc)" "$@"
echo "test-windows.sh: $((SECONDS - start)) s"
