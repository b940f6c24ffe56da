#pragma once
// What a stand-in runtime library keeps for its test: the entry points called, the structures
// they were given, and the scripted failures, with the copies its C exports hand out.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavrinel::fakes {

template <class Status>
struct StandInRecord {
    std::vector<std::string> log;
    std::map<std::string, std::vector<std::vector<std::uint8_t>>> recorded;
    std::map<std::string, std::pair<Status, std::uint32_t>> failures;  // status, calls left (0: all)

    void clear() {
        log.clear();
        recorded.clear();
        failures.clear();
    }
    // Logs the call; the scripted status, or a zero one to go on.
    Status enter(const char* entry) {
        log.emplace_back(entry);
        const auto it = failures.find(entry);
        if (it == failures.end()) return Status{};
        const Status status = it->second.first;
        if (it->second.second != 0 && --it->second.second == 0) failures.erase(it);
        return status;
    }
    void record(const std::string& entry, const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        recorded[entry].emplace_back(bytes, bytes + size);
    }
    std::uint32_t copy_log(char* out, std::uint32_t capacity) const {
        std::string joined;
        for (const std::string& call : log) joined += (joined.empty() ? "" : "\n") + call;
        if (capacity > 0) {
            const std::size_t n = std::min<std::size_t>(joined.size(), capacity - 1);
            std::memcpy(out, joined.data(), n);
            out[n] = '\0';
        }
        return static_cast<std::uint32_t>(joined.size());
    }
    std::uint32_t copy_recorded(const char* entry, std::uint32_t index, void* out, std::uint32_t size) const {
        const auto it = recorded.find(entry);
        if (it == recorded.end() || index >= it->second.size()) return 0;
        const std::size_t n = std::min<std::size_t>(it->second[index].size(), size);
        std::memcpy(out, it->second[index].data(), n);
        return static_cast<std::uint32_t>(n);
    }
};

}  // namespace tavrinel::fakes
