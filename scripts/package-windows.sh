#!/usr/bin/env bash
# Packs the Windows build (the `windows` preset) for users:
#   tessaron-<version>-windows-x64.zip        the programs, the README, the user guide (and licence)
#   tessaron-<version>-windows-x64-setup.exe  an installer (NSIS) that puts them under Program Files
#                                             and on the PATH, with an uninstaller
# Usage: scripts/package-windows.sh [BUILD_DIR [OUT_DIR]]   (default build-windows, both)
# A build that lacks one of tessaron-cli.exe, tessaron-sim.exe and tessaron-mkfw.exe is refused; the
# GUI, tessaron.exe, is packed where the build has it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
out=$(realpath -m "${2:-$build}")
version=$(sed -n 's/^project(tessaron VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=tessaron-$version-windows-x64
strip=${TESSARON_MINGW_STRIP:-x86_64-w64-mingw32-strip}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/$name
mkdir -p "$root/docs" "$out"

missing=()
for program in tessaron-cli tessaron-sim tessaron-mkfw; do
  if [ -f "$build/app/$program.exe" ]; then
    "$strip" -o "$root/$program.exe" "$build/app/$program.exe"
  else
    missing+=("$program.exe")
  fi
done
if [ -f "$build/app/tessaron.exe" ]; then
  "$strip" -o "$root/tessaron.exe" "$build/app/tessaron.exe"
fi
if ((${#missing[@]})); then
  echo "package-windows: $build/app lacks ${missing[*]}: build it first (cmake --preset windows && cmake --build --preset windows)" >&2
  exit 1
fi
cp README.md "$root/"
cp docs/USER_GUIDE.md "$root/docs/"
cp -r docs/images "$root/docs/"
licence=""
for file in LICENSE LICENSE.md LICENSE.txt COPYING; do
  if [ -f "$file" ]; then
    cp "$file" "$root/"
    licence=$file
  fi
done

# The installer's file list, and what its uninstaller deletes: the staged files, no more.
(
  cd "$root"
  find . -type d | sort | while read -r dir; do
    echo "SetOutPath \"\$INSTDIR${dir#.}\"" | tr / '\\'
    find "$dir" -maxdepth 1 -type f | sort | while read -r file; do
      echo "File \"$root/${file#./}\""
    done
  done
) >"$stage/files.nsh"
(cd "$root" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|Delete "$INSTDIR\\&"|') >"$stage/remove.nsh"

rm -f "$out/$name.zip" "$out/$name-setup.exe"
(cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
makensis -V2 -DVERSION="$version" -DFILES="$stage/files.nsh" -DREMOVE="$stage/remove.nsh" \
  -DOUTFILE="$out/$name-setup.exe" packaging/windows/tessaron.nsi

echo "$out/$name.zip"
echo "$out/$name-setup.exe"
if [ -z "$licence" ]; then
  echo "package-windows: the repository has no licence file (LICENSE, COPYING): none packed" >&2
fi
