#!/usr/bin/env bash
# Sets up a fresh Debian machine, checks that the C++ files follow .clang-format
# (scripts/check-format.sh --fix reformats them) and that every include follows the module
# layers (scripts/check-layers.sh), builds the test tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and with warnings as errors, and runs every test through ctest; then
# cross-builds for Windows and runs those tests under Wine. Arguments go to the Linux ctest
# (for example -LE 'slow|wine' for the fast set).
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
echo "test.sh: Linux stage ${SECONDS} s"
linux_seconds=$SECONDS

# The Windows build: cross-compiled with MinGW-w64, its test programs run under Wine (label
# `wine`); then the Windows programs under Wine against the Linux ones (labels `wine` and `slow`).
cmake --preset windows -DTESSARON_WERROR=ON >/dev/null
cmake --build --preset windows -j"$(nproc)"
ctest --preset windows -j"$(nproc)"
cmake -S . -B build-test -DTESSARON_WINDOWS_BUILD_DIR=build-windows >/dev/null
cmake --build build-test -j"$(nproc)" --target test_wine
ctest --test-dir build-test --output-on-failure -L wine
echo "test.sh: Windows stage $((SECONDS - linux_seconds)) s, all ${SECONDS} s"
