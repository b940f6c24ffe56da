#!/bin/sh
# Reads the fragmented MP4 that encoder_dll_test made through wine's H.264 encoder transform
# (<base>.mp4, 30 frames of 320x240 at 1/30 s) with ffprobe, and decodes it with ffmpeg against
# the NV12 frames it was made from (<base>.nv12): one H.264 stream of that size, 30 packets a
# frame apart from 0 with a key picture first, and every decoded picture within a luma PSNR floor.
#   check_wine_h264_encode.sh <base>
set -eu
base=$1
frames=30
floor=30
[ -s "$base.mp4" ] && [ -s "$base.nv12" ] || { echo "no $base.mp4 or $base.nv12: the encode test did not write them"; exit 1; }

stream=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$base.mp4")
[ "$stream" = "h264,320,240" ] || { echo "stream: $stream"; exit 1; }

# Each packet's time in seconds and flags, in file order.
packets=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 "$base.mp4")
count=$(printf '%s\n' "$packets" | grep -c .)
[ "$count" -eq "$frames" ] || { echo "$count packets, not $frames"; exit 1; }
printf '%s\n' "$packets" | head -n 1 | grep -q ',K' || { echo "the first packet is not a key picture"; exit 1; }
printf '%s\n' "$packets" | cut -d, -f1 | sort -g | awk -v n="$frames" '
  { t = $1 + 0; expect = (NR - 1) / 30.0; if (t - expect > 0.0005 || expect - t > 0.0005) { print "packet " NR - 1 " at " t " s, not " expect; bad = 1 } }
  END { exit bad }'

# Per-picture luma PSNR of ffmpeg's decode against the frames given to the encoder.
stats=$(ffmpeg -v error -i "$base.mp4" -f rawvideo -pix_fmt nv12 -s 320x240 -r 30 -i "$base.nv12" \
  -lavfi '[0:v][1:v]psnr=stats_file=-' -f null - </dev/null)
printf '%s\n' "$stats" | awk -v n="$frames" -v floor="$floor" '
  /psnr_y:/ { for (i = 1; i <= NF; ++i) if ($i ~ /^psnr_y:/) { split($i, v, ":"); y = v[2] + 0 }
              pictures++; if (y < floor) { print "picture " pictures - 1 ": luma PSNR " y " dB"; bad = 1 }
              if (min == "" || y < min) min = y }
  END { if (pictures != n) { print pictures " pictures decoded, not " n; exit 1 }
        printf "%d pictures, lowest luma PSNR %.1f dB\n", pictures, min; exit bad }'
