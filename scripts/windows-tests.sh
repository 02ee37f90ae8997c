#!/usr/bin/env bash
# The tests of the Windows cross build (target/windows) under wine: the unit
# tests through ctest, the golden suite, and the comparison of the Windows
# programs' outputs with the Linux build's (target/debug).
set -euo pipefail
cd "$(dirname "$0")/.."

build=target/windows
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all

# One wine server for the whole run, started here and stopped on every exit
# path; the first start creates the prefix, which takes a while, so it is
# done once before ctest's test discovery can run into its timeouts.
# Its helper processes must not hold the pipes of a test open, so the
# warm-up gives them no terminal and no pipe.
echo "-- warming up wine in $WINEPREFIX"
wine "$build/fake_tool.exe" out "" </dev/null >/dev/null 2>&1 || true
# Persistent from here on (a server already running for this prefix answers
# with status 2 and stays).
wineserver -p || true
trap 'wineserver -k || true' EXIT
# A crashing program ends with its status, as on Windows, instead of
# starting wine's debugger (which writes its report on the program's stdout).
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1

# The golden suite's direct cases run in ctest (golden_vesk, gating).
ctest --preset windows -j2

echo
echo "-- golden suite under wine: ctest ran it without golden_deliver and"
echo "-- golden_deliver_no_target (shell form: they need Git for Windows'"
echo "-- bash.exe, which wine does not have)"

echo
echo "-- Linux and Windows outputs compared"
GOLDEN_WINDOWS_BUILD="$PWD/$build" ctest --preset debug -R '^WindowsParity' \
  --no-tests=error
