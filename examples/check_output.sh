#!/usr/bin/env bash
# Runs replay_clip on an MP4 file and checks its output with ffprobe: the same streams as the
# input, the packet count and size the program reported, video that starts at a keyframe decoded
# at 0, a duration within a second of the one asked for, and every frame decoding without error.
#
#   check_output.sh PROGRAM INPUT SECONDS OUTPUT
set -euo pipefail
program=$1 input=$2 seconds=$3 output=$4
errors=$output.ffprobe-errors

die() { echo "FAIL: $*" >&2; exit 1; }

rm -f "$output" "$errors"
summary=$("$program" "$input" "$seconds" "$output") || die "replay_clip exited with $?"
echo "$summary"
# replay_clip: <packets> packets, <ms> ms, <bytes> bytes written to <output>
read -r packets ms bytes < <(sed -n 's/^replay_clip: \([0-9]*\) packets, \([0-9]*\) ms, \([0-9]*\) bytes written to .*$/\1 \2 \3/p' <<<"$summary")
[ -n "${bytes:-}" ] || die "no summary line: $summary"
[ -f "$output" ] || die "no output file"
size=$(wc -c <"$output")
[ "$size" -eq "$bytes" ] || die "the file holds $size bytes, the program reported $bytes"

probe() { ffprobe -v error "$@" 2>>"$errors"; }

in_streams=$(probe -show_entries stream=codec_type,codec_name -of csv=p=0 "$input")
out_streams=$(probe -show_entries stream=codec_type,codec_name -of csv=p=0 "$output")
echo "streams: $(tr '\n' ' ' <<<"$out_streams")"
[ -n "$out_streams" ] || die "ffprobe finds no streams"
[ "$out_streams" = "$in_streams" ] || die "streams differ from the input's: $in_streams"

video=$(probe -show_entries stream=index,codec_type -of csv=p=0 "$output" | awk -F, '$2 == "video" { print $1; exit }')
[ -n "$video" ] || die "no video stream"

packet_lines=$(probe -show_entries packet=stream_index,dts,flags -of csv=p=0 "$output")
found=$(grep -c . <<<"$packet_lines")
[ "$found" -eq "$packets" ] || die "ffprobe reads $found packets, the program reported $packets"
first=$(awk -F, -v v="$video" '$1 == v { print; exit }' <<<"$packet_lines")
echo "first video packet (stream,dts,flags): $first"
IFS=, read -r _ first_dts first_flags <<<"$first"
[ "$first_dts" = "0" ] || die "the first video packet decodes at $first_dts, not 0"
[ "${first_flags:0:1}" = "K" ] || die "the first video packet is not a keyframe ($first_flags)"

duration=$(probe -show_entries format=duration -of csv=p=0 "$output")
echo "duration: $duration s (asked for $seconds s, program reported $ms ms)"
awk -v d="$duration" -v n="$seconds" 'BEGIN { exit !(d >= n - 1 && d <= n + 1) }' ||
  die "duration $duration s is not within a second of $seconds s"

frames=$(probe -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$output")
echo "decoded frames per stream: $(tr '\n' ' ' <<<"$frames")"
while read -r n; do
  [ "$n" -gt 0 ] 2>/dev/null || die "a stream decodes to no frames"
done <<<"$frames"

if [ -s "$errors" ]; then
  cat "$errors" >&2
  die "ffprobe reported errors"
fi
rm -f "$errors"
echo "replay_clip output ok"
