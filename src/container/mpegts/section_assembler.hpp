#pragma once
// Gathers the PSI sections carried on one PID. A section may span transport packets and several
// may share one; a packet with payload_unit_start_indicator begins with a pointer_field that
// counts the bytes ending the section in progress. What it holds is bounded by the largest
// section (3 + 4,095 bytes) and one packet's payload.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container/mpegts/ts_error.hpp"
#include "core/result.hpp"

namespace tavrinel::container::mpegts {

class SectionAssembler {
public:
    // Feeds one packet's payload and hands every section it completes to take(section), which
    // answers a Status<TsError>. Answers the first failure: a malformed pointer_field, or what
    // take answered; the packet's other sections are handed on all the same.
    template <class Take>
    Status<TsError> feed(bool unit_start, std::span<const std::uint8_t> payload, Take&& take) {
        Status<TsError> first;
        const auto keep = [&](Status<TsError> status) {
            if (first.ok() && !status.ok()) first = status;
        };
        if (unit_start) {
            const std::size_t pointer = payload.empty() ? 0 : payload[0];
            if (payload.empty() || pointer >= payload.size()) {
                reset();
                return Err(TsError::bad_section());
            }
            if (assembling_) {
                append(payload.subspan(1, pointer));
                drain(take, keep);
            }
            partial_.assign(payload.begin() + 1 + static_cast<std::ptrdiff_t>(pointer),
                            payload.end());
            assembling_ = true;
        } else {
            if (!assembling_) return first;
            append(payload);
        }
        drain(take, keep);
        return first;
    }

    // Drops the section in progress.
    void reset();

private:
    void append(std::span<const std::uint8_t> bytes);
    // The length of the whole section at the front, or 0 while fewer than 3 bytes are held.
    std::size_t front_section_size() const;
    void pop_front(std::size_t count);

    template <class Take, class Keep>
    void drain(Take& take, const Keep& keep) {
        while (assembling_) {
            if (!partial_.empty() && partial_[0] == 0xFF) {  // stuffing fills the rest
                reset();
                return;
            }
            const std::size_t size = front_section_size();
            if (size == 0 || partial_.size() < size) return;
            keep(take(std::span<const std::uint8_t>(partial_).first(size)));
            pop_front(size);
        }
    }

    std::vector<std::uint8_t> partial_;
    bool assembling_ = false;
};

}  // namespace tavrinel::container::mpegts
