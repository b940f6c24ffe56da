#pragma once
// The stream's latest parameter sets, for a transform that starts afresh in the middle of the
// stream: they make its input type's sequence header and go in-band in front of its next packet,
// so that it can decode the pictures that follow, whichever sets they name.

#include <map>
#include <span>

#include "codec/parameter_set_fields.hpp"
#include "core/bytes.hpp"
#include "core/codec.hpp"

namespace tavrinel::decoder::mf {

class ParameterSetStore {
public:
    explicit ParameterSetStore(Codec codec) : codec_(codec) {}

    // Keeps each H.264 or HEVC parameter set among these Annex B units as the latest of its kind
    // and id; sets whose id does not read share one place of their kind. Other units, and every
    // unit of other codecs, are passed over.
    void keep(std::span<const std::uint8_t> annex_b);

    // The sets kept, each behind a 4-byte start code: VPS, SPS then PPS, each kind by id; empty
    // when none.
    Bytes annex_b() const;
    bool empty() const { return sets_.empty(); }

private:
    Codec codec_;
    // As many as the ids the standard allows: 32 SPS and 256 PPS for H.264; 16 VPS, 16 SPS and 64
    // PPS for HEVC; and one more of each kind.
    std::map<codec::ParameterSetKey, Bytes> sets_;
};

}  // namespace tavrinel::decoder::mf
