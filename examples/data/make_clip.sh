#!/usr/bin/env bash
# Makes clip.mp4, the default input of the replay_clip example: 6.5 s of a moving test picture
# (H.264, 320x240, 30 fps, a keyframe every second, two B-frames) and a tone (AAC, 48 kHz
# stereo, 64 kb/s), as a plain MP4 with its movie box first. The half second past the last
# keyframe makes the default 3 s cut start cleanly at the keyframe at 3 s.
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -v error -y \
  -f lavfi -i "testsrc2=size=320x240:rate=30:duration=6.5" \
  -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=6.5" \
  -map 0:v -map 1:a \
  -c:v libx264 -preset medium -profile:v high -pix_fmt yuv420p -b:v 160k -maxrate 200k \
  -bufsize 400k -g 30 -keyint_min 30 -sc_threshold 0 -bf 2 -threads 1 \
  -c:a aac -b:a 64k -ac 2 -ar 48000 \
  -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 \
  -movflags +faststart \
  clip.mp4
