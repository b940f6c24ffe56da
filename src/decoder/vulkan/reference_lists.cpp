#include "decoder/vulkan/reference_lists.hpp"

#include <algorithm>
#include <utility>

namespace tavrinel::decoder::vulkan {

namespace {

// abs_diff_pic_num_minus1 + 1, held below 2^31.
constexpr std::int64_t kMaxAbsDiffPicNum = 2147483647;

// picNumLXNoWrap from the prediction (clause 8.2.4.3.1), in 64 bits.
std::int64_t pic_num_no_wrap(std::int64_t pred, std::uint32_t idc, std::int64_t abs_diff,
                             std::int64_t max_pic_num) {
    if (idc == 0) {
        const std::int64_t value = pred - abs_diff;
        return value < 0 ? value + max_pic_num : value;
    }
    const std::int64_t value = pred + abs_diff;
    return value < max_pic_num ? value : value - max_pic_num;
}

// The first slot holding exactly a reference whose order key is pic_num.
std::optional<std::uint32_t> find_reference(const Dpb& dpb, std::int64_t pic_num) {
    const auto slots = dpb.slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].state == kSlotReference && slots[i].order_key == pic_num) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint32_t> build_h264_p_ref_list(const Dpb& dpb) {
    std::vector<std::pair<std::uint32_t, std::int32_t>> references;
    const auto slots = dpb.slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].reference()) references.emplace_back(static_cast<std::uint32_t>(i), slots[i].order_key);
    }
    std::stable_sort(references.begin(), references.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::uint32_t> list;
    list.reserve(references.size());
    for (const auto& reference : references) list.push_back(reference.first);
    return list;
}

std::vector<std::uint32_t> apply_ref_pic_list_modification(
    std::vector<std::uint32_t> list, const Dpb& dpb,
    std::span<const codec::h264::RefPicListModification> entries, std::int32_t curr_pic_num,
    std::int32_t max_pic_num) {
    if (dpb.capacity() == 0) return list;
    // 64 bits: the sums of a 32-bit prediction and a difference below 2^31 cannot overflow.
    std::int64_t pred = curr_pic_num;
    std::size_t ref_idx = 0;
    for (const auto& entry : entries) {
        const std::uint32_t idc = entry.modification_of_pic_nums_idc;
        if (idc != 0 && idc != 1) continue;
        const std::int64_t abs_diff =
            std::min<std::int64_t>(std::int64_t{entry.abs_diff_pic_num_minus1} + 1, kMaxAbsDiffPicNum);
        const std::int64_t no_wrap = pic_num_no_wrap(pred, idc, abs_diff, max_pic_num);
        pred = no_wrap;
        const std::int64_t pic_num = no_wrap > curr_pic_num ? no_wrap - max_pic_num : no_wrap;
        const auto target = find_reference(dpb, pic_num);
        if (!target) continue;
        std::erase(list, *target);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(ref_idx, list.size())), *target);
        ++ref_idx;
    }
    return list;
}

HevcRpsPocs derive_hevc_rps_pocs(const codec::hevc::HevcStRefPicSet& rps, std::int32_t current_poc) {
    HevcRpsPocs pocs;
    for (const auto& entry : rps.negative.entries()) {
        if (entry.used_by_curr_pic) pocs.before.push_back(std::int64_t{current_poc} + entry.delta_poc);
    }
    for (const auto& entry : rps.positive.entries()) {
        if (entry.used_by_curr_pic) pocs.after.push_back(std::int64_t{current_poc} + entry.delta_poc);
    }
    return pocs;
}

}  // namespace tavrinel::decoder::vulkan
