#pragma once
// The oneVPL runtime loader's error: which candidates were tried, the first missing entry point,
// or the call that failed with its mfxStatus; with the candidates tried on the way to it.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrinel::encoder::quicksync {

class OneVplError {
public:
    enum class Kind : std::uint8_t { NotFound, MissingEntry, CallFailed };

    OneVplError() = default;
    // `system_code`: the last candidate's load error (GetLastError on Windows), 0 when none.
    static OneVplError not_found(std::string tried, std::uint32_t system_code = 0) {
        OneVplError e(Kind::NotFound, {}, 0);
        e.tried_ = std::move(tried);
        e.system_code_ = system_code;
        return e;
    }
    // `name`: the entry point's fixed name (static storage).
    static OneVplError missing_entry(const char* name) { return OneVplError(Kind::MissingEntry, name, 0); }
    static OneVplError call_failed(const char* name, std::int32_t status) { return OneVplError(Kind::CallFailed, name, status); }
    // The same error, with the candidates tried, joined by ", ".
    OneVplError with_tried(std::string tried) const {
        OneVplError e = *this;
        e.tried_ = std::move(tried);
        return e;
    }

    Kind kind() const { return kind_; }
    // MissingEntry, CallFailed: the entry point's name; empty for NotFound.
    std::string_view call() const { return call_; }
    // The candidates tried, joined by ", " (empty when none was recorded).
    const std::string& tried() const { return tried_; }
    std::int32_t status() const { return status_; }
    std::uint32_t system_code() const { return system_code_; }
    std::string message() const;

    // What went wrong, not how it was found: the candidates count only for NotFound, where they
    // are the whole story.
    friend bool operator==(const OneVplError& a, const OneVplError& b) {
        return a.kind_ == b.kind_ && a.call_ == b.call_ && a.status_ == b.status_ &&
               (a.kind_ != Kind::NotFound || a.tried_ == b.tried_);
    }

private:
    OneVplError(Kind kind, std::string_view call, std::int32_t status) : kind_(kind), call_(call), status_(status) {}
    Kind kind_ = Kind::NotFound;
    std::string_view call_;
    std::int32_t status_ = 0;
    std::uint32_t system_code_ = 0;
    std::string tried_;
};

}  // namespace tavrinel::encoder::quicksync
