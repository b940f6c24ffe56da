#include "container/mpegts/pes_gatherer.hpp"

#include <algorithm>

#include "core/byte_reader.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::mpegts {

namespace {

// Room reserved ahead for a PES packet, from its PES_packet_length or the PID's previous one, at
// most: enough for the access units of real streams, and little enough that the room reserved
// for PIDs that may never need it does not crowd out the others.
constexpr std::size_t kMaxRoomAhead = std::size_t{1} << 20;

// The room a PES packet will take by its PES_packet_length, 0 when that is not given.
std::size_t declared_size(std::span<const std::uint8_t> start) {
    if (start.size() < 6 || start[0] != 0 || start[1] != 0 || start[2] != 1) return 0;
    const std::size_t length = load_be16(start, 4);
    return length == 0 ? 0 : 6 + length;
}

}  // namespace

PesGatherer::Gathering* PesGatherer::find(std::uint16_t pid) {
    if (cached_ != nullptr && cached_pid_ == pid) return cached_;
    const auto found = gatherings_.find(pid);
    if (found == gatherings_.end()) return nullptr;
    cached_pid_ = pid;
    cached_ = &found->second;
    return cached_;
}

Result<std::optional<TsPesPacket>, TsError> PesGatherer::start(
    std::uint16_t pid, bool random_access, std::span<const std::uint8_t> payload) {
    Gathering* gathering = find(pid);
    if (gathering == nullptr) {
        gathering = &gatherings_.emplace(pid, Gathering{}).first->second;
        cached_pid_ = pid;
        cached_ = gathering;
    }
    std::optional<Result<TsPesPacket, TsError>> completed;
    if (!gathering->bytes.empty()) {
        gathering->last_size = gathering->bytes.size();
        reserved_ -= gathering->bytes.capacity();
        completed.emplace(parse_pes(pid, std::move(gathering->bytes), gathering->random_access));
        // Whatever parse_pes left behind is dropped.
        std::vector<std::uint8_t>().swap(gathering->bytes);
    } else {
        release(*gathering);
    }
    gathering->random_access = random_access;
    gathering->dropped = false;
    const std::size_t expected = declared_size(payload);
    (void)reserve(*gathering,
                  std::min(expected != 0 ? expected : gathering->last_size, kMaxRoomAhead));
    const Status<TsError> started = append(*gathering, payload);

    if (completed && !completed->ok()) return Err(completed->error());
    if (!started.ok()) return Err(started.error());
    if (completed) return std::optional<TsPesPacket>(std::move(*completed).value());
    return std::optional<TsPesPacket>{};
}

Status<TsError> PesGatherer::add(std::uint16_t pid, std::span<const std::uint8_t> payload) {
    Gathering* gathering = find(pid);
    if (gathering == nullptr || gathering->dropped) return {};
    return append(*gathering, payload);
}

Status<TsError> PesGatherer::append(Gathering& gathering, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t>& bytes = gathering.bytes;
    const std::size_t size = bytes.size() + payload.size();
    if (size > kMaxPesBytes) return Err(drop(gathering, kMaxPesBytes));
    if (size > bytes.capacity() &&
        !reserve(gathering, std::min(std::max(size, 2 * bytes.capacity()), kMaxPesBytes)) &&
        !reserve(gathering, size)) {
        return Err(drop(gathering, kMaxGatheredBytes));
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return {};
}

// Grows the gathering's room to `room` bytes when every gathering's room stays within bounds.
bool PesGatherer::reserve(Gathering& gathering, std::size_t room) {
    const std::size_t had = gathering.bytes.capacity();
    if (room <= had) return true;
    if (reserved_ - had + room > kMaxGatheredBytes) return false;
    gathering.bytes.reserve(room);
    reserved_ = reserved_ - had + gathering.bytes.capacity();
    return true;
}

void PesGatherer::release(Gathering& gathering) {
    reserved_ -= gathering.bytes.capacity();
    std::vector<std::uint8_t>().swap(gathering.bytes);
}

TsError PesGatherer::drop(Gathering& gathering, std::size_t limit) {
    release(gathering);
    gathering.dropped = true;
    return TsError::pes_too_large(limit);
}

std::vector<TsPesPacket> PesGatherer::finish() {
    std::vector<TsPesPacket> packets;
    for (auto& [pid, gathering] : gatherings_) {
        if (gathering.bytes.empty()) continue;
        auto packet = parse_pes(pid, std::move(gathering.bytes), gathering.random_access);
        if (packet.ok()) packets.push_back(std::move(packet).value());
    }
    gatherings_.clear();
    reserved_ = 0;
    cached_ = nullptr;
    return packets;
}

}  // namespace tavrinel::container::mpegts
