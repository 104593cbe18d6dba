#!/usr/bin/env bash
# Whole-node flashes with reset against tessaron-sim over a noisy line, in real time: for each
# transport (pseudo-terminal, loopback UDP gateway) and each fault level (lost + damaged answers,
# each that many per mille), SEEDS runs with seeds 1..SEEDS. Prints one row per transport and
# level: runs that verified every CPU, runs that failed and said so (exit non-zero, no
# "FINISHED O.K."), and runs that lied (exit 0 or "FINISHED O.K." without every CPU holding its
# image; must be 0), with the mean time of the verified runs and, when level 0 is among the
# levels, that mean against the clean line's. The logs of the runs that did not verify
# (tessaron-cli's output and the node's state) are kept, and where is printed last.
# Usage: scripts/noisy-line.sh [SEEDS] [BUILD_DIR] [LEVELS]
#   SEEDS      runs per transport and level (default 10)
#   BUILD_DIR  a build with the programs in app/ (default build)
#   LEVELS     per mille values, comma separated (default 0,30,120)
# Two runs go at a time; one run takes about half a minute.
set -uo pipefail
cd "$(dirname "$0")/.."
seeds="${1:-10}"
build="${2:-build}"
IFS=, read -r -a levels <<<"${3:-0,30,120}"
bin="$build/app"
for program in tessaron-cli tessaron-sim tessaron-mkfw; do
  [[ -x "$bin/$program" ]] || { echo "no $bin/$program: build first" >&2; exit 2; }
done
work=$(mktemp -d /tmp/tessaron-noisy-XXXXXX)
trap 'rm -rf "$work"' EXIT
container=$(scripts/make-demo-files.sh "$bin/tessaron-mkfw" "$work/demo")

# One run: writes "verified|failed|lied MILLISECONDS" to $work/result-TRANSPORT-LEVEL-SEED.
one_run() {
  local transport=$1 level=$2 seed=$3
  local tag="$transport-$level-$seed" node=(--node 17 --cpu ZQ1-M300 --cpu ZQ1_N060 --cpu VY5_M060
    --seed "$seed" --drop "$level" --corrupt "$level" --dump)
  local simout="$work/sim-$tag" cliout="$work/cli-$tag" target
  if [[ $transport == gateway ]]; then
    "$bin/tessaron-sim" --udp 127.0.0.1:0 "${node[@]}" >"$simout" 2>/dev/null &
  else
    "$bin/tessaron-sim" "${node[@]}" >"$simout" 2>/dev/null &
  fi
  local sim=$!
  for _ in $(seq 200); do
    [[ -s $simout ]] && break
    sleep 0.05
  done
  local first
  first=$(head -n1 "$simout")
  if [[ $transport == gateway ]]; then
    target=(--udp 127.0.0.1 "-udpportdest:${first##*:}")
  else
    target=(--port "$first")
  fi
  local start=$((${EPOCHREALTIME/./} / 1000)) code=0
  # The default erase time-out: a lost erase answer costs about one erase, not 200 s.
  timeout 300 "$bin/tessaron-cli" "${target[@]}" --node 17 flash "$container" --reset \
    >"$cliout" 2>&1 || code=$?
  local took=$((${EPOCHREALTIME/./} / 1000 - start))
  kill -TERM "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  local finished=0 held
  grep -q "FW FLASH: FINISHED O.K." "$cliout" && finished=1
  held=$(grep -c ': P0281-03, length .*(match)' "$simout")
  local verdict=failed
  if [[ $code -eq 0 || $finished -eq 1 ]]; then
    if [[ $held -eq 3 ]]; then verdict=verified; else verdict=lied; fi
  fi
  echo "$verdict $took" >"$work/result-$tag"
}

jobs_running=0
for transport in serial gateway; do
  for level in "${levels[@]}"; do
    for seed in $(seq "$seeds"); do
      one_run "$transport" "$level" "$seed" &
      jobs_running=$((jobs_running + 1))
      if ((jobs_running >= 2)); then
        wait -n
        jobs_running=$((jobs_running - 1))
      fi
    done
  done
done
wait

printf '%-9s %-15s %5s %9s %7s %5s %10s %8s\n' transport "lost+damaged" runs verified failed lied "mean s" "x clean"
for transport in serial gateway; do
  clean=""
  for level in "${levels[@]}"; do
    verified=0 failed=0 lied=0 total=0
    for seed in $(seq "$seeds"); do
      read -r verdict took <"$work/result-$transport-$level-$seed" || verdict=failed
      case $verdict in
        verified) verified=$((verified + 1)); total=$((total + took)) ;;
        lied) lied=$((lied + 1)) ;;
        *) failed=$((failed + 1)) ;;
      esac
    done
    mean=- ratio=-
    if ((verified > 0)); then
      mean=$(awk -v t="$total" -v n="$verified" 'BEGIN { printf "%.1f", t / n / 1000 }')
      ((level == 0)) && clean=$mean
      [[ -n $clean ]] && ratio=$(awk -v m="$mean" -v c="$clean" 'BEGIN { printf "%.2f", m / c }')
    fi
    printf '%-9s %-15s %5d %9d %7d %5d %10s %8s\n' "$transport" "$((level / 10)).$((level % 10)) %+$((level / 10)).$((level % 10)) %" \
      "$seeds" "$verified" "$failed" "$lied" "$mean" "$ratio"
  done
done

kept=""
for transport in serial gateway; do
  for level in "${levels[@]}"; do
    for seed in $(seq "$seeds"); do
      tag="$transport-$level-$seed"
      read -r verdict _ <"$work/result-$tag" || verdict=failed
      [[ $verdict == verified ]] && continue
      [[ -n $kept ]] || kept=$(mktemp -d /tmp/tessaron-noisy-logs-XXXXXX)
      echo "$verdict" >"$kept/verdict-$tag"
      cp "$work/cli-$tag" "$work/sim-$tag" "$kept/" 2>/dev/null
    done
  done
done
[[ -z $kept ]] || echo "logs of the runs that did not verify: $kept"
