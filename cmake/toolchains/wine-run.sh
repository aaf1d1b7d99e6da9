#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under wine64
# with the prefix PREFIX (created on first use), quietly, as any user and
# without a desktop. Used as the cross build's emulator, so several may
# start at once: the first one makes the prefix under a lock.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
# wine keeps its state under the prefix, but still wants a home.
[ -n "$HOME" ] && [ -w "$HOME" ] || export HOME="$prefix.home"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")" "$HOME"
  flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || "$1" wineboot --init >/dev/null 2>&1' sh "$wine"
fi
exec "$wine" "$@"
