#!/bin/sh
# The emulator in front of every Windows test program under wine (tests/CMakeLists.txt):
#   wine-detached-output.sh <command...>
# runs the command with its output in a file of its own and prints that file once the command has
# ended. A program that is first to need one of wine's helper processes (the desktop's explorer,
# a device host) starts it with the program's own output handles, and that helper can live until
# the last wine process ends: CTest, reading the test's output pipe to its end, would count the
# test as running all that while and keep its slot from the tests after it.
out=$(mktemp) || exit 1
"$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
