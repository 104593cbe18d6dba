#!/usr/bin/env bash
# Checks the layer order of the modules (docs/ARCHITECTURE.md): a file may include headers of its
# own module and of the modules below it, never of one above it or beside it, and never another
# module's private header (<prefix>_internal.h). Shared mutable state is not published with
# `extern` in a public header: the owner keeps it and offers functions. Lists every offence and
# fails when there is one. The build refuses an upward include as well; this names them all.
# Usage: scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Each module with the modules it may include, bottom to top.
declare -A allowed=(
  [platform]="platform"
  [ui]="ui platform"
  [records]="records"
  [devices]="devices"
  [firmware]="firmware records"
  [hmi]="hmi ui platform"
  [uart]="uart platform records"
  [ether]="ether platform records"
  [comqueue]="comqueue uart ether platform records"
  [m16flash]="m16flash comqueue uart ether platform records"
  [cycle]="cycle m16flash comqueue uart ether hmi firmware devices ui platform records"
  [shell]="shell cycle m16flash comqueue uart ether hmi firmware devices ui platform records"
  [sim]="sim platform firmware records"
)

offences=0
report() {
  echo "$1"
  offences=$((offences + 1))
}

while IFS=: read -r file line include; do
  from=$(cut -d/ -f2 <<<"$file")
  [ "$(cut -d/ -f1 <<<"$file")" = sim ] && from=sim
  to=$(sed -E 's/#include "([a-z0-9_]+)\/.*/\1/' <<<"$include")
  header=$(sed -E 's/#include "(.*)"/\1/' <<<"$include")
  [ -n "${allowed[$to]+x}" ] || continue  # not a module (a system or Qt header)
  if [[ " ${allowed[$from]} " != *" $to "* ]]; then
    report "$file:$line: $from includes $header, a module above or beside it"
  elif [ "$from" != "$to" ] && [[ "$header" == *_internal.h ]]; then
    report "$file:$line: $from includes $header, private to $to"
  fi
done < <(grep -rnoE '#include "[a-z0-9_]+/[^"]+"' src sim)

# A mutable variable declared extern in a public header is state another module could write.
while IFS=: read -r file line text; do
  report "$file:$line: shared state in a public header:$(sed -E 's/ +/ /g' <<<"$text")"
done < <(grep -rnE '^\s*extern\s+' src --include='*.h' | grep -vE '_internal\.h:|extern "C"|extern\s+const\b|extern\s+[a-zA-Z_:<>]+\s+const\b' || true)

if [ "$offences" -ne 0 ]; then
  echo "layers: $offences offence(s); see docs/ARCHITECTURE.md for the order"
  exit 1
fi
echo "layers: every include follows the module order; no shared state in a public header"
