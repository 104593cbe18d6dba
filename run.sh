#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the programs and runs the demo: a simulated three-CPU
# node 17 on a pseudo-terminal, a demo firmware container, and a verified flash run of it.
#
#   ./run.sh              the demo with the headless front end
#   ./run.sh gui          the GUI, with the simulated node behind COM1
#   ./run.sh cli ARGS...  tessaron-cli with your own arguments
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSARON_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
bin=build/app

mode=${1:-demo}
if [ "$mode" = cli ]; then
  shift
  exec "$bin/tessaron-cli" "$@"
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/tessaron-sim" --node 17 --cpu ZQ1-M300 --cpu ZQ1_N060 --cpu VY5_M060 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  device=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
  [ -n "$device" ] && break
  sleep 0.1
done
case "$device" in
  /dev/*) ;;
  *) echo "tessaron-sim did not start: $(cat "$work/sim.out")" >&2; exit 1 ;;
esac
echo "Simulated node 17 (ZQ1-M300, ZQ1_N060, VY5_M060) on $device"

if [ "$mode" = gui ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: run it from a desktop session (or under xvfb-run)." >&2
    exit 1
  fi
  echo "Choose COM1 on the connection ring and enter node number 17."
  TESSARON_COM1="$device" "$bin/tessaron"
  exit $?
fi

container=$(scripts/make-demo-files.sh "$bin/tessaron-mkfw" "$work/firmware")
echo "Demo firmware: $container"
echo
"$bin/tessaron-cli" --port "$device" --node 17 flash "$container" --reset
