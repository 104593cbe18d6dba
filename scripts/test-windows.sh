#!/usr/bin/env bash
# The Windows build: cross-compiled with MinGW-w64, its test programs run under Wine (label
# `wine`); then the Windows programs under Wine against the Linux ones (labels `wine` and `slow`).
# Needs the Linux test tree of ./test.sh (build-test). Not yet part of ./test.sh: some test cases
# still fail under Wine (see README, "Windows").
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The Windows build: cross-compiled with MinGW-w64, its test programs run under Wine (label
# `wine`); then the Windows programs under Wine against the Linux ones (labels `wine` and `slow`).
cmake --preset windows -DTESSARON_WERROR=ON >/dev/null
cmake --build --preset windows -j"$(nproc)"
ctest --preset windows -j"$(nproc)"
cmake -S . -B build-test -DTESSARON_WINDOWS_BUILD_DIR=build-windows >/dev/null
cmake --build build-test -j"$(nproc)" --target test_wine
ctest --test-dir build-test --output-on-failure -L wine
echo "test-windows.sh: ${SECONDS} s"
