#!/usr/bin/env bash
# Builds the demo firmware with tessaron-mkfw: one application image per CPU of the demo node
# (a KVU7-M-OPAL-XS: ZQ1-M300, ZQ1_N060, VY5_M060) and a container holding all three.
# Usage: make-demo-files.sh MKFW OUTDIR [FIRMWARE-REVISION]
set -euo pipefail
mkfw=$1
out=$2
fw=${3:-281-3}
mkdir -p "$out"
seed=1
for cpu in ZQ1-M300 ZQ1_N060 VY5_M060; do
  "$mkfw" image -o "$out/$cpu.bin" --cpu "$cpu" --fw "$fw" \
    --erase 0x4000:0x10000 --demo-app "0x4000:0x2000:$seed" >/dev/null
  seed=$((seed + 1))
done
"$mkfw" container -o "$out/demo.fct" --date 2026-12-15 --time 12:00:00 --author "Tessaron demo" \
  --version "P0281-03" "$out/ZQ1-M300.bin" "$out/ZQ1_N060.bin" "$out/VY5_M060.bin" >/dev/null
echo "$out/demo.fct"
