#!/usr/bin/env bash
# Runs a Windows program under Wine in its own prefix, which is made and booted on first use
# (Wine's first start takes a while; later ones reuse it):
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# The Windows build's tests run through it (CMAKE_CROSSCOMPILING_EMULATOR); TESSARON_WINE_DISPLAY
# names the X display for programs that open windows.
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 PREFIX PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# Wine reads Linux file names and arguments in the locale's encoding: UTF-8, whatever the caller has.
export LC_ALL=C.UTF-8
# Nothing here needs .NET or a browser engine, and their installers would ask for a display.
# Nor the Linux desktop's menus: Wine's menu builder would copy every shortcut an installer makes
# into the user's home (~/.local/share/applications, ~/Desktop), outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Windows never appear on the desktop: a GUI test draws on the X display made for it (an Xvfb
# named in TESSARON_WINE_DISPLAY), others on none. TESSARON_WINE_UNMANAGED=1 says that no window
# manager runs on that display (an Xvfb of its own): Wine then places and activates its windows
# itself, where it would wait two seconds for a window manager's answer at every window it hides.
# The prefix keeps that setting.
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${TESSARON_WINE_DISPLAY:-}" ]; then
  export DISPLAY=$TESSARON_WINE_DISPLAY
fi
wine=${TESSARON_WINE:-/usr/lib/wine/wine64}
wineserver=${TESSARON_WINESERVER:-/usr/lib/wine/wineserver}

mkdir -p "$(dirname "$prefix")"
(
  # Tests start side by side: one of them boots the prefix, the others wait for it.
  flock 9
  if [ ! -e "$prefix/.booted" ]; then
    rm -rf "$prefix"
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    touch "$prefix/.booted"
  fi
  # Read by Wine at a program's start: the program run below sees it.
  if [ "${TESSARON_WINE_UNMANAGED:-}" = 1 ] &&
    ! grep -A3 -F '[Software\\Wine\\X11 Driver]' "$prefix/user.reg" 2>/dev/null | grep -qx '"Managed"="N"'; then
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
