#!/usr/bin/env bash
# Sets up a fresh Debian machine, checks that the C++ files follow .clang-format
# (scripts/check-format.sh --fix reformats them) and that every include follows the module
# layers (scripts/check-layers.sh), builds the test tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and with warnings as errors, and runs every test through ctest.
# Then the Windows stage, scripts/test-windows.sh: the Windows build and its tests under Wine
# (README, "Windows"). Arguments go to the Linux ctest alone and leave the Windows stage out (for
# example -LE 'slow|wine' for the fast set); scripts/test-windows.sh runs that stage alone.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/check-format.sh
./scripts/check-layers.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTESSARON_SANITIZE=ON -DTESSARON_TESTS=ON -DTESSARON_WERROR=ON \
  -DTESSARON_WINDOWS_BUILD_DIR= >/dev/null
cmake --build build-test -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"
echo "test.sh: Linux ${SECONDS} s"
if (($# == 0)); then
  ./scripts/test-windows.sh
fi
echo "test.sh: ${SECONDS} s"
