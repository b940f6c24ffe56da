#pragma once
// A scripted Direct3D 12 engine behind a FakeGpu's Direct3D 12 device (D3d12Options::work):
// command queues, allocators and lists, fences and the events they set, buffers and NV12
// textures, and the video device with its encoder, encoder heap and video encode command list.
// Written from Microsoft's Direct3D 12 documentation ("Using resource barriers to synchronize
// resource states", "ID3D12Fence::SetEventOnCompletion", "ID3D12Fence::GetCompletedValue",
// "ID3D12Resource::Map", "ID3D12VideoEncodeCommandList2::EncodeFrame" and
// "ResolveEncoderOutputMetadata", "D3D12_VIDEO_ENCODER_OUTPUT_METADATA"):
// - recorded work runs on the GPU after ExecuteCommandLists; a queue's Signal completes its value
//   after the work before it. With FenceTiming::Late (the default, as on a real GPU, where nothing
//   is done when ExecuteCommandLists returns) it runs only while the CPU waits on an event that is
//   not set yet, and only until that event is set; OnTime: the GPU is done at once; Never:
//   it never runs, and a wait on an
//   unset event, which would never return on Windows, answers WAIT_FAILED and is counted;
// - SetEventOnCompletion sets the event at once when the fence already reached the value;
// - a removed device drops its pending work, completes every fence with UINT64_MAX (setting every
//   event) and answers DXGI_ERROR_DEVICE_REMOVED to later calls;
// - upload, read-back and custom-heap buffers map, default-heap resources do not; upload and
//   read-back buffers keep their heap's state, so a barrier naming one is a mismatch; parameters
//   are read when a command is recorded;
// - the encoder writes what the test's script gives for each frame at the frame's start offset and
//   the resolved metadata (the output metadata record, then one subregion record; for AV1 then the
//   tile layout and the post-encode values, D3D12_Video_Encoding_AV1.md "Resolved buffer layouts")
//   only when ResolveEncoderOutputMetadata runs; barriers must name each resource's current state.
// - the video device answers the encoder's capability queries from what the test sets, and holds
//   the encoder to its answers and to the rules of the D3D12 video encoding specification
//   (microsoft/DirectX-Specs, d3d/D3D12_Video_Encoding_H264_HEVC.md, _AV1.md, _ReadableReconpic.md);
//   each rule below names its source. A broken rule is counted as a violation and, like any invalid
//   argument recorded into a command list, makes the list's Close answer E_INVALIDARG
//   (ID3D12GraphicsCommandList::Close documentation); creation calls answer E_INVALIDARG at once.
// Calls go to the GPU's log ("ID3D12CommandQueue::Signal", ...); any can be made to fail.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/call_log.hpp"
#include "fakes/fake_gpu.hpp"
#include "fakes/registry_hooks.hpp"
#include "platform/d3d12_video.hpp"

namespace tavrinel::fakes {

enum class FenceTiming { OnTime, Late, Never };

// One frame as the scripted encoder was asked to encode it.
struct EncodedFrameRecord {
    std::uint32_t codec = 0;  // D3D12_VIDEO_ENCODER_CODEC: 0 H.264, 1 HEVC, 2 AV1
    std::uint32_t frame_type = 0;
    std::uint32_t poc = 0;             // H.264 and HEVC
    std::uint32_t idr_pic_id = 0;      // H.264
    std::uint32_t decoding_order = 0;  // H.264: FrameDecodingOrderNumber (frame_num)
    std::uint32_t picture_index = 0;   // AV1
    std::uint32_t primary_ref_frame = 0;  // AV1
    std::uint32_t av1_flags = 0;          // AV1 picture control flags
    std::uint32_t av1_tx_mode = 0;        // AV1 D3D12_VIDEO_ENCODER_AV1_TX_MODE
    // AV1: what the driver writes back after the encode unless the script settles otherwise: the
    // asked values, copied (D3D12_VIDEO_ENCODER_AV1_POST_ENCODE_VALUES).
    platform::d3d12_av1::PostEncodeValues av1_post_encode{};
    std::uint32_t sequence_flags = 0;
    std::uint32_t intra_refresh_mode = 0;
    std::uint32_t intra_refresh_index = 0;
    std::uint32_t rate_control_mode = 0;
    std::uint32_t rate_control_size = 0;
    std::uint32_t gop_size = 0;
    std::uint32_t picture_flags = 0;
    std::uint32_t codec_data_size = 0;
    std::uint32_t reference_frames = 0;  // textures given as references
    std::uint32_t reference_descriptors = 0;
    std::uint32_t reference_poc = 0;     // of the first descriptor
    std::uint64_t bitstream_offset = 0;
    std::uint32_t metadata_size_field = 0;
    std::uint32_t reference_frame_num = 0;  // H.264: of the first descriptor
    std::vector<std::uint8_t> input;  // the input texture's NV12 bytes when the frame ran
};

// What the scripted encoder does for one frame.
struct ScriptedFrameOutput {
    std::vector<std::uint8_t> bitstream;  // written at the frame's start offset
    std::uint64_t error_flags = 0;
    std::optional<std::uint64_t> written_bytes;  // what the metadata claims; default: the bitstream size
    std::uint64_t subregions = 1;
    // The first subregion's bSize and bStartOffset; default: the whole bitstream from 0.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> subregion;
    // AV1: changes the driver makes to the asked values before it writes them back, as a rate
    // controller settles the quantiser, loop filter and CDEF of each frame.
    std::function<void(platform::d3d12_av1::PostEncodeValues&)> av1_settle;
    std::uint64_t av1_tile_rows = 1, av1_tile_cols = 1;
};

// What the video device answers about encoding; the defaults are a device that takes what the
// encoder asks for.
struct VideoEncodeCaps {
    // D3D12_VIDEO_ENCODER_SUPPORT_FLAG_READABLE_RECONSTRUCTED_PICTURE_LAYOUT_AVAILABLE.
    bool readable_reconstructed_pictures = false;
    // D3D12_FEATURE_DATA_VIDEO_ENCODER_RESOURCE_REQUIREMENTS.
    std::uint32_t metadata_buffer_size = 4096;
    std::uint32_t metadata_alignment = 1;
    // CompressedBitstreamBufferAccessAlignment: what the bitstream buffer's size and every frame's
    // FrameStartOffset are multiples of.
    std::uint32_t bitstream_alignment = 1;
    // The HEVC block sizes it takes, as log2 of the pixel size, and the deepest transform hierarchy.
    std::uint32_t min_cu_log2 = 3, max_cu_log2 = 6, min_tu_log2 = 2, max_tu_log2 = 5, max_depth = 4;
    // The smallest coding tree block it takes (some hardware takes only 64x64).
    std::uint32_t min_ctb_log2 = 3;
    // D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAGS it reports for every block size it
    // takes (constrained intra prediction 0x4, SAO 0x8, asymmetric motion partitions supported 0x10
    // and required 0x20, transform skip 0x40, disabling loop filtering across slices 0x80); by
    // default every tool, none required.
    std::uint32_t hevc_support_flags = 0xDC;
    // D3D12_VIDEO_ENCODER_AV1_CODEC_CONFIGURATION_SUPPORT; by default every feature through
    // DELTA_LF_PARAMS, none required.
    std::uint32_t av1_supported_features = 0x3FFFFFF;
    std::uint32_t av1_required_features = 0;
    // D3D12_VIDEO_ENCODER_AV1_TX_MODE_FLAGS by frame type (key, inter, intra-only, switch): bit n
    // allows D3D12_VIDEO_ENCODER_AV1_TX_MODE n (ONLY4x4 0, LARGEST 1, SELECT 2).
    std::uint32_t av1_tx_modes[4] = {7, 7, 7, 7};
};

// The configuration a video encoder was made with.
struct VideoEncoderConfig {
    std::uint32_t codec = 0;
    D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC hevc{};
    std::uint32_t av1_features = 0;
    std::uint32_t av1_order_hint_bits_minus1 = 0;
};

class FakeD3d12Engine final : public D3d12DeviceWork {
public:
    using Script = std::function<ScriptedFrameOutput(const EncodedFrameRecord&)>;

    // The GPU's log; the engine takes CreateEventW, SetEvent, WaitForSingleObject and CloseHandle
    // of its events while it lives (other handles go to whatever closed them before).
    explicit FakeD3d12Engine(std::shared_ptr<CallLog> log);
    ~FakeD3d12Engine() override;

    void set_fence_timing(FenceTiming timing);
    // The n-th ExecuteCommandLists (from 0) removes the device instead of running its lists.
    void remove_device_at_execute(int n);
    // Whether the device answers the video device interfaces (not at first).
    void set_video(bool answers);
    void set_script(Script script);
    void set_video_caps(const VideoEncodeCaps& caps);

    // The rules the encoder broke, one line each, and the encoders made.
    std::vector<std::string> violations() const;
    std::vector<VideoEncoderConfig> encoder_configs() const;

    std::vector<EncodedFrameRecord> frames() const;
    // Waits that would have hung on Windows.
    int hung_waits() const;
    int open_events() const;
    // Resources a barrier left outside the common state, and barriers whose "before" state was not
    // the resource's state.
    int resources_in_use() const;
    int barrier_mismatches() const;

    HRESULT create_command_queue(const D3D12_COMMAND_QUEUE_DESC& desc, REFIID riid, void** queue) override;
    HRESULT create_command_allocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator) override;
    HRESULT create_command_list(D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator, REFIID riid,
                                void** list) override;
    HRESULT create_fence(UINT64 initial, REFIID riid, void** fence) override;
    HRESULT create_resource(const D3D12_HEAP_PROPERTIES& heap, const D3D12_RESOURCE_DESC& desc, REFIID riid,
                            void** resource) override;
    HRESULT query_device(REFIID riid, void** object) override;

    struct State;

private:
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;
};

}  // namespace tavrinel::fakes
