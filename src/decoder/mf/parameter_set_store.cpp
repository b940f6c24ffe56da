#include "decoder/mf/parameter_set_store.hpp"

#include <optional>
#include <vector>

#include "codec/annex_b.hpp"

namespace tavrinel::decoder::mf {

void ParameterSetStore::keep(std::span<const std::uint8_t> annex_b) {
    if (codec_ != Codec::H264 && codec_ != Codec::Hevc) return;
    codec::AnnexBNalIter units(annex_b);
    while (auto unit = units.next()) {
        const std::optional<codec::ParameterSetKey> key =
            codec_ == Codec::H264 ? codec::avc_parameter_set_key(*unit) : codec::hevc_parameter_set_key(*unit);
        if (key) sets_.insert_or_assign(*key, Bytes::copy_of(*unit));
    }
}

Bytes ParameterSetStore::annex_b() const {
    std::vector<std::uint8_t> out;
    for (const auto& [key, unit] : sets_) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.span().begin(), unit.span().end());
    }
    return Bytes::adopt(std::move(out));
}

}  // namespace tavrinel::decoder::mf
