/*
 * Converts between the four bytes of a Layer III frame header and its fields. Reading goes from
 * the bytes through the version to the bitrate and sampling rate tables, then derives the frame
 * length. Building goes the other way: create searches the same tables for the indices of the
 * requested values, and bytes packs those indices. The version's numeric value selects the row of
 * rates and the second header byte, so those arrays must keep the enum's order.
 */
#include "container/mpeg_audio/mp3_frame_header.hpp"

namespace tavrinel::container::mpeg_audio {

namespace {

constexpr std::uint32_t kVersionCount = 3;
constexpr std::uint8_t kChannelModeCount = 4;

// Index 0 is free format, which the tables do not serve.
constexpr std::array<std::uint16_t, 15> kMpeg1Kbps = {0,   32,  40,  48,  56,  64,  80, 96,
                                                       112, 128, 160, 192, 224, 256, 320};
// Serves MPEG-2.5 as well as MPEG-2.
constexpr std::array<std::uint16_t, 15> kMpeg2Kbps = {0,  8,  16, 24,  32,  40,  48, 56,
                                                      64, 80, 96, 112, 128, 144, 160};
constexpr std::array<std::array<std::uint32_t, 3>, 3> kRates = {{
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
}};

const std::array<std::uint16_t, 15>& bitrates(MpegVersion version) {
    return version == MpegVersion::Mpeg1 ? kMpeg1Kbps : kMpeg2Kbps;
}

const std::array<std::uint32_t, 3>& rates(MpegVersion version) {
    return kRates.at(static_cast<std::size_t>(version));
}

// The 2-bit version field after the 11 sync bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved.
std::optional<MpegVersion> version_of(std::uint8_t field) {
    switch (field) {
        case 3: return MpegVersion::Mpeg1;
        case 2: return MpegVersion::Mpeg2;
        case 0: return MpegVersion::Mpeg25;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::uint16_t> layer3_bitrate(MpegVersion version, std::uint8_t index) {
    // The 4-bit index 15 lies past the 15 entries, so it is refused along with free format.
    if (index == 0 || index >= bitrates(version).size()) return std::nullopt;
    return bitrates(version)[index];
}

std::optional<std::uint32_t> sampling_rate(MpegVersion version, std::uint8_t index) {
    // The 2-bit index 3 is reserved and has no entry.
    if (index >= rates(version).size()) return std::nullopt;
    return rates(version)[index];
}

std::uint32_t frame_length(MpegVersion version, std::uint16_t kbps, std::uint32_t sample_rate,
                           bool padding) {
    TAV_CHECK(sample_rate != 0);
    // Samples per frame / 8 bits * 1000: 1152 gives 144000 and 576 gives 72000.
    const std::uint32_t factor = version == MpegVersion::Mpeg1 ? 144000 : 72000;
    // 128 kbps at 44100 Hz gives 18432000 / 44100 = 417 bytes, or 418 with padding. The division
    // must stay last to keep its precision; with the highest table bitrate, 320, the product is
    // 46080000 and fits 32 bits.
    return factor * kbps / sample_rate + (padding ? 1 : 0);
}

std::uint32_t samples_per_frame(MpegVersion version) {
    return version == MpegVersion::Mpeg1 ? 1152 : 576;
}

Result<Layer3HeaderFields, MpegAudioError> read_layer3_header(std::span<const std::uint8_t> bytes) {
    // Too few bytes is a caller's mistake, not a format error; the demuxer waits for a whole
    // header first.
    TAV_CHECK(bytes.size() >= 4);
    // The sync is 11 set bits: the whole first byte and the top three bits of the second.
    if (bytes[0] != 0xFF || bytes[1] < 0xE0) return Err{MpegAudioError::bad_header()};
    // The version has to be known first, since it decides what the bitrate and rate indices mean.
    const auto version = version_of(static_cast<std::uint8_t>(bytes[1] >> 3 & 0x03));
    if (!version) return Err{MpegAudioError::bad_header()};
    // Layer bits 01 mean Layer III; the mask leaves out the CRC bit below them.
    if ((bytes[1] & 0x06) != 0x02) return Err{MpegAudioError::unsupported_layer()};
    // A third byte of 0x90 in an MPEG-1 header holds bitrate index 9 and rate index 0: 128 kbps at
    // 44100 Hz, unpadded.
    const auto kbps = layer3_bitrate(*version, static_cast<std::uint8_t>(bytes[2] >> 4));
    const auto rate = sampling_rate(*version, static_cast<std::uint8_t>((bytes[2] >> 2) & 0x03));
    if (!kbps || !rate) return Err{MpegAudioError::bad_header()};
    Layer3HeaderFields fields;
    fields.version = *version;
    fields.kbps = *kbps;
    fields.sample_rate = *rate;
    fields.channel_mode = static_cast<std::uint8_t>(bytes[3] >> 6);
    // The bit is inverted: 0 means a CRC follows the header.
    fields.has_crc = (bytes[1] & 0x01) == 0;
    fields.frame_length = frame_length(*version, *kbps, *rate, (bytes[2] & 0x02) != 0);
    return fields;
}

Result<Mp3FrameHeader, MpegAudioError> Mp3FrameHeader::create(std::uint32_t version,
                                                               std::uint16_t kbps,
                                                               std::uint32_t sample_rate,
                                                               std::uint32_t channel_mode) {
    // Checked before the cast, because the version then indexes the tables.
    if (version >= kVersionCount) return Err{MpegAudioError::unsupported_version(version)};
    Mp3FrameHeader header;
    header.version_ = static_cast<MpegVersion>(version);
    header.kbps_ = kbps;
    header.sample_rate_ = sample_rate;

    const auto& kbps_table = bitrates(header.version_);
    // Starts at 1 so that a request for 0 kbps cannot match the free format entry and is refused.
    std::uint8_t bitrate_index = 1;
    while (bitrate_index < kbps_table.size() && kbps_table[bitrate_index] != kbps) ++bitrate_index;
    if (bitrate_index == kbps_table.size()) return Err{MpegAudioError::unsupported_bitrate(kbps)};
    header.bitrate_index_ = bitrate_index;

    const auto& rate_table = rates(header.version_);
    std::uint8_t rate_index = 0;
    while (rate_index < rate_table.size() && rate_table[rate_index] != sample_rate) ++rate_index;
    if (rate_index == rate_table.size()) {
        return Err{MpegAudioError::unsupported_sample_rate(sample_rate)};
    }
    header.sampling_rate_index_ = rate_index;

    // The mode must fit the two top bits of the fourth byte.
    if (channel_mode >= kChannelModeCount) {
        return Err{MpegAudioError::unsupported_channel_mode(channel_mode)};
    }
    header.channel_mode_ = static_cast<std::uint8_t>(channel_mode);
    return header;
}

// Padding is chosen per call, so one header value serves both padded and unpadded frames.
std::array<std::uint8_t, 4> Mp3FrameHeader::bytes(bool padding) const {
    // Sync, then version bits 11 (MPEG-1), 10 (MPEG-2) or 00 (MPEG-2.5), layer III, no CRC.
    constexpr std::array<std::uint8_t, 3> kSecondByte = {0xFB, 0xF3, 0xE3};
    // MPEG-1, 128 kbps, 44100 Hz and mode 0 give FF FB 90 04, or FF FB 92 04 with padding. The
    // table searches keep the bitrate index at most 14 and the rate index at most 2, so the
    // shifted fields never overlap.
    return {
        0xFF,
        kSecondByte.at(static_cast<std::size_t>(version_)),
        static_cast<std::uint8_t>(bitrate_index_ << 4 | sampling_rate_index_ << 2 |
                                  (padding ? 1 : 0) << 1),
        // Mode extension 0, not copyrighted, original, no emphasis.
        static_cast<std::uint8_t>(channel_mode_ << 6 | 0x04),
    };
}

}  // namespace tavrinel::container::mpeg_audio
