#pragma once
// The call log and scripted failures of a fake component: every call is recorded by name
// ("Interface::Method"), and a name given to fail() answers its HRESULT from then on.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/com.hpp"

namespace tavrinel::fakes {

class CallLog {
public:
    // Logs the call and answers its scripted failure, if any.
    std::optional<HRESULT> enter(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        const auto it = failures_.find(call);
        if (it == failures_.end()) return std::nullopt;
        return it->second;
    }
    void fail(const std::string& call, HRESULT hr) {
        std::lock_guard lock(mutex_);
        failures_[call] = hr;
    }
    void clear_failure(const std::string& call) {
        std::lock_guard lock(mutex_);
        failures_.erase(call);
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, HRESULT> failures_;
    std::vector<std::string> calls_;
};

}  // namespace tavrinel::fakes
