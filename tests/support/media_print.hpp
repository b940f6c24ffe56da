/*
 * Formats packets and stream descriptions as one-line text; the functions sit in tavrinel, not in
 * its testing namespace, because gtest finds PrintTo by argument-dependent lookup.
 */
#pragma once
// How gtest prints a packet and a stream description when a comparison of them fails.

#include <ostream>

#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel {

// Only the payload's size is printed, so two packets that differ just in their bytes look alike
// here.
inline void PrintTo(const MediaPacket& p, std::ostream* os) {
    *os << "{stream " << p.stream_id << " pts " << p.pts << " dts " << p.dts << " duration "
        << p.duration << (p.keyframe ? " key" : "") << (p.discard ? " discard" : "") << ", "
        << p.payload.size() << " bytes}";
}

// The codec appears as its enumerator's number, and the configuration bytes in hex.
inline void PrintTo(const StreamInfo& s, std::ostream* os) {
    *os << "{stream " << s.stream_id << (s.is_video() ? " video" : " audio") << " codec "
        << static_cast<int>(s.codec) << " time base " << s.time_base.num << "/" << s.time_base.den
        << " size " << s.width << "x" << s.height << " rate " << s.sample_rate << " channels "
        << s.channels << " config " << testing::hex(s.codec_config.span()) << "}";
}

}  // namespace tavrinel
