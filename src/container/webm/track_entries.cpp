/*
 * Gathers the fields of one TrackEntry at a time and turns them into a WebMTrack when the entry
 * ends. begin_entry opens an empty set of fields, read_field fills it in whatever order the
 * elements come, and end_entry closes it, puts in defaults and stores the result by TrackNumber.
 * entry_ is what ties them together: between end_entry and the next begin_entry it is empty, and
 * fields arriving then are ignored.
 */
#include "container/webm/track_entries.hpp"

#include <algorithm>
#include <utility>

#include "container/webm/ebml_ids.hpp"
#include "container/webm/ebml_reader.hpp"

namespace tavrinel::container::webm {

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::span<const std::uint8_t> text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t lead = text[i];
        std::size_t extra = 0;
        std::uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            // Four leads narrow the range of the second byte: E0 80 80 would be overlong, ED A0 80
            // would be the surrogate U+D800, and F4 90 80 80 would be U+110000.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The lead and its extra bytes must all be there: with 2 bytes left and extra 2 this
        // fails, before text[i + 1] is read.
        if (text.size() - i <= extra) return false;
        if (text[i + 1] < low || text[i + 1] > high) return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

void TrackEntries::begin_entry() { entry_.emplace(); }

void TrackEntries::read_field(std::uint32_t element, std::uint32_t parent, std::span<const std::uint8_t> data) {
    if (!entry_) return;
    TrackEntryFields& entry = *entry_;
    const auto value = read_unsigned(data);  // for the integer fields
    switch (element) {
        case id::kTrackNumber:
            if (value) entry.number = *value;
            break;
        case id::kTrackType:
            if (value) entry.type = static_cast<std::uint8_t>(*value);
            break;
        case id::kCodecId:
            if (valid_utf8(data)) {
                entry.codec_id.emplace(data.begin(), data.end());
            } else {
                // Bad text also drops a CodecID read earlier in this entry, so end_entry refuses
                // the entry unless a valid one follows.
                entry.codec_id.reset();
            }
            break;
        case id::kCodecPrivate: entry.codec_private = Bytes::copy_of(data); break;
        case id::kPixelWidth:
            if (parent == id::kVideo && value) entry.pixel_width = static_cast<std::uint32_t>(*value);
            break;
        case id::kPixelHeight:
            if (parent == id::kVideo && value) entry.pixel_height = static_cast<std::uint32_t>(*value);
            break;
        case id::kSamplingFrequency:
            if (parent == id::kAudio) {
                if (const auto frequency = read_float(data)) entry.sampling_frequency = *frequency;
            }
            break;
        case id::kChannels:
            if (parent == id::kAudio && value) entry.channels = static_cast<std::uint32_t>(*value);
            break;
        default: break;
    }
}

bool TrackEntries::end_entry() {
    // Emptied before the checks, so a refused entry leaves nothing behind for later fields to add
    // to.
    std::optional<TrackEntryFields> entry = std::exchange(entry_, std::nullopt);
    if (!entry || !entry->number || !entry->codec_id) return false;
    WebMTrack track;
    track.track_number = *entry->number;
    track.track_type = entry->type.value_or(0);
    track.codec_id = std::move(*entry->codec_id);
    track.codec_private = std::move(entry->codec_private);
    track.pixel_width = entry->pixel_width;
    track.pixel_height = entry->pixel_height;
    // Absent values take the Matroska defaults, 8000 Hz and one channel, on video tracks too.
    track.sampling_frequency = entry->sampling_frequency.value_or(8000.0);
    track.channels = entry->channels.value_or(1);

    const auto same = std::ranges::find(tracks_, track.track_number, &WebMTrack::track_number);
    if (same != tracks_.end()) {
        *same = std::move(track);
        return true;
    }
    // Tested after the search, so a full list still takes replacements for numbers it already
    // holds.
    if (tracks_.size() == kMaxTracks) return false;
    tracks_.push_back(std::move(track));
    return true;
}

}  // namespace tavrinel::container::webm
