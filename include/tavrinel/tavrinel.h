/* tavrinel: the whole public interface. */
#ifndef TAVRINEL_H
#define TAVRINEL_H

#include "tavrinel/audio_encoder.h"
#include "tavrinel/common.h"
#include "tavrinel/container.h"
#include "tavrinel/demuxer.h"
#include "tavrinel/desktop.h"
#include "tavrinel/device.h"
#include "tavrinel/elementary.h"
#include "tavrinel/encoder.h"
#include "tavrinel/gpu.h"
#include "tavrinel/mpegts.h"
#include "tavrinel/muxer.h"
#include "tavrinel/pipeline.h"
#include "tavrinel/replay.h"
#include "tavrinel/video_decode.h"

#endif
