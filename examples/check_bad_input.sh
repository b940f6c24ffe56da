#!/usr/bin/env bash
# Feeds replay_clip input it must refuse: each run has to end with status 1 (2 for bad
# arguments), a message on stderr, no crash or leak report, and no output file left behind.
#
#   check_bad_input.sh PROGRAM GOOD_INPUT WORK_DIR
set -euo pipefail
program=$1 good=$2 work=$3
output=$work/replay_bad_input.mp4
not_mp4=$work/replay_bad_input.txt
truncated=$work/replay_bad_input_truncated.mp4

die() { echo "FAIL: $*" >&2; exit 1; }

printf 'this is not a media file\n%.0s' {1..200} >"$not_mp4"
# The good file up to the header of its 'mdat' box: every track described, no sample bytes.
offset=0
while :; do
  header=$(od -An -tx1 -j "$offset" -N 8 "$good" | tr -d ' \n')
  [ ${#header} -eq 16 ] || die "no 'mdat' box in $good"
  [ "${header:8:8}" = 6d646174 ] && break
  offset=$((offset + 16#${header:0:8}))
done
head -c $((offset + 8)) "$good" >"$truncated"

# expect STATUS DESCRIPTION ARGS...
expect() {
  local want=$1 what=$2 status=0 err
  shift 2
  rm -f "$output"
  err=$("$@" 2>&1 >/dev/null) || status=$?
  echo "$what: status $status: $err"
  [ "$status" -eq "$want" ] || die "$what: status $status, expected $want"
  grep -q '^\(replay_clip: \|usage: \)' <<<"$err" || die "$what: no message"
  ! grep -q 'Sanitizer' <<<"$err" || die "$what: sanitizer report"
  [ ! -e "$output" ] || die "$what: an output file was left"
}

expect 1 "missing file" "$program" "$work/no_such_file.mp4" 3 "$output"
expect 1 "not an MP4" "$program" "$not_mp4" 3 "$output"
expect 1 "samples cut off" "$program" "$truncated" 3 "$output"
expect 2 "bad seconds" "$program" "$good" 0 "$output"
expect 2 "extra argument" "$program" "$good" 3 "$output" extra
rm -f "$not_mp4" "$truncated"
echo "replay_clip bad input ok"
