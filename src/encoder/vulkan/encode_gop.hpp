#pragma once
// What each frame of a Vulkan encode session is: a key picture that starts a group of pictures in
// slot 0, or a predicted picture that refers to the picture encoded just before it. Predicted
// pictures rotate through the session's DPB slots so the slot written is never the one read. One
// builder per codec, each keeping its codec's numbering; none fails.

#include <array>
#include <cstdint>
#include <optional>

namespace tavrinel::encoder::vulkan {

// The most DPB slots a session uses.
inline constexpr std::uint32_t kMaxGopSlots = 4;

// The slot ring and group counting the three builders share; Record is the codec's slot record.
template <class Record>
class GopRing {
public:
    explicit GopRing(std::uint32_t gop_length) : gop_length_(gop_length) {}

    struct Step {
        bool key = false;
        std::uint32_t slot = 0;
        std::optional<std::pair<std::uint32_t, Record>> reference;
    };

    // Decides the next frame; the caller numbers it and then calls store.
    Step begin(std::uint32_t dpb_slots);
    void store(std::uint32_t slot, const Record& record, std::uint32_t dpb_slots);

private:
    bool has_last_ = false;
    std::uint32_t last_slot_ = 0;
    std::array<std::optional<Record>, kMaxGopSlots> slots_{};
    std::uint32_t next_slot_ = 0;
    std::uint32_t gop_length_;
    std::uint32_t frames_in_gop_ = 0;
};

struct H264SlotRecord {
    std::uint32_t frame_num = 0;
    std::int32_t poc = 0;
    bool is_idr = false;
    friend bool operator==(const H264SlotRecord&, const H264SlotRecord&) = default;
};

struct H264Reference {
    std::uint32_t slot = 0;
    H264SlotRecord picture;
    friend bool operator==(const H264Reference&, const H264Reference&) = default;
};

struct H264Frame {
    std::optional<H264Reference> reference;
    std::uint32_t slot = 0;
    std::uint32_t frame_num = 0;
    std::int32_t poc = 0;
    std::uint16_t idr_pic_id = 0;
    bool is_idr = false;
};

class H264Gop {
public:
    explicit H264Gop(std::uint32_t gop_length) : ring_(gop_length) {}
    H264Frame next_frame(std::uint32_t dpb_slots);

private:
    GopRing<H264SlotRecord> ring_;
    std::uint32_t frame_num_ = 0;  // modulo 65,536 (log2_max_frame_num 16)
    std::uint16_t idr_pic_id_ = 0;
};

struct HevcSlotRecord {
    std::int32_t poc = 0;
    bool is_idr = false;
    friend bool operator==(const HevcSlotRecord&, const HevcSlotRecord&) = default;
};

struct HevcReference {
    std::uint32_t slot = 0;
    HevcSlotRecord picture;
    friend bool operator==(const HevcReference&, const HevcReference&) = default;
};

struct HevcFrame {
    std::optional<HevcReference> reference;
    std::uint32_t slot = 0;
    std::int32_t poc = 0;
    bool is_idr = false;
};

class HevcGop {
public:
    explicit HevcGop(std::uint32_t gop_length) : ring_(gop_length) {}
    HevcFrame next_frame(std::uint32_t dpb_slots);

private:
    GopRing<HevcSlotRecord> ring_;
    std::int32_t poc_ = 0;
};

struct Av1SlotRecord {
    bool is_key = false;
    std::uint8_t order_hint = 0;
    friend bool operator==(const Av1SlotRecord&, const Av1SlotRecord&) = default;
};

struct Av1Reference {
    std::uint32_t slot = 0;
    Av1SlotRecord picture;
    friend bool operator==(const Av1Reference&, const Av1Reference&) = default;
};

struct Av1Frame {
    std::optional<Av1Reference> reference;
    std::uint32_t slot = 0;
    std::uint8_t order_hint = 0;  // modulo 256 (8-bit order hints)
    bool is_key = false;
};

class Av1Gop {
public:
    explicit Av1Gop(std::uint32_t gop_length) : ring_(gop_length) {}
    Av1Frame next_frame(std::uint32_t dpb_slots);

private:
    GopRing<Av1SlotRecord> ring_;
    std::uint8_t order_hint_ = 0;
};

}  // namespace tavrinel::encoder::vulkan
