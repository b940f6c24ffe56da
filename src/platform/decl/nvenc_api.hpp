/*
 * Describes the binary interface of the NVENC encoder to C++: status codes, version words, GUIDs,
 * parameter structures and the table of entry points. A caller has the table filled, opens a
 * session on a device to get the encoder handle, fetches a preset's configuration, adjusts it and
 * initializes the encoder with it. Textures are then registered and mapped, the mapped pointer
 * goes into a picture's parameters together with a bitstream buffer, and the encoded bytes are
 * read by locking that buffer. Structures passed to the entry points start with a version word the
 * caller sets first, and the static_asserts hold the layouts to a 64-bit build.
 */
#pragma once
// The NVENC API 13.0 (nvEncodeAPI64.dll) as far as the library and its stand-in runtime use it:
// declared from NVIDIA's published API reference, sizes, offsets, version words and GUIDs pinned
// to ../shared/abi-facts/nvenc_13.csv. Fields nobody here reads or writes are kept as reserved
// bytes of the documented size, so every structure has its real layout. NVENCAPI is __stdcall,
// which x64 ignores.

#include <cstddef>
#include <cstdint>

#include "platform/com.hpp"

namespace tavrinel::platform::nvenc {

using NVENCSTATUS = std::int32_t;
using NV_ENC_INPUT_PTR = void*;
using NV_ENC_OUTPUT_PTR = void*;
using NV_ENC_REGISTERED_PTR = void*;

// The numbers are part of the interface and have gaps (7, 19, 21 and 22 have no name here), so a
// caller should compare with NV_ENC_SUCCESS rather than assume that a failure is one of the names
// below.
inline constexpr NVENCSTATUS NV_ENC_SUCCESS = 0;
inline constexpr NVENCSTATUS NV_ENC_ERR_NO_ENCODE_DEVICE = 1;
inline constexpr NVENCSTATUS NV_ENC_ERR_UNSUPPORTED_DEVICE = 2;
inline constexpr NVENCSTATUS NV_ENC_ERR_INVALID_ENCODERDEVICE = 3;
inline constexpr NVENCSTATUS NV_ENC_ERR_INVALID_DEVICE = 4;
inline constexpr NVENCSTATUS NV_ENC_ERR_DEVICE_NOT_EXIST = 5;
inline constexpr NVENCSTATUS NV_ENC_ERR_INVALID_PTR = 6;
inline constexpr NVENCSTATUS NV_ENC_ERR_INVALID_PARAM = 8;
inline constexpr NVENCSTATUS NV_ENC_ERR_INVALID_CALL = 9;
inline constexpr NVENCSTATUS NV_ENC_ERR_OUT_OF_MEMORY = 10;
inline constexpr NVENCSTATUS NV_ENC_ERR_ENCODER_NOT_INITIALIZED = 11;
inline constexpr NVENCSTATUS NV_ENC_ERR_UNSUPPORTED_PARAM = 12;
// Goes with the doNotWait bit of NV_ENC_LOCK_BITSTREAM: the output is not ready yet, and the lock
// can be tried again later.
inline constexpr NVENCSTATUS NV_ENC_ERR_LOCK_BUSY = 13;
inline constexpr NVENCSTATUS NV_ENC_ERR_NOT_ENOUGH_BUFFER = 14;
inline constexpr NVENCSTATUS NV_ENC_ERR_INVALID_VERSION = 15;
inline constexpr NVENCSTATUS NV_ENC_ERR_MAP_FAILED = 16;
// Not a failure of the encode call: the picture was taken, but the encoder holds it until later
// pictures arrive, as happens with B-frames. Its output comes after a later call succeeds, so the
// bitstream buffer given with it must stay reserved until then.
inline constexpr NVENCSTATUS NV_ENC_ERR_NEED_MORE_INPUT = 17;
inline constexpr NVENCSTATUS NV_ENC_ERR_ENCODER_BUSY = 18;
inline constexpr NVENCSTATUS NV_ENC_ERR_GENERIC = 20;
inline constexpr NVENCSTATUS NV_ENC_ERR_RESOURCE_REGISTER_FAILED = 23;
inline constexpr NVENCSTATUS NV_ENC_ERR_RESOURCE_NOT_REGISTERED = 24;
inline constexpr NVENCSTATUS NV_ENC_ERR_RESOURCE_NOT_MAPPED = 25;

inline constexpr std::uint32_t NVENCAPI_MAJOR_VERSION = 13;
inline constexpr std::uint32_t NVENCAPI_MINOR_VERSION = 0;
// The major version sits in the low bits and the minor one from bit 24, so 13.0 gives 0x0000000D
// and a 13.1 would give 0x0100000D. NvEncodeAPIGetMaxSupportedVersion reports its answer packed
// differently, as major << 4 | minor (0xD0 for 13.0), so the two words can't be compared directly.
inline constexpr std::uint32_t NVENCAPI_VERSION = NVENCAPI_MAJOR_VERSION | (NVENCAPI_MINOR_VERSION << 24);
// A structure's version word: the API version, the structure's own version, 0x7 in the top
// nibble, and bit 31 for the structures the reference marks so.
constexpr std::uint32_t struct_version(std::uint32_t version, bool high_bit = false) {
    // The parts are joined with OR and must not overlap: version has bits 16-23, the minor API
    // version bits 24-27, the constant 7 bits 28-30. For struct_version(5, true) that is 0xD |
    // 0x50000 | 0x70000000 | 0x80000000 = 0xF005000D; without the high bit the top digit stays 7.
    return NVENCAPI_VERSION | (version << 16) | (0x7u << 28) | (high_bit ? 0x80000000u : 0u);
}
// Each of these belongs in the version member of the structure it is named after. The runtime uses
// the word to tell which layout it was handed, so a wrong number or a missing high bit gets the
// call refused with NV_ENC_ERR_INVALID_VERSION.
inline constexpr std::uint32_t NV_ENCODE_API_FUNCTION_LIST_VER = struct_version(2);
inline constexpr std::uint32_t NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER = struct_version(1);
inline constexpr std::uint32_t NV_ENC_PRESET_CONFIG_VER = struct_version(5, true);
inline constexpr std::uint32_t NV_ENC_CONFIG_VER = struct_version(9, true);
inline constexpr std::uint32_t NV_ENC_INITIALIZE_PARAMS_VER = struct_version(7, true);
inline constexpr std::uint32_t NV_ENC_PIC_PARAMS_VER = struct_version(7, true);
inline constexpr std::uint32_t NV_ENC_REGISTER_RESOURCE_VER = struct_version(5);
inline constexpr std::uint32_t NV_ENC_MAP_INPUT_RESOURCE_VER = struct_version(4);
inline constexpr std::uint32_t NV_ENC_CREATE_BITSTREAM_BUFFER_VER = struct_version(1);
inline constexpr std::uint32_t NV_ENC_LOCK_BITSTREAM_VER = struct_version(2, true);
// The expected words are written out as literals, so a change to struct_version, to the API
// version or to one structure's number stops the build here instead of failing at run time.
static_assert(NV_ENCODE_API_FUNCTION_LIST_VER == 0x7002000Du);
static_assert(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER == 0x7001000Du);
static_assert(NV_ENC_PRESET_CONFIG_VER == 0xF005000Du);
static_assert(NV_ENC_CONFIG_VER == 0xF009000Du);
static_assert(NV_ENC_INITIALIZE_PARAMS_VER == 0xF007000Du);
static_assert(NV_ENC_PIC_PARAMS_VER == 0xF007000Du);
static_assert(NV_ENC_REGISTER_RESOURCE_VER == 0x7005000Du);
static_assert(NV_ENC_MAP_INPUT_RESOURCE_VER == 0x7004000Du);
static_assert(NV_ENC_CREATE_BITSTREAM_BUFFER_VER == 0x7001000Du);
static_assert(NV_ENC_LOCK_BITSTREAM_VER == 0xF002000Du);

// Enumerations, as 32-bit words.
inline constexpr std::uint32_t NV_ENC_DEVICE_TYPE_DIRECTX = 0;
// The same tuning value should go to nvEncGetEncodePresetConfigEx and into
// NV_ENC_INITIALIZE_PARAMS::tuningInfo, so that the preset's settings match the session they are
// used for.
inline constexpr std::uint32_t NV_ENC_TUNING_INFO_HIGH_QUALITY = 1;
// Unlike the device and resource types around it, this is not zero, so a zeroed structure does not
// already ask for NV12; bufferFormat or bufferFmt has to be set.
inline constexpr std::uint32_t NV_ENC_BUFFER_FORMAT_NV12 = 1;
inline constexpr std::uint32_t NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX = 0;
inline constexpr std::uint32_t NV_ENC_INPUT_IMAGE = 0;
// Goes into NV_ENC_RC_PARAMS::rateControlMode, where zero means constant QP. Leaving the mode at
// zero would therefore make the bit rates there have no effect.
inline constexpr std::uint32_t NV_ENC_PARAMS_RC_VBR = 1;
inline constexpr std::uint32_t NV_ENC_PIC_STRUCT_FRAME = 1;
// P is zero, so a zeroed pictureType reads as P and not as "unset"; NV_ENC_PIC_TYPE_UNKNOWN is a
// separate value.
inline constexpr std::uint32_t NV_ENC_PIC_TYPE_P = 0;
inline constexpr std::uint32_t NV_ENC_PIC_TYPE_B = 1;
inline constexpr std::uint32_t NV_ENC_PIC_TYPE_I = 2;
inline constexpr std::uint32_t NV_ENC_PIC_TYPE_IDR = 3;
inline constexpr std::uint32_t NV_ENC_PIC_TYPE_UNKNOWN = 0xFF;
// A bit for encodePicFlags, not an enumeration value, so it is combined with OR. It is sent at the
// end of the stream with no input picture and makes the encoder give out the pictures it still
// holds; without it, delayed pictures at the end would be lost.
inline constexpr std::uint32_t NV_ENC_PIC_FLAG_EOS = 0x8;

// Codec, preset and profile identifiers (NVIDIA's published GUIDs).
inline constexpr GUID NV_ENC_CODEC_H264_GUID = {
    0x6bc82762, 0x4e63, 0x4ca4, {0xaa, 0x85, 0x1e, 0x50, 0xf3, 0x21, 0xf6, 0xbf}};
// The codec chosen here also decides how the bytes of NV_ENC_CONFIG::encodeCodecConfig are read,
// so the GUID and the codec fields written there must change together.
inline constexpr GUID NV_ENC_CODEC_HEVC_GUID = {
    0x790cdc88, 0x4522, 0x4d7b, {0x94, 0x25, 0xbd, 0xa9, 0x97, 0x5f, 0x76, 0x03}};
inline constexpr GUID NV_ENC_CODEC_AV1_GUID = {
    0x0a352289, 0x0aa7, 0x4759, {0x86, 0x2d, 0x5d, 0x15, 0xcd, 0x16, 0xd2, 0x54}};
// A preset is only a starting point: its GUID is given to nvEncGetEncodePresetConfigEx for a full
// configuration and again in NV_ENC_INITIALIZE_PARAMS::presetGUID.
inline constexpr GUID NV_ENC_PRESET_P3_GUID = {
    0x36850110, 0x3a07, 0x441f, {0x94, 0xd5, 0x36, 0x70, 0x63, 0x1f, 0x91, 0xf6}};

// Rate control settings, embedded in NV_ENC_CONFIG at offset 40. Bit rates are in bits per second
// and the VBV size in bits.
struct NV_ENC_RC_PARAMS {
    std::uint32_t version;
    std::uint32_t rateControlMode;
    std::uint8_t constQP[12];
    std::uint32_t averageBitRate;
    std::uint32_t maxBitRate;
    std::uint32_t vbvBufferSize;
    std::uint32_t vbvInitialDelay;
    // Starts at offset 36 and brings the size to 128. These bytes still carry live settings, so a
    // configuration taken from a preset should be copied whole, not rebuilt from the named
    // members.
    std::uint8_t rest[92];  // the flags word, minQP .. reserved1
};
static_assert(sizeof(NV_ENC_RC_PARAMS) == 128 && alignof(NV_ENC_RC_PARAMS) == 4);
static_assert(offsetof(NV_ENC_RC_PARAMS, rateControlMode) == 4);
static_assert(offsetof(NV_ENC_RC_PARAMS, averageBitRate) == 20);
static_assert(offsetof(NV_ENC_RC_PARAMS, maxBitRate) == 24);

// The encoder's settings, normally received inside NV_ENC_PRESET_CONFIG, changed in place and then
// pointed to by NV_ENC_INITIALIZE_PARAMS::encodeConfig.
struct NV_ENC_CONFIG {
    std::uint32_t version;
    GUID profileGUID;
    std::uint32_t gopLength;
    // Distance between P pictures: 1 gives no B pictures, 3 gives two between each pair. Values
    // above 1 make the encoder delay output, which is when NV_ENC_ERR_NEED_MORE_INPUT shows up.
    std::int32_t frameIntervalP;
    std::uint32_t monoChromeEncoding;
    std::uint32_t frameFieldMode;
    std::uint32_t mvPrecision;
    NV_ENC_RC_PARAMS rcParams;
    // Raw storage for a union of the codecs' own structures. It starts at 168 (40 + 128), already
    // a multiple of 8; alignas states the union's alignment, which a byte array alone would not
    // have. The head structures and bit depth offsets below count from the start of this array,
    // not from NV_ENC_CONFIG.
    alignas(8) std::uint8_t encodeCodecConfig[1792];
    std::uint32_t reserved[278];
    void* reserved2[64];
};
static_assert(sizeof(NV_ENC_CONFIG) == 3584 && alignof(NV_ENC_CONFIG) == 8);
static_assert(offsetof(NV_ENC_CONFIG, profileGUID) == 4);
static_assert(offsetof(NV_ENC_CONFIG, gopLength) == 20);
static_assert(offsetof(NV_ENC_CONFIG, frameIntervalP) == 24);
static_assert(offsetof(NV_ENC_CONFIG, rcParams) == 40);
static_assert(offsetof(NV_ENC_CONFIG, encodeCodecConfig) == 168);
static_assert(offsetof(NV_ENC_CONFIG, reserved) == 1960);
static_assert(offsetof(NV_ENC_CONFIG, reserved2) == 3072);

// The leading fields of the codec's own configuration, which NV_ENC_CONFIG::encodeCodecConfig holds
// (NV_ENC_CONFIG_H264 for H.264; NV_ENC_CONFIG_HEVC and NV_ENC_CONFIG_AV1 share this head).
// idrPeriod 0 means "as gopLength".
struct NV_ENC_CONFIG_H264_HEAD {
    // For H.264 the flags word comes first, at offset 0, while HEVC and AV1 have it at 16. Writing
    // through the wrong head would put flags into level, or a level into the flags.
    std::uint32_t bitFields;  // enableTemporalSVC .. ; repeatSPSPPS is bit 12
    std::uint32_t level;
    std::uint32_t idrPeriod;
};
static_assert(offsetof(NV_ENC_CONFIG_H264_HEAD, level) == 4 && offsetof(NV_ENC_CONFIG_H264_HEAD, idrPeriod) == 8);
struct NV_ENC_CONFIG_HEVC_AV1_HEAD {
    std::uint32_t level;
    std::uint32_t tier;
    std::uint32_t minimumSize;  // minCUSize (HEVC), minPartSize (AV1)
    std::uint32_t maximumSize;  // maxCUSize (HEVC), maxPartSize (AV1)
    // The word holds other settings of the preset too, so bits should be changed one at a time
    // with OR and masks, not by assigning the whole word.
    std::uint32_t bitFields;    // repeatSPSPPS is bit 7 (HEVC), repeatSeqHdr bit 5 (AV1)
    // At offset 20, where the H.264 head has it at 8. A changed gopLength reaches the IDR spacing
    // by itself only while this is 0.
    std::uint32_t idrPeriod;
};
static_assert(offsetof(NV_ENC_CONFIG_HEVC_AV1_HEAD, bitFields) == 16 && offsetof(NV_ENC_CONFIG_HEVC_AV1_HEAD, idrPeriod) == 20);
// The parameter sets (sequence header for AV1) written again with every IDR picture.
inline constexpr std::uint32_t NV_ENC_CONFIG_H264_REPEAT_SPS_PPS = 0x1000;
// The constants are not interchangeable between codecs: 0x80 repeats the parameter sets in HEVC,
// but in AV1's word it is the low bit of the chroma format.
inline constexpr std::uint32_t NV_ENC_CONFIG_HEVC_REPEAT_SPS_PPS = 0x80;
inline constexpr std::uint32_t NV_ENC_CONFIG_AV1_REPEAT_SEQ_HDR = 0x20;
// chromaFormatIDC, a 2-bit field of the same word: bits 9-10 (HEVC), bits 7-8 (AV1).
inline constexpr std::uint32_t NV_ENC_CONFIG_HEVC_CHROMA_FORMAT_SHIFT = 9;
// The value to store is shifted into place after the two bits are cleared: 4:2:0 (1) becomes 1 <<
// 9 = 0x200 for HEVC and 1 << 7 = 0x80 for AV1. Using OR alone would mix it with the preset's
// value, so 1 over an earlier 2 would read as 3.
inline constexpr std::uint32_t NV_ENC_CONFIG_AV1_CHROMA_FORMAT_SHIFT = 7;
static_assert((0x3u << NV_ENC_CONFIG_HEVC_CHROMA_FORMAT_SHIFT) == 0x600);
static_assert((0x3u << NV_ENC_CONFIG_AV1_CHROMA_FORMAT_SHIFT) == 0x180);
inline constexpr std::uint32_t NV_ENC_CHROMA_FORMAT_420 = 1;
// NV_ENC_BIT_DEPTH, and where NV_ENC_CONFIG_HEVC and NV_ENC_CONFIG_AV1 keep outputBitDepth, with
// inputBitDepth right after it.
inline constexpr std::uint32_t NV_ENC_BIT_DEPTH_INVALID = 0;
inline constexpr std::uint32_t NV_ENC_BIT_DEPTH_8 = 8;
inline constexpr std::uint32_t NV_ENC_BIT_DEPTH_10 = 10;
// Counted in bytes from encodeCodecConfig, so in NV_ENC_CONFIG the HEVC pair lies at 168 + 200 =
// 368 and the AV1 pair at 168 + 112 = 280.
inline constexpr std::size_t NV_ENC_CONFIG_HEVC_OUTPUT_BIT_DEPTH_OFFSET = 200;
inline constexpr std::size_t NV_ENC_CONFIG_AV1_OUTPUT_BIT_DEPTH_OFFSET = 112;
// The two adjacent words found at the offsets above, written as one 8-byte block. Input and output
// depth are separate, so the encoded depth can differ from that of the source pictures.
struct NV_ENC_BIT_DEPTHS {
    std::uint32_t outputBitDepth;
    std::uint32_t inputBitDepth;
};
static_assert(sizeof(NV_ENC_BIT_DEPTHS) == 8 && offsetof(NV_ENC_BIT_DEPTHS, inputBitDepth) == 4);

// Filled by nvEncGetEncodePresetConfigEx. Two version words must be set before the call: version
// here with NV_ENC_PRESET_CONFIG_VER and presetCfg.version with NV_ENC_CONFIG_VER.
struct NV_ENC_PRESET_CONFIG {
    std::uint32_t version;
    std::uint32_t reserved;
    NV_ENC_CONFIG presetCfg;
    std::uint32_t reserved1[256];
    void* reserved2[64];
};
static_assert(sizeof(NV_ENC_PRESET_CONFIG) == 5128);
static_assert(offsetof(NV_ENC_PRESET_CONFIG, presetCfg) == 8);
static_assert(offsetof(NV_ENC_PRESET_CONFIG, reserved1) == 3592);
static_assert(offsetof(NV_ENC_PRESET_CONFIG, reserved2) == 4616);

// Input of nvEncOpenEncodeSessionEx, which returns the encoder handle that the other session calls
// take first.
struct NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS {
    std::uint32_t version;
    std::uint32_t deviceType;
    // For NV_ENC_DEVICE_TYPE_DIRECTX this is the Direct3D device pointer. It is a plain void*, so
    // the compiler can't check that deviceType matches it.
    void* device;
    void* reserved;
    // Takes the plain NVENCAPI_VERSION (0xD), not a structure's version word such as the one in
    // version.
    std::uint32_t apiVersion;
    std::uint32_t reserved1[253];
    void* reserved2[64];
};
static_assert(sizeof(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS) == 1552);
static_assert(offsetof(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, device) == 8);
static_assert(offsetof(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, apiVersion) == 24);
static_assert(offsetof(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, reserved2) == 1040);

// Input of nvEncInitializeEncoder, which has to succeed before bitstream buffers are made or
// pictures encoded.
struct NV_ENC_INITIALIZE_PARAMS {
    std::uint32_t version;
    GUID encodeGUID;
    GUID presetGUID;
    std::uint32_t encodeWidth;
    std::uint32_t encodeHeight;
    // The display aspect ratio, separate from the encoded size; for square pixels it has the same
    // proportions as encodeWidth to encodeHeight.
    std::uint32_t darWidth;
    std::uint32_t darHeight;
    // The rate is a fraction, so 29.97 frames a second is exact as 30000 over 1001.
    std::uint32_t frameRateNum;
    std::uint32_t frameRateDen;
    std::uint32_t enableEncodeAsync;
    // When 1, the encoder picks the picture types itself and takes pictures in display order; when
    // 0, the caller must choose each type and order the pictures.
    std::uint32_t enablePTD;
    std::uint32_t bitFields;  // reportSliceOffsets .. reservedBitFields
    std::uint32_t privDataSize;
    std::uint32_t reserved;
    void* privData;
    // Only a pointer, so the configuration must stay alive until nvEncInitializeEncoder returns,
    // and its own version must be set as well.
    NV_ENC_CONFIG* encodeConfig;
    std::uint32_t maxEncodeWidth;
    std::uint32_t maxEncodeHeight;
    std::uint8_t maxMEHintCountsPerBlock[32];
    std::uint32_t tuningInfo;
    std::uint32_t bufferFormat;
    std::uint32_t numStateBuffers;
    std::uint32_t outputStatsLevel;
    std::uint32_t reserved1[284];
    void* reserved2[64];
};
static_assert(sizeof(NV_ENC_INITIALIZE_PARAMS) == 1800);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, encodeGUID) == 4);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, presetGUID) == 20);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, encodeWidth) == 36);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, darHeight) == 48);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, frameRateNum) == 52);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, enablePTD) == 64);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, bitFields) == 68);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, privData) == 80);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, encodeConfig) == 88);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, maxEncodeWidth) == 96);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, maxMEHintCountsPerBlock) == 104);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, tuningInfo) == 136);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, bufferFormat) == 140);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, reserved1) == 152);
static_assert(offsetof(NV_ENC_INITIALIZE_PARAMS, reserved2) == 1288);

// Input and output of nvEncRegisterResource: the caller describes a texture and the call writes
// registeredResource. That handle is what mapping and nvEncUnregisterResource take, not the
// texture pointer.
struct NV_ENC_REGISTER_RESOURCE {
    std::uint32_t version;
    std::uint32_t resourceType;
    std::uint32_t width;
    std::uint32_t height;
    // For a DirectX texture this stays 0, since the texture knows its own row pitch.
    std::uint32_t pitch;
    std::uint32_t subResourceIndex;
    void* resourceToRegister;
    NV_ENC_REGISTERED_PTR registeredResource;
    std::uint32_t bufferFormat;
    std::uint32_t bufferUsage;
    void* pInputFencePoint;
    std::uint32_t chromaOffset[2];
    std::uint32_t chromaOffsetIn[2];
    std::uint32_t reserved1[244];
    void* reserved2[61];
};
static_assert(sizeof(NV_ENC_REGISTER_RESOURCE) == 1536);
static_assert(offsetof(NV_ENC_REGISTER_RESOURCE, pitch) == 16);
static_assert(offsetof(NV_ENC_REGISTER_RESOURCE, resourceToRegister) == 24);
static_assert(offsetof(NV_ENC_REGISTER_RESOURCE, registeredResource) == 32);
static_assert(offsetof(NV_ENC_REGISTER_RESOURCE, bufferFormat) == 40);
static_assert(offsetof(NV_ENC_REGISTER_RESOURCE, pInputFencePoint) == 48);
static_assert(offsetof(NV_ENC_REGISTER_RESOURCE, reserved1) == 72);
static_assert(offsetof(NV_ENC_REGISTER_RESOURCE, reserved2) == 1048);

// Carries a registration into nvEncMapInputResource and brings back what a picture can use. The
// texture must not be written while mapped, and it is unmapped before it is unregistered.
struct NV_ENC_MAP_INPUT_RESOURCE {
    std::uint32_t version;
    std::uint32_t subResourceIndex;
    void* inputResource;
    NV_ENC_REGISTERED_PTR registeredResource;
    // Written by the call; this goes into NV_ENC_PIC_PARAMS::inputBuffer and later to
    // nvEncUnmapInputResource.
    NV_ENC_INPUT_PTR mappedResource;
    // Also written by the call, and the value to copy into NV_ENC_PIC_PARAMS::bufferFmt.
    std::uint32_t mappedBufferFmt;
    std::uint32_t reserved1[251];
    void* reserved2[63];
};
static_assert(sizeof(NV_ENC_MAP_INPUT_RESOURCE) == 1544);
static_assert(offsetof(NV_ENC_MAP_INPUT_RESOURCE, registeredResource) == 16);
static_assert(offsetof(NV_ENC_MAP_INPUT_RESOURCE, mappedResource) == 24);
static_assert(offsetof(NV_ENC_MAP_INPUT_RESOURCE, mappedBufferFmt) == 32);
static_assert(offsetof(NV_ENC_MAP_INPUT_RESOURCE, reserved2) == 1040);

struct NV_ENC_CREATE_BITSTREAM_BUFFER {
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t memoryHeap;
    std::uint32_t reserved;
    // Written by nvEncCreateBitstreamBuffer. It is a handle, not readable memory: the bytes are
    // reached through the pointer nvEncLockBitstream returns, and nvEncDestroyBitstreamBuffer
    // frees it.
    NV_ENC_OUTPUT_PTR bitstreamBuffer;
    void* bitstreamBufferPtr;
    std::uint32_t reserved1[58];
    void* reserved2[64];
};
static_assert(sizeof(NV_ENC_CREATE_BITSTREAM_BUFFER) == 776);
static_assert(offsetof(NV_ENC_CREATE_BITSTREAM_BUFFER, bitstreamBuffer) == 16);
static_assert(offsetof(NV_ENC_CREATE_BITSTREAM_BUFFER, reserved2) == 264);

// Describes one picture for nvEncEncodePicture, or the end of the stream when encodePicFlags has
// NV_ENC_PIC_FLAG_EOS.
struct NV_ENC_PIC_PARAMS {
    std::uint32_t version;
    std::uint32_t inputWidth;
    std::uint32_t inputHeight;
    std::uint32_t inputPitch;
    std::uint32_t encodePicFlags;
    std::uint32_t frameIdx;
    // An opaque number that comes back as outputTimeStamp for the same picture, which lets a
    // caller match output to input when B-frames change the order.
    std::uint64_t inputTimeStamp;
    std::uint64_t inputDuration;
    NV_ENC_INPUT_PTR inputBuffer;
    NV_ENC_OUTPUT_PTR outputBitstream;
    void* completionEvent;
    std::uint32_t bufferFmt;
    std::uint32_t pictureStruct;
    std::uint32_t pictureType;
    // The alignment matters here: pictureType ends at 76, and a plain byte array would start
    // there, but the real union starts at 80. Without alignas everything from here on would be 4
    // bytes early.
    alignas(8) std::uint8_t codecPicParams[1544];
    std::uint8_t rest[1736];  // meHintCountsPerBlock .. reserved6
};
static_assert(sizeof(NV_ENC_PIC_PARAMS) == 3360);
static_assert(offsetof(NV_ENC_PIC_PARAMS, encodePicFlags) == 16);
static_assert(offsetof(NV_ENC_PIC_PARAMS, frameIdx) == 20);
static_assert(offsetof(NV_ENC_PIC_PARAMS, inputTimeStamp) == 24);
static_assert(offsetof(NV_ENC_PIC_PARAMS, inputBuffer) == 40);
static_assert(offsetof(NV_ENC_PIC_PARAMS, outputBitstream) == 48);
static_assert(offsetof(NV_ENC_PIC_PARAMS, bufferFmt) == 64);
static_assert(offsetof(NV_ENC_PIC_PARAMS, pictureType) == 72);
static_assert(offsetof(NV_ENC_PIC_PARAMS, codecPicParams) == 80);
static_assert(offsetof(NV_ENC_PIC_PARAMS, rest) == 1624);

// Input and output of nvEncLockBitstream. The caller sets version, the flags and outputBitstream;
// the call fills in the size, times and picture type.
struct NV_ENC_LOCK_BITSTREAM {
    std::uint32_t version;
    std::uint32_t bitFields;  // bit 0: doNotWait
    void* outputBitstream;
    std::uint32_t* sliceOffsets;
    std::uint32_t frameIdx;
    std::uint32_t hwEncodeStatus;
    std::uint32_t numSlices;
    std::uint32_t bitstreamSizeInBytes;
    std::uint64_t outputTimeStamp;
    std::uint64_t outputDuration;
    // Valid only until nvEncUnlockBitstream, so bitstreamSizeInBytes bytes must be copied or
    // written out before unlocking, and the buffer unlocked before it is used for another picture.
    void* bitstreamBufferPtr;
    std::uint32_t pictureType;
    std::uint32_t pictureStruct;
    // Twelve words from offset 72 to 120, which puts outputStatsPtr on an 8-byte boundary without
    // padding.
    std::uint32_t rest[12];  // frameAvgQP .. reserved
    void* outputStatsPtr;
    std::uint32_t frameIdxDisplay;
    std::uint32_t reserved1[219];
    void* reserved2[63];
    std::uint32_t reservedInternal[8];
};
static_assert(sizeof(NV_ENC_LOCK_BITSTREAM) == 1544);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, outputBitstream) == 8);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, frameIdx) == 24);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, bitstreamSizeInBytes) == 36);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, outputTimeStamp) == 40);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, bitstreamBufferPtr) == 56);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, pictureType) == 64);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, outputStatsPtr) == 120);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, frameIdxDisplay) == 128);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, reserved2) == 1008);
static_assert(offsetof(NV_ENC_LOCK_BITSTREAM, reservedInternal) == 1512);

// The function list NvEncodeAPICreateInstance fills: one entry point a member, in the reference's
// order; those the library never calls are untyped.
struct NV_ENCODE_API_FUNCTION_LIST {
    // The one member the caller sets, to NV_ENCODE_API_FUNCTION_LIST_VER with the rest zeroed,
    // before NvEncodeAPICreateInstance fills the pointers.
    std::uint32_t version;
    std::uint32_t reserved;
    // Entry points start at offset 8 and take 8 bytes each, so an entry's place is 8 + 8 * index:
    // nvEncInitializeEncoder, index 11, is at 96. Adding, removing or reordering a member would
    // make calls land in another function. To use an untyped entry, change its type and leave its
    // position.
    void* nvEncOpenEncodeSession;
    NVENCSTATUS (*nvEncGetEncodeGUIDCount)(void* encoder, std::uint32_t* count);
    void* nvEncGetEncodeProfileGUIDCount;
    void* nvEncGetEncodeProfileGUIDs;
    // size is the room in guids, counted in GUIDs, and count receives how many were written;
    // nvEncGetEncodeGUIDCount tells beforehand how much room is needed.
    NVENCSTATUS (*nvEncGetEncodeGUIDs)(void* encoder, GUID* guids, std::uint32_t size, std::uint32_t* count);
    void* nvEncGetInputFormatCount;
    void* nvEncGetInputFormats;
    void* nvEncGetEncodeCaps;
    void* nvEncGetEncodePresetCount;
    void* nvEncGetEncodePresetGUIDs;
    void* nvEncGetEncodePresetConfig;
    NVENCSTATUS (*nvEncInitializeEncoder)(void* encoder, NV_ENC_INITIALIZE_PARAMS* params);
    void* nvEncCreateInputBuffer;
    void* nvEncDestroyInputBuffer;
    NVENCSTATUS (*nvEncCreateBitstreamBuffer)(void* encoder, NV_ENC_CREATE_BITSTREAM_BUFFER* params);
    NVENCSTATUS (*nvEncDestroyBitstreamBuffer)(void* encoder, NV_ENC_OUTPUT_PTR buffer);
    NVENCSTATUS (*nvEncEncodePicture)(void* encoder, NV_ENC_PIC_PARAMS* params);
    NVENCSTATUS (*nvEncLockBitstream)(void* encoder, NV_ENC_LOCK_BITSTREAM* params);
    NVENCSTATUS (*nvEncUnlockBitstream)(void* encoder, NV_ENC_OUTPUT_PTR buffer);
    void* nvEncLockInputBuffer;
    void* nvEncUnlockInputBuffer;
    void* nvEncGetEncodeStats;
    void* nvEncGetSequenceParams;
    void* nvEncRegisterAsyncEvent;
    void* nvEncUnregisterAsyncEvent;
    NVENCSTATUS (*nvEncMapInputResource)(void* encoder, NV_ENC_MAP_INPUT_RESOURCE* params);
    NVENCSTATUS (*nvEncUnmapInputResource)(void* encoder, NV_ENC_INPUT_PTR mapped);
    // Ends the session, so resources are unmapped and unregistered and bitstream buffers destroyed
    // before it; the handle can't be used afterwards.
    NVENCSTATUS (*nvEncDestroyEncoder)(void* encoder);
    void* nvEncInvalidateRefFrames;
    NVENCSTATUS (*nvEncOpenEncodeSessionEx)(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS* params, void** encoder);
    NVENCSTATUS (*nvEncRegisterResource)(void* encoder, NV_ENC_REGISTER_RESOURCE* params);
    NVENCSTATUS (*nvEncUnregisterResource)(void* encoder, NV_ENC_REGISTERED_PTR resource);
    void* nvEncReconfigureEncoder;
    // An empty slot in the middle of the table that must stay, or the entries after it would move
    // down by 8 bytes.
    void* reserved1;
    void* nvEncCreateMVBuffer;
    void* nvEncDestroyMVBuffer;
    void* nvEncRunMotionEstimationOnly;
    const char* (*nvEncGetLastErrorString)(void* encoder);
    void* nvEncSetIOCudaStreams;
    // Both GUIDs are passed by value, and tuning is one of the NV_ENC_TUNING_INFO values.
    NVENCSTATUS (*nvEncGetEncodePresetConfigEx)(void* encoder, GUID encode, GUID preset, std::uint32_t tuning,
                                                NV_ENC_PRESET_CONFIG* config);
    void* nvEncGetSequenceParamEx;
    void* nvEncRestoreEncoderState;
    void* nvEncLookaheadPicture;
    void* reserved2[275];
};
static_assert(sizeof(NV_ENCODE_API_FUNCTION_LIST) == 2552);
// Only the typed entries and a few landmarks are checked; since the slots are all of one size, a
// member added or lost between two of them shifts the later offsets and fails the build.
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncGetEncodeGUIDCount) == 16);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncGetEncodeGUIDs) == 40);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncInitializeEncoder) == 96);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncCreateBitstreamBuffer) == 120);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncDestroyBitstreamBuffer) == 128);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncEncodePicture) == 136);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncLockBitstream) == 144);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncUnlockBitstream) == 152);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncMapInputResource) == 208);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncUnmapInputResource) == 216);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncDestroyEncoder) == 224);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncOpenEncodeSessionEx) == 240);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncRegisterResource) == 248);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncUnregisterResource) == 256);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, reserved1) == 272);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncGetLastErrorString) == 304);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncGetEncodePresetConfigEx) == 320);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, nvEncLookaheadPicture) == 344);
static_assert(offsetof(NV_ENCODE_API_FUNCTION_LIST, reserved2) == 352);

// The two exports of nvEncodeAPI64.dll.
using NvEncodeAPICreateInstanceFn = NVENCSTATUS (*)(NV_ENCODE_API_FUNCTION_LIST* list);
using NvEncodeAPIGetMaxSupportedVersionFn = NVENCSTATUS (*)(std::uint32_t* version);

}  // namespace tavrinel::platform::nvenc
