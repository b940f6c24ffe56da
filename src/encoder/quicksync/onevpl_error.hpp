#pragma once
// The oneVPL runtime loader's error: which candidates were tried, the first missing entry point,
// or the call that failed with its mfxStatus.

#include <cstdint>
#include <string>

namespace tavrinel::encoder::quicksync {

class OneVplError {
public:
    enum class Kind : std::uint8_t { NotFound, MissingEntry, CallFailed };

    OneVplError() = default;
    static OneVplError not_found(std::string tried) { return OneVplError(Kind::NotFound, std::move(tried), 0); }
    static OneVplError missing_entry(std::string name) { return OneVplError(Kind::MissingEntry, std::move(name), 0); }
    static OneVplError call_failed(std::string name, std::int32_t status) {
        return OneVplError(Kind::CallFailed, std::move(name), status);
    }

    Kind kind() const { return kind_; }
    // NotFound: the candidates tried, joined by ", "; otherwise the entry point's name.
    const std::string& detail() const { return detail_; }
    std::int32_t status() const { return status_; }
    std::string message() const;

    friend bool operator==(const OneVplError&, const OneVplError&) = default;

private:
    OneVplError(Kind kind, std::string detail, std::int32_t status)
        : kind_(kind), detail_(std::move(detail)), status_(status) {}
    Kind kind_ = Kind::NotFound;
    std::string detail_;
    std::int32_t status_ = 0;
};

}  // namespace tavrinel::encoder::quicksync
