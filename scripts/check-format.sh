#!/usr/bin/env bash
# Lists the C++ files that differ from the project's .clang-format and fails when there is one.
#   scripts/check-format.sh        check
#   scripts/check-format.sh --fix  reformat them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
differ=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
if ((${#differ[@]})); then
  echo "These files differ from .clang-format (scripts/check-format.sh --fix reformats them):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
