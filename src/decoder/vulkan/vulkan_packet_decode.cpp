// The per-packet walks of the Vulkan decoder: H.264 and HEVC NAL units, AV1 OBUs.

#include <algorithm>
#include <array>

#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/av1_sequence_header.hpp"
#include "codec/av1/obu.hpp"
#include "codec/h264/bit_reader.hpp"
#include "codec/h264/vulkan_h264_slice_header.hpp"
#include "codec/hevc/hevc_slice_header.hpp"
#include "decoder/vulkan/av1_std_picture_info.hpp"
#include "decoder/vulkan/decode_recording.hpp"
#include "decoder/vulkan/reference_lists.hpp"
#include "decoder/vulkan/vulkan_decoder.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

using codec::h264::NalKind;
using codec::hevc::HevcNalKind;

// Each picture's bitstream goes to the decode behind a three-byte start code.
constexpr std::array<std::uint8_t, 3> kStartCode{0, 0, 1};

DecodeError invalid() { return DecodeError::invalid_input(); }

// H.264 clause 8.2.1.1: PicOrderCntMsb of picture order count type 0.
std::int32_t pic_order_cnt_msb(std::int32_t prev_msb, std::int32_t prev_lsb, std::int32_t lsb, std::int32_t max_lsb) {
    if (lsb < prev_lsb && prev_lsb - lsb >= max_lsb / 2) return prev_msb + max_lsb;
    if (lsb > prev_lsb && lsb - prev_lsb > max_lsb / 2) return prev_msb - max_lsb;
    return prev_msb;
}

// Whether the next slice of the packet after unit `at` continues the same picture: its first bit
// (H.264 first_mb_in_slice = 0 is coded as a single 1 bit; HEVC first_slice_segment_in_pic_flag) is
// clear. The bit lies in the first byte after the header, which can never be an emulation
// prevention byte. The decoder takes pictures of one slice: one of several is refused whole, since
// a decode of its first slice alone would hand out a partial picture and keep it as a reference.
bool more_slices_follow(std::span<const std::span<const std::uint8_t>> units, std::size_t at, bool hevc) {
    const std::size_t header = hevc ? 2 : 1;
    for (std::size_t i = at + 1; i < units.size(); ++i) {
        const std::span<const std::uint8_t> unit = units[i];
        if (unit.size() <= header) continue;
        bool slice = false;
        if (hevc) {
            const HevcNalKind kind = codec::hevc::hevc_nal_kind((unit[0] >> 1) & 0x3F);
            slice = kind == HevcNalKind::Slice || kind == HevcNalKind::Idr || kind == HevcNalKind::Cra;
        } else {
            const NalKind kind = codec::h264::nal_kind(unit[0] & 0x1F);
            slice = kind == NalKind::NonIdrSlice || kind == NalKind::IdrSlice;
        }
        if (slice) return (unit[header] & 0x80) == 0;
    }
    return false;
}

}  // namespace

Status<DecodeError> VulkanDecoder::decode_h264(std::span<const std::uint8_t> payload) {
    const auto units = codec::h264::split_annex_b(payload);
    if (!units) return Err(invalid());
    for (std::size_t i = 0; i < units->size(); ++i) {
        const std::span<const std::uint8_t> unit = units.value()[i];
        const auto nal = codec::h264::parse_nal_unit(unit);
        if (!nal) return Err(invalid());
        Status<DecodeError> done;
        switch (nal->kind) {
            case NalKind::Sps:
            case NalKind::Pps: done = h264_parameter_set(nal.value()); break;
            case NalKind::NonIdrSlice:
            case NalKind::IdrSlice:
                if (more_slices_follow(units.value(), i, false)) return Err(invalid());
                done = h264_picture(unit, nal.value());
                break;
            default: break;
        }
        if (!done) return done;
    }
    return {};
}

Status<DecodeError> VulkanDecoder::h264_parameter_set(const codec::h264::NalUnit& unit) {
    if (unit.kind == NalKind::Sps) {
        auto sps = codec::h264::VulkanH264Sps::parse(unit.payload.span());
        if (!sps) return Err(invalid());
        if (session_) return follow_h264_sps(sps.value());
        if (!pending_h264_pps_) {
            pending_h264_sps_ = std::move(sps.value());
            return {};
        }
        // A pair that does not belong together is refused; the set that waited keeps waiting.
        if (auto agree = parameter_sets_agree(sps.value(), *pending_h264_pps_); !agree) return agree;
        const codec::h264::VulkanH264Pps pps = *std::exchange(pending_h264_pps_, std::nullopt);
        return make_h264_session(sps.value(), pps);
    }
    auto pps = codec::h264::VulkanH264Pps::parse(unit.payload.span());
    if (!pps) return Err(invalid());
    if (session_) return follow_h264_pps(pps.value());
    if (!pending_h264_sps_) {
        pending_h264_pps_ = std::move(pps.value());
        return {};
    }
    if (auto agree = parameter_sets_agree(*pending_h264_sps_, pps.value()); !agree) return agree;
    const codec::h264::VulkanH264Sps sps = *std::exchange(pending_h264_sps_, std::nullopt);
    return make_h264_session(sps, pps.value());
}

// A parameter set of another id than the session's is not used (the session holds one of each);
// one that changes under the session's id is followed. A changed SPS begins a new coded video
// sequence, whose IDR picture empties the DPB: a new session, at its size and profile. A changed
// PPS may come between the pictures of a sequence: new session parameters, the same DPB.
Status<DecodeError> VulkanDecoder::follow_h264_sps(const codec::h264::VulkanH264Sps& sps) {
    const auto& state = std::get<H264SessionState>(session_->state());
    if (sps.seq_parameter_set_id != state.sps.seq_parameter_set_id || sps == state.sps) return {};
    const codec::h264::VulkanH264Pps pps = state.pps;
    return make_h264_session(sps, pps);
}

Status<DecodeError> VulkanDecoder::follow_h264_pps(const codec::h264::VulkanH264Pps& pps) {
    auto& state = std::get<H264SessionState>(session_->state());
    if (pps.pic_parameter_set_id != state.pps.pic_parameter_set_id || pps == state.pps) return {};
    if (auto agree = parameter_sets_agree(state.sps, pps); !agree) return agree;
    // A PPS with tools beyond the session's profile needs a session of the higher profile.
    if (h264_decode_profile(state.sps, pps).h264_profile() > state.profile) return make_h264_session(state.sps, pps);
    auto made = create_h264_parameters(*device_, session_->resources().video_session, state.sps, pps);
    if (!made) return Err(from_vulkan(made.error()));
    session_->replace_parameters(made.value());
    state.pps = pps;
    return {};
}

Status<DecodeError> VulkanDecoder::h264_picture(std::span<const std::uint8_t> unit, const codec::h264::NalUnit& nal) {
    if (!session_) return Err(invalid());
    auto& state = std::get<H264SessionState>(session_->state());
    codec::h264::BitReader reader(nal.payload.span());
    const auto header = codec::h264::VulkanH264SliceHeader::parse(reader, state.sps, state.pps, nal.kind, nal.nal_ref_idc);
    if (!header) return Err(invalid());
    const codec::h264::VulkanH264SliceHeader& slice = header.value();
    // The session holds one PPS: a slice of another cannot be decoded with it.
    if (slice.pic_parameter_set_id != state.pps.pic_parameter_set_id) {
        return Err(from_vulkan(VulkanDecodeError::no_active_parameter_sets(slice.pic_parameter_set_id)));
    }
    const bool idr = nal.kind == NalKind::IdrSlice;
    const bool reference = nal.nal_ref_idc != 0;
    const auto max_frame_num = static_cast<std::int32_t>(state.sps.max_frame_num);
    if (idr) {
        if (auto flushed = state.dpb.flush(); !flushed) return Err(from_vulkan(flushed.error()));
        state.prev_pic_order_cnt_msb = 0;
        state.prev_pic_order_cnt_lsb = 0;
    }
    state.dpb.wrap_frame_numbers(slice.frame_num, max_frame_num);

    const std::int32_t max_lsb = std::int32_t{1} << state.sps.log2_max_pic_order_cnt_lsb;
    const auto lsb = static_cast<std::int32_t>(slice.pic_order_cnt_lsb);
    const std::int32_t msb =
        pic_order_cnt_msb(state.prev_pic_order_cnt_msb, state.prev_pic_order_cnt_lsb, lsb, max_lsb);
    const std::int32_t pic_order_cnt = msb + lsb;
    if (reference) {
        state.prev_pic_order_cnt_msb = msb;
        state.prev_pic_order_cnt_lsb = lsb;
    }

    std::vector<std::uint32_t> list;
    if (slice.slice_type == codec::h264::kSliceP) {
        list = apply_ref_pic_list_modification(build_h264_p_ref_list(state.dpb), state.dpb,
                                               slice.ref_pic_list_modification_l0,
                                               static_cast<std::int32_t>(slice.frame_num), max_frame_num);
    }
    const auto target = state.dpb.acquire_slot();
    if (!target) return Err(from_vulkan(target.error()));
    const std::uint32_t slot = target.value();

    H264DecodeRequest request;
    const std::size_t looked_at = std::min<std::size_t>(list.size(), std::max<std::uint32_t>(slice.num_ref_idx_l0_active, 1));
    for (std::size_t i = 0; i < looked_at; ++i) {
        const std::uint32_t index = list[i];
        // A slot freed for the new picture no longer holds its reference; the session binds at
        // most its active references.
        if (index >= state.dpb.capacity() || !state.dpb.slot(index).occupied() || index == slot) continue;
        if (request.references.size() >= session_->shape().active_references) break;
        const DpbSlot& held = state.dpb.slot(index);
        request.references.push_back(
            {index, static_cast<std::uint16_t>(held.picture_id), held.picture_order_count});
    }

    auto size = upload_unit(kStartCode, unit);
    if (!size) return Err(size.error());

    StdVideoDecodeH264PictureInfo& picture = request.picture;
    picture.flags.is_reference = reference;
    picture.flags.IdrPicFlag = idr;
    picture.flags.is_intra = slice.slice_type == codec::h264::kSliceI;
    picture.seq_parameter_set_id = static_cast<std::uint8_t>(state.sps.seq_parameter_set_id);
    picture.pic_parameter_set_id = static_cast<std::uint8_t>(state.pps.pic_parameter_set_id);
    picture.frame_num = static_cast<std::uint16_t>(slice.frame_num);
    picture.idr_pic_id = 0;
    picture.PicOrderCnt[0] = pic_order_cnt;
    picture.PicOrderCnt[1] = pic_order_cnt;
    request.bitstream_size = size.value();
    request.setup_slot = slot;
    if (auto decoded = record_and_submit_h264_decode(*session_, request); !decoded) return Err(from_vulkan(decoded.error()));

    if (reference) {
        const auto frame_num = static_cast<std::int32_t>(slice.frame_num);
        DpbSlot stored;
        stored.picture_id = frame_num;
        stored.order_key = frame_num;
        stored.picture_order_count = pic_order_cnt;
        stored.state = kSlotReference;
        if (auto kept = state.dpb.store_picture(slot, stored); !kept) return Err(from_vulkan(kept.error()));
    }
    return output(slot);
}

Status<DecodeError> VulkanDecoder::decode_hevc(std::span<const std::uint8_t> payload) {
    const auto units = codec::h264::split_annex_b(payload);
    if (!units) return Err(invalid());
    for (std::size_t i = 0; i < units->size(); ++i) {
        const std::span<const std::uint8_t> unit = units.value()[i];
        const auto nal = codec::hevc::parse_hevc_nal_header(unit);
        if (!nal) return Err(invalid());
        Status<DecodeError> done;
        switch (nal->kind) {
            case HevcNalKind::Sps:
            case HevcNalKind::Pps: done = hevc_parameter_set(nal.value()); break;
            case HevcNalKind::Slice:
            case HevcNalKind::Idr:
            case HevcNalKind::Cra:
                if (more_slices_follow(units.value(), i, true)) return Err(invalid());
                done = hevc_picture(unit, nal.value());
                break;
            default: break;  // no VPS is kept: the session makes its own
        }
        if (!done) return done;
    }
    return {};
}

Status<DecodeError> VulkanDecoder::hevc_parameter_set(const codec::hevc::HevcNalUnit& unit) {
    if (unit.kind == HevcNalKind::Sps) {
        auto sps = codec::hevc::HevcSps::parse(unit.rbsp.span());
        if (!sps) return Err(invalid());
        if (session_) return follow_hevc_parameter_sets(&sps.value(), nullptr);
        if (!pending_hevc_pps_) {
            pending_hevc_sps_ = std::move(sps.value());
            return {};
        }
        if (auto agree = parameter_sets_agree(sps.value(), *pending_hevc_pps_); !agree) return agree;
        const codec::hevc::HevcPps pps = *std::exchange(pending_hevc_pps_, std::nullopt);
        return make_hevc_session(sps.value(), pps);
    }
    auto pps = codec::hevc::HevcPps::parse(unit.rbsp.span());
    if (!pps) return Err(invalid());
    if (session_) return follow_hevc_parameter_sets(nullptr, &pps.value());
    if (!pending_hevc_sps_) {
        pending_hevc_pps_ = std::move(pps.value());
        return {};
    }
    if (auto agree = parameter_sets_agree(*pending_hevc_sps_, pps.value()); !agree) return agree;
    const codec::hevc::HevcSps sps = *std::exchange(pending_hevc_sps_, std::nullopt);
    return make_hevc_session(sps, pps.value());
}

// An SPS or PPS that changes under the session's id is followed with a new session: every
// picture decoded is an IDR picture, which empties the DPB.
Status<DecodeError> VulkanDecoder::follow_hevc_parameter_sets(const codec::hevc::HevcSps* sps,
                                                              const codec::hevc::HevcPps* pps) {
    const auto& state = std::get<HevcSessionState>(session_->state());
    const bool changed_sps = sps != nullptr && sps->sps_seq_parameter_set_id == state.sps.sps_seq_parameter_set_id &&
                             !(*sps == state.sps);
    const bool changed_pps = pps != nullptr && pps->pps_pic_parameter_set_id == state.pps.pps_pic_parameter_set_id &&
                             !(*pps == state.pps);
    if (!changed_sps && !changed_pps) return {};
    const codec::hevc::HevcSps next_sps = changed_sps ? *sps : state.sps;
    const codec::hevc::HevcPps next_pps = changed_pps ? *pps : state.pps;
    return make_hevc_session(next_sps, next_pps);
}

Status<DecodeError> VulkanDecoder::hevc_picture(std::span<const std::uint8_t> unit,
                                                const codec::hevc::HevcNalUnit& nal) {
    if (!session_) return Err(invalid());
    auto& state = std::get<HevcSessionState>(session_->state());
    codec::h264::BitReader reader(nal.rbsp.span());
    const auto header = codec::hevc::HevcSliceHeader::parse(reader, state.sps, state.pps, nal.kind);
    if (!header) return Err(invalid());
    if (header->slice_pic_parameter_set_id != state.pps.pps_pic_parameter_set_id) {
        return Err(from_vulkan(VulkanDecodeError::no_active_parameter_sets(header->slice_pic_parameter_set_id)));
    }
    if (nal.kind != HevcNalKind::Idr) return Err(DecodeError::unsupported());
    if (auto flushed = state.dpb.flush(); !flushed) return Err(from_vulkan(flushed.error()));
    const auto target = state.dpb.acquire_slot();
    if (!target) return Err(from_vulkan(target.error()));
    const std::uint32_t slot = target.value();
    auto size = upload_unit(kStartCode, unit);
    if (!size) return Err(size.error());

    HevcDecodeRequest request;
    StdVideoDecodeH265PictureInfo& picture = request.picture;
    picture.flags.IrapPicFlag = 1;
    picture.flags.IdrPicFlag = 1;
    picture.flags.IsReference = 1;
    picture.sps_video_parameter_set_id = state.vps_id;
    picture.pps_seq_parameter_set_id = static_cast<std::uint8_t>(state.pps.pps_seq_parameter_set_id);
    picture.pps_pic_parameter_set_id = static_cast<std::uint8_t>(state.pps.pps_pic_parameter_set_id);
    picture.NumDeltaPocsOfRefRpsIdx = 0;
    picture.PicOrderCntVal = 0;
    picture.NumBitsForSTRefPicSetInSlice = 0;
    std::fill(std::begin(picture.RefPicSetStCurrBefore), std::end(picture.RefPicSetStCurrBefore), 0xFF);
    std::fill(std::begin(picture.RefPicSetStCurrAfter), std::end(picture.RefPicSetStCurrAfter), 0xFF);
    std::fill(std::begin(picture.RefPicSetLtCurr), std::end(picture.RefPicSetLtCurr), 0xFF);
    request.bitstream_size = size.value();
    request.setup_slot = slot;
    if (auto decoded = record_and_submit_hevc_decode(*session_, request); !decoded) return Err(from_vulkan(decoded.error()));

    DpbSlot stored;
    stored.state = kSlotReference;
    if (auto kept = state.dpb.store_picture(slot, stored); !kept) return Err(from_vulkan(kept.error()));
    return output(slot);
}

Status<DecodeError> VulkanDecoder::decode_av1(std::span<const std::uint8_t> payload) {
    const auto obus = codec::av1::parse_obu_header(payload);
    if (!obus) return Err(invalid());
    for (const codec::av1::Obu& obu : obus.value()) {
        switch (obu.kind) {
            case codec::av1::ObuKind::SequenceHeader: {
                auto header = codec::av1::Av1SequenceHeader::parse(obu.payload);
                if (!header) return Err(invalid());
                // A changed sequence header starts a new sequence (at a key frame): a new session.
                if (session_ && std::get<Av1SessionState>(session_->state()).sequence_header == header.value()) break;
                auto made = create_av1_session(device_, header.value());
                if (!made) return Err(from_vulkan(made.error()));
                replace_session(std::move(made.value()));
                break;
            }
            case codec::av1::ObuKind::TemporalDelimiter:
            case codec::av1::ObuKind::Metadata:
            case codec::av1::ObuKind::Padding: break;
            case codec::av1::ObuKind::Frame:
                if (auto done = av1_picture(obu.payload); !done) return done;
                break;
            default: return Err(DecodeError::unsupported());
        }
    }
    return {};
}

Status<DecodeError> VulkanDecoder::av1_picture(std::span<const std::uint8_t> payload) {
    if (!session_) return Err(invalid());
    auto& state = std::get<Av1SessionState>(session_->state());
    const auto read = codec::av1::read_av1_frame_header(payload, state.sequence_header);
    if (!read) return Err(invalid());
    const codec::av1::Av1FrameHeader& header = read->header;
    // The session's size is the sequence's.
    if (header.FrameWidth != session_->shape().coded_width || header.FrameHeight != session_->shape().coded_height) {
        return Err(invalid());
    }
    const auto target = state.dpb.refresh_for_key_frame();
    if (!target) return Err(from_vulkan(target.error()));
    const std::uint32_t slot = target.value();
    auto size = upload_unit({}, payload);
    if (!size) return Err(size.error());

    Av1StdPictureInfo records = fill_std_picture_info(header);
    records.point_tile_arrays();
    Av1DecodeRequest request;
    request.header = &header;
    request.records = &records;
    request.bitstream_size = size.value();
    request.setup_slot = slot;
    request.tile_offset = read->header_bytes;
    request.tile_size = static_cast<std::uint32_t>(payload.size() - read->header_bytes);
    if (auto decoded = record_and_submit_av1_decode(*session_, request); !decoded) return Err(from_vulkan(decoded.error()));
    return output(slot);
}

}  // namespace tavrinel::decoder::vulkan
