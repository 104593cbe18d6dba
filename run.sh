#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the programs and runs the headless front end.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSARON_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
if [ "$#" -eq 0 ]; then
  set -- ports
fi
exec ./build/app/tessaron-cli "$@"
