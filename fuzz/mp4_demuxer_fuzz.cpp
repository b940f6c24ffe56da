// The MP4 reader on one input: pushed whole and in pieces whose size the first byte picks (the
// two must give the same tracks and, while the key stays, the same packets: sample tables, edit
// lists, movie fragments), with a key set, then every stream description and packet read out.
// The same bytes also go through the box tree walker and the Common Encryption readers, and the
// first 'senc' entries they give decrypt a copy of the input.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "container/isobmff/cenc/cenc_decrypt.hpp"
#include "container/isobmff/reader/box_tree.hpp"
#include "container/isobmff/reader/edit_list.hpp"
#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "container/isobmff/reader/movie_fragment.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "container/isobmff/reader/sample_table.hpp"

using namespace tavrinel::container::isobmff;

namespace {

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

void read_out(IsoBmffDemuxer& reader, std::vector<tavrinel::MediaPacket>* seen = nullptr) {
    for (const Mp4Track& track : reader.tracks()) (void)stream_info_of(track);
    for (;;) {
        auto polled = reader.poll_packet();
        if (!polled.ok()) {
            if (!reader.stopped()) __builtin_trap();  // the reader's errors stop it for good
            continue;
        }
        const auto& packet = polled.value();
        if (!packet) break;
        if (seen == nullptr) continue;
        seen->push_back(*packet);
    }
}

// The sample readers straight on the input, as if it were a box payload: tables, edits (applied to
// the samples found, with and without audio pre-roll) and a fragment.
void read_samples_directly(std::span<const std::uint8_t> input) {
    const auto samples = parse_stbl(input, kMaxMovieSamples);
    const auto edits = parse_elst(input);
    if (!edits.empty()) {
        (void)apply_edit_list(samples, edits, 1000, 600, kMaxMovieSamples);
        (void)apply_edit_list(samples, edits, 48000, 1000, kMaxMovieSamples, 48000);
    }
    (void)parse_moof(input, 0, parse_track_extends(input));
}

bool same_tracks(const IsoBmffDemuxer& a, const IsoBmffDemuxer& b) {
    return std::ranges::equal(a.tracks(), b.tracks()) && std::ranges::equal(a.protections(), b.protections());
}

void decrypt_some(std::span<const std::uint8_t> input) {
    const auto encryption = parse_tenc(input);
    for (const std::uint8_t iv_size : {std::uint8_t{0}, std::uint8_t{8}, std::uint8_t{16}}) {
        const auto entries = parse_senc(input, iv_size);
        TrackEncryption track = encryption.value_or(TrackEncryption{});
        track.per_sample_iv_size = iv_size;
        std::vector<std::uint8_t> sample(input.begin(), input.end());
        for (std::size_t i = 0; i < entries.size() && i < 8; ++i) {
            (void)decrypt_sample(sample, kKey, track, &entries[i]);
        }
        (void)decrypt_sample(sample, kKey, track, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh allocation of exactly the input, so a read one byte past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> input(copy.get(), size);

    IsoBmffDemuxer whole;
    whole.set_decryption_key(kKey);
    if (!whole.push_bytes(input).ok()) __builtin_trap();
    std::vector<tavrinel::MediaPacket> whole_packets;
    read_out(whole, &whole_packets);

    // The key kept throughout: the chunking must not change a single packet.
    IsoBmffDemuxer steady;
    steady.set_decryption_key(kKey);
    const std::size_t step = size == 0 ? 1 : input[size - 1] % 97 + 1;
    std::vector<tavrinel::MediaPacket> steady_packets;
    for (std::size_t at = 0; at < size; at += step) {
        if (!steady.push_bytes(input.subspan(at, std::min(step, size - at))).ok()) __builtin_trap();
        read_out(steady, &steady_packets);
    }
    if (steady_packets != whole_packets) __builtin_trap();

    IsoBmffDemuxer pieces;
    pieces.set_decryption_key(kKey);
    const std::size_t piece = size == 0 ? 1 : input[0] % 61 + 1;
    for (std::size_t at = 0; at < size; at += piece) {
        if (!pieces.push_bytes(input.subspan(at, std::min(piece, size - at))).ok()) __builtin_trap();
        if (at % 7 == 0) pieces.clear_decryption_key();
        read_out(pieces);
    }
    if (!same_tracks(whole, pieces)) __builtin_trap();

    (void)parse_box_tree(input, 0);
    read_samples_directly(input);
    decrypt_some(input);
    return 0;
}
