#pragma once
// The replay ring's error. A refused packet, stream or creation leaves the ring as it was.

#include <cstdint>
#include <string>

namespace tavrinel::container::replay {

class ReplayError {
public:
    enum class Kind : std::uint8_t {
        NotAdded = 0,
        AlreadyAdded = 1,
        DegenerateTimebase = 2,
        DtsOutOfOrder = 3,
    };

    ReplayError() = default;
    static ReplayError not_added(std::uint32_t stream_id) {
        return ReplayError(Kind::NotAdded, stream_id);
    }
    static ReplayError already_added(std::uint32_t stream_id) {
        return ReplayError(Kind::AlreadyAdded, stream_id);
    }
    static ReplayError degenerate_timebase(std::uint32_t stream_id, std::uint64_t num,
                                           std::uint32_t den) {
        ReplayError error(Kind::DegenerateTimebase, stream_id);
        error.num_ = num;
        error.den_ = den;
        return error;
    }
    // dts: the refused decode time; newest: the newest decode time the stream holds.
    static ReplayError dts_out_of_order(std::uint32_t stream_id, std::int64_t dts,
                                        std::int64_t newest) {
        ReplayError error(Kind::DtsOutOfOrder, stream_id);
        error.dts_ = dts;
        error.newest_ = newest;
        return error;
    }

    Kind kind() const { return kind_; }
    std::uint32_t stream_id() const { return stream_id_; }
    // DegenerateTimebase: the refused time base.
    std::uint64_t num() const { return num_; }
    std::uint32_t den() const { return den_; }
    // DtsOutOfOrder: the refused decode time and the newest one held.
    std::int64_t dts() const { return dts_; }
    std::int64_t newest() const { return newest_; }
    std::string message() const;

    friend bool operator==(const ReplayError&, const ReplayError&) = default;

private:
    ReplayError(Kind kind, std::uint32_t stream_id) : kind_(kind), stream_id_(stream_id) {}

    Kind kind_ = Kind::NotAdded;
    std::uint32_t stream_id_ = 0;
    std::uint64_t num_ = 0;
    std::uint32_t den_ = 0;
    std::int64_t dts_ = 0;
    std::int64_t newest_ = 0;
};

}  // namespace tavrinel::container::replay
