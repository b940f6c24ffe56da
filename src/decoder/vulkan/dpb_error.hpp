#pragma once
// The failures of the decoded picture buffer's slot tables: DpbError for the H.264 and HEVC
// table, Av1DpbError for the AV1 one. Same kinds and payloads, their own texts.

#include <cstdint>
#include <string>

namespace tavrinel::decoder::vulkan {

enum class DpbErrorKind : std::uint8_t {
    OutstandingZeroCopyHandle = 0,  // the slot's picture is still handed out to the host
    NoFreeSlot = 1,
    SlotOutOfRange = 2,
};

template <bool Av1>
class SlotTableError {
public:
    SlotTableError() = default;
    static SlotTableError outstanding_zero_copy_handle(std::uint64_t slot) {
        return {DpbErrorKind::OutstandingZeroCopyHandle, slot, 0};
    }
    static SlotTableError no_free_slot(std::uint64_t capacity) {
        return {DpbErrorKind::NoFreeSlot, 0, capacity};
    }
    static SlotTableError slot_out_of_range(std::uint64_t slot, std::uint64_t capacity) {
        return {DpbErrorKind::SlotOutOfRange, slot, capacity};
    }

    DpbErrorKind kind() const { return kind_; }
    std::uint64_t slot() const { return slot_; }
    std::uint64_t capacity() const { return capacity_; }

    std::string message() const {
        const std::string table = Av1 ? "AV1 DPB" : "DPB";
        switch (kind_) {
            case DpbErrorKind::OutstandingZeroCopyHandle:
                return table + " slot " + std::to_string(slot_) +
                       " still has an outstanding Zero-Copy handle";
            case DpbErrorKind::NoFreeSlot:
                return "no free " + table + " slot available (capacity " +
                       std::to_string(capacity_) + ")";
            case DpbErrorKind::SlotOutOfRange:
                return table + " slot index " + std::to_string(slot_) + " out of range (capacity " +
                       std::to_string(capacity_) + ")";
        }
        return table;
    }

    friend bool operator==(const SlotTableError&, const SlotTableError&) = default;

private:
    SlotTableError(DpbErrorKind kind, std::uint64_t slot, std::uint64_t capacity)
        : kind_(kind), slot_(slot), capacity_(capacity) {}

    DpbErrorKind kind_ = DpbErrorKind::NoFreeSlot;
    std::uint64_t slot_ = 0;
    std::uint64_t capacity_ = 0;
};

using DpbError = SlotTableError<false>;
using Av1DpbError = SlotTableError<true>;

}  // namespace tavrinel::decoder::vulkan
