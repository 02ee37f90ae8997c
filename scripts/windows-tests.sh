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
# wine's server now and then drops a client ("wine client error: recvmsg:
# Connection reset by peer") and the test dies with it before it ran; such a
# test gets a second run, which ctest's report shows. A test that fails
# twice fails the run.
ctest --preset windows -j2 --repeat until-pass:2

echo
echo "-- golden suite under wine: ctest ran it without golden_deliver and"
echo "-- golden_deliver_no_target (shell form: they need Git for Windows'"
echo "-- bash.exe, which wine does not have)"
echo "-- end-to-end tests under wine: the ones that need bash (the shell"
echo "-- form) or symbolic links (wine has neither) and the argument that is"
echo "-- not UTF-8 (Windows passes arguments as UTF-16) are skipped, each with"
echo "-- its reason in its output"

# Console colour end to end. On a terminal, wine gives a console program a
# console whose text attributes it shows as escape sequences: red 4, green 2
# and yellow 6 come out as ESC[31m, ESC[32m and ESC[33m, the defaults as
# ESC[m, with cursor and erase sequences of its own in between. With no
# terminal description (TERM unset) and no mintty, the console's attributes
# are the only way the runner can colour, so the sequences show that path.
echo
echo "-- console colour under wine on a pseudo-terminal"
fixture="$build/tests/fixtures/reports_fixture.exe"
on_pty() {  # --color mode; the run's bytes as the terminal got them
  env -u TERM -u TERMINFO -u TERMINFO_DIRS -u MSYSCON \
    script -qec "wine '$fixture' --color $1 --test-threads 1" /dev/null \
    </dev/null
}
colour_check() {  # what, perl test over the whole output, output
  if ! printf '%s' "$3" | perl -0777 -ne "exit(($2) ? 0 : 1)"; then
    echo "console colour: $1 failed; the bytes were:" >&2
    printf '%s' "$3" | od -c | head -n 60 >&2
    exit 1
  fi
  echo "   $1"
}
# The reports fixture fails on purpose (status 101).
for mode in always auto; do
  out=$(on_pty "$mode" || true)
  colour_check "--color $mode: ok green, FAILED red, ignored yellow, reset" \
    '/test reports_pass \.\.\.[^\n]*?\e\[32mok/ &&
     /test reports_bytes \.\.\.[^\n]*?\e\[31mFAILED/ &&
     /test reports_ignored_plain \.\.\.[^\n]*?\e\[33mignored/ &&
     /\e\[31mFAILED\e\[m\. 2 passed/' "$out"
done
# Neither a verdict nor the summary is coloured (a test's own output may be).
uncoloured='!/(test reports_\w+ [^\n]*|test result: [^\n]*)\e\[3\dm/ &&
  /test reports_pass \.\.\./'
colour_check "--color never: no colour" "$uncoloured" \
  "$(on_pty never || true)"
colour_check "--color auto into a pipe: no colour" "$uncoloured" \
  "$(wine "$fixture" --color auto --test-threads 1 </dev/null 2>&1 || true)"

echo
echo "-- Linux and Windows outputs compared"
GOLDEN_WINDOWS_BUILD="$PWD/$build" ctest --preset debug -R '^WindowsParity' \
  --no-tests=error
