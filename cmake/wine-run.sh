#!/bin/sh
# Runs a Windows program under wine in a private prefix:
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#
# A new prefix has the architecture WINEARCH names (win32 for the 32-bit build's own prefix), by
# default wine's 64-bit one.
#
# The prefix is created on first use (under a lock, since tests start many programs at once), its
# debugger set to none so that an unhandled fault ends the program instead of starting winedbg,
# and a persistent wine server is kept running for it, so that each program starts in a fraction
# of a second. Standard input, output and error and the exit status are the program's own.
set -eu
prefix=$1
shift
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer, no desktop integration.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The server is found by a path that depends on TMPDIR: keep it fixed.
export TMPDIR=/tmp
export PATH="${PATH:-/usr/bin:/bin}"
[ -n "${HOME:-}" ] || export HOME="$prefix"

mkdir -p "$(dirname "$prefix")"
# A lock that the system releases when its holder ends, however it ends (a runner stopped while
# it sets the prefix up leaves nothing behind); no program started here inherits it.
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.tenreals-ready" ]; then
  wineboot --init >/dev/null 2>&1 </dev/null 9>&- || true
  wineserver -w 9>&-
  # No debugger: an unhandled fault starts no winedbg.
  key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  # Both registry views: the 64-bit programs read the one, 32-bit programs the other.
  for view in 64 32; do
    wine reg add "$key" /v Debugger /t REG_SZ /d none /f /reg:$view >/dev/null 2>&1 </dev/null 9>&-
    wine reg add "$key" /v Auto /t REG_SZ /d 1 /f /reg:$view >/dev/null 2>&1 </dev/null 9>&-
  done
  wineserver -w 9>&-
  touch "$prefix/.tenreals-ready"
fi
# A persistent server: `wineserver -p` answers 0 when it started one and 2 when one runs already.
# A new server's services (started with the first program) would keep that program's standard
# handles open long after it ended, so they are started here, with none of the caller's.
if wineserver -p >/dev/null 2>&1 </dev/null 9>&-; then
  wine cmd /c exit >/dev/null 2>&1 </dev/null 9>&- || true
fi
exec 9>&-
exec wine "$@"
