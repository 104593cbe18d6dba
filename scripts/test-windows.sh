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
