#!/usr/bin/env bash
# Sets up a fresh Debian machine, checks that the C++ files follow .clang-format
# (scripts/check-format.sh --fix reformats them) and that every include follows the module
# layers (scripts/check-layers.sh), builds the test tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and with warnings as errors, and runs every test through ctest.
# Arguments go to ctest (for example -LE 'slow|wine' for the fast set). The Windows build and its
# tests under Wine: scripts/test-windows.sh.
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
echo "test.sh: ${SECONDS} s"
