#pragma once
// The FLV, ADTS, MP3, Ogg and WAV readers and writers behind the C interface: each handle is a
// state handle over one object, then the poisoned flag. The ADTS writer has no output buffer of
// its own, so its handle gathers what it writes until the host polls.

#include <cstdint>
#include <utility>
#include <vector>

#include "container/adts/adts_demuxer.hpp"
#include "container/adts/adts_muxer.hpp"
#include "container/flv/flv_demuxer.hpp"
#include "container/flv/flv_muxer.hpp"
#include "container/mpeg_audio/mp3_demuxer.hpp"
#include "container/mpeg_audio/mp3_muxer.hpp"
#include "container/ogg/ogg_muxer.hpp"
#include "container/ogg/ogg_demuxer.hpp"
#include "container/wav/wav_muxer.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/elementary.h"

namespace tavrinel::ffi {

// An ADTS writer with the bytes written since the last poll.
struct AdtsWriter {
    explicit AdtsWriter(container::adts::AdtsMuxer m) : muxer(std::move(m)) {}

    container::adts::AdtsMuxer muxer;
    std::vector<std::uint8_t> pending;
};

}  // namespace tavrinel::ffi

struct TavrinelFlvDemuxer : tavrinel::ffi::StateHandle<tavrinel::container::flv::FlvDemuxer> {
    using StateHandle::StateHandle;
};

struct TavrinelFlvMuxer : tavrinel::ffi::StateHandle<tavrinel::container::flv::FlvMuxer> {
    using StateHandle::StateHandle;
};

struct TavrinelAdtsDemuxer : tavrinel::ffi::StateHandle<tavrinel::container::adts::AdtsDemuxer> {
    using StateHandle::StateHandle;
};

struct TavrinelAdtsMuxer : tavrinel::ffi::StateHandle<tavrinel::ffi::AdtsWriter> {
    using StateHandle::StateHandle;
};

struct TavrinelMp3Demuxer
    : tavrinel::ffi::StateHandle<tavrinel::container::mpeg_audio::Mp3Demuxer> {
    using StateHandle::StateHandle;
};

struct TavrinelMp3Muxer : tavrinel::ffi::StateHandle<tavrinel::container::mpeg_audio::Mp3Muxer> {
    using StateHandle::StateHandle;
};

struct TavrinelOggDemuxer : tavrinel::ffi::StateHandle<tavrinel::container::ogg::OggDemuxer> {
    using StateHandle::StateHandle;
};

struct TavrinelOggMuxer : tavrinel::ffi::StateHandle<tavrinel::container::ogg::OggMuxer> {
    using StateHandle::StateHandle;
};

struct TavrinelWavMuxer : tavrinel::ffi::StateHandle<tavrinel::container::wav::WavMuxer> {
    using StateHandle::StateHandle;
};
