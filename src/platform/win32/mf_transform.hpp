#pragma once
// Linux stand-in for Media Foundation transforms: the IMFTransform interface with its whole
// documented method table, transform enumeration, the event queue of asynchronous transforms,
// the DXGI device manager and DXGI buffers, sample and memory-buffer creation, and the attribute
// keys, messages, flags and codes of transforms. Documented order and signatures, so fakes of any
// transform (decoder or encoder, audio or video) implement it as the real one is implemented.

#include "platform/win32/d3d11.hpp"
#include "platform/win32/source_reader.hpp"

using ULONG_PTR = std::uintptr_t;

inline constexpr HRESULT MF_E_INVALIDMEDIATYPE = hresult_of(0xC00D36B4u);
inline constexpr HRESULT MF_E_BUFFERTOOSMALL = hresult_of(0xC00D36B1u);
inline constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = hresult_of(0xC00D36B3u);
inline constexpr HRESULT MF_E_NOTACCEPTING = hresult_of(0xC00D36B5u);
inline constexpr HRESULT MF_E_UNEXPECTED = hresult_of(0xC00D36BBu);
inline constexpr HRESULT MF_E_NO_SAMPLE_TIMESTAMP = hresult_of(0xC00D36C8u);
inline constexpr HRESULT MF_E_NO_SAMPLE_DURATION = hresult_of(0xC00D36C9u);
inline constexpr HRESULT MF_E_NO_EVENTS_AVAILABLE = hresult_of(0xC00D3E80u);
inline constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = hresult_of(0xC00D6D60u);
inline constexpr HRESULT MF_E_TRANSFORM_STREAM_CHANGE = hresult_of(0xC00D6D61u);
inline constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = hresult_of(0xC00D6D72u);
inline constexpr HRESULT MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING =
    hresult_of(0xC00D6D74u);
inline constexpr HRESULT MF_E_UNSUPPORTED_D3D_TYPE = hresult_of(0xC00D6D76u);
inline constexpr HRESULT MF_E_TRANSFORM_ASYNC_LOCKED = hresult_of(0xC00D6D77u);

// ---- Collections, events and event generators ----

struct IMFCollection : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetElementCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetElement(DWORD index, IUnknown** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddElement(IUnknown* element) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveElement(DWORD index, IUnknown** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE InsertElementAt(DWORD index, IUnknown* element) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllElements() = 0;
};
inline constexpr IID IID_IMFCollection = {
    0x5bc8a76b, 0x869a, 0x46a3, {0x9b, 0x03, 0xfa, 0x21, 0x8a, 0x66, 0xae, 0xbe}};

using MediaEventType = DWORD;
enum : MediaEventType {
    MEUnknown = 0,
    MEError = 1,
    METransformUnknown = 600,
    METransformNeedInput = 601,
    METransformHaveOutput = 602,
    METransformDrainComplete = 603,
    METransformMarker = 604,
};

struct IMFMediaEvent : IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetType(MediaEventType* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* value) = 0;
};
inline constexpr IID IID_IMFMediaEvent = {
    0xdf598932, 0xf10c, 0x4e39, {0xbb, 0xa2, 0xc3, 0x08, 0xf1, 0x01, 0xda, 0xa3}};

// Only passed through by the library; never called.
struct IMFAsyncResult;
struct IMFAsyncCallback;

inline constexpr DWORD MF_EVENT_FLAG_NO_WAIT = 0x1;

struct IMFMediaEventGenerator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType type, REFGUID extended_type,
                                                 HRESULT status, const PROPVARIANT* value) = 0;
};
inline constexpr IID IID_IMFMediaEventGenerator = {
    0x2cd0bd52, 0xbcd5, 0x4b89, {0xb6, 0x2c, 0xea, 0xdc, 0x0c, 0x03, 0x1e, 0x7d}};

// ---- The transform ----

struct MFT_INPUT_STREAM_INFO {
    LONGLONG hnsMaxLatency;
    DWORD dwFlags;
    DWORD cbSize;
    DWORD cbMaxLookahead;
    DWORD cbAlignment;
};
static_assert(sizeof(MFT_INPUT_STREAM_INFO) == 24);

struct MFT_OUTPUT_STREAM_INFO {
    DWORD dwFlags;
    DWORD cbSize;
    DWORD cbAlignment;
};
static_assert(sizeof(MFT_OUTPUT_STREAM_INFO) == 12);

struct MFT_OUTPUT_DATA_BUFFER {
    DWORD dwStreamID;
    IMFSample* pSample;
    DWORD dwStatus;
    IMFCollection* pEvents;
};
static_assert(sizeof(MFT_OUTPUT_DATA_BUFFER) == 32);

struct MFT_REGISTER_TYPE_INFO {
    GUID guidMajorType;
    GUID guidSubtype;
};
static_assert(sizeof(MFT_REGISTER_TYPE_INFO) == 32);

enum MFT_MESSAGE_TYPE : std::int32_t {
    MFT_MESSAGE_COMMAND_FLUSH = 0,
    MFT_MESSAGE_COMMAND_DRAIN = 0x1,
    MFT_MESSAGE_SET_D3D_MANAGER = 0x2,
    MFT_MESSAGE_DROP_SAMPLES = 0x3,
    MFT_MESSAGE_COMMAND_TICK = 0x4,
    MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
    MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
    MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
    MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
    MFT_MESSAGE_NOTIFY_RELEASE_RESOURCES = 0x10000004,
    MFT_MESSAGE_NOTIFY_REACQUIRE_RESOURCES = 0x10000005,
    MFT_MESSAGE_NOTIFY_EVENT = 0x10000006,
    MFT_MESSAGE_COMMAND_SET_OUTPUT_STREAM_STATE = 0x10000007,
    MFT_MESSAGE_COMMAND_FLUSH_OUTPUT_STREAM = 0x10000008,
    MFT_MESSAGE_COMMAND_MARKER = 0x20000000,
};

// MFT_INPUT_STREAM_INFO::dwFlags
enum : DWORD {
    MFT_INPUT_STREAM_WHOLE_SAMPLES = 0x1,
    MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER = 0x2,
    MFT_INPUT_STREAM_FIXED_SAMPLE_SIZE = 0x4,
    MFT_INPUT_STREAM_HOLDS_BUFFERS = 0x8,
    MFT_INPUT_STREAM_DOES_NOT_ADDREF = 0x100,
    MFT_INPUT_STREAM_REMOVABLE = 0x200,
    MFT_INPUT_STREAM_OPTIONAL = 0x400,
    MFT_INPUT_STREAM_PROCESSES_IN_PLACE = 0x800,
};
// MFT_OUTPUT_STREAM_INFO::dwFlags
enum : DWORD {
    MFT_OUTPUT_STREAM_WHOLE_SAMPLES = 0x1,
    MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER = 0x2,
    MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE = 0x4,
    MFT_OUTPUT_STREAM_DISCARDABLE = 0x8,
    MFT_OUTPUT_STREAM_OPTIONAL = 0x10,
    MFT_OUTPUT_STREAM_PROVIDES_SAMPLES = 0x100,
    MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES = 0x200,
    MFT_OUTPUT_STREAM_LAZY_READ = 0x400,
    MFT_OUTPUT_STREAM_REMOVABLE = 0x800,
};
// MFT_OUTPUT_DATA_BUFFER::dwStatus
enum : DWORD {
    MFT_OUTPUT_DATA_BUFFER_INCOMPLETE = 0x1000000,
    MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE = 0x100,
    MFT_OUTPUT_DATA_BUFFER_STREAM_END = 0x200,
    MFT_OUTPUT_DATA_BUFFER_NOSAMPLE = 0x300,
};
// ProcessOutput's flags and status, SetInputType/SetOutputType's flags, the status queries.
inline constexpr DWORD MFT_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER = 0x1;
inline constexpr DWORD MFT_PROCESS_OUTPUT_REGENERATE_LAST_OUTPUT = 0x2;
inline constexpr DWORD MFT_PROCESS_OUTPUT_STATUS_NEW_STREAMS = 0x100;
inline constexpr DWORD MFT_SET_TYPE_TEST_ONLY = 0x1;
inline constexpr DWORD MFT_INPUT_STATUS_ACCEPT_DATA = 0x1;
inline constexpr DWORD MFT_OUTPUT_STATUS_SAMPLE_READY = 0x1;

struct IMFTransform : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* input_minimum, DWORD* input_maximum,
                                                      DWORD* output_minimum,
                                                      DWORD* output_maximum) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* input_streams, DWORD* output_streams) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD input_id_array_size, DWORD* input_ids,
                                                   DWORD output_id_array_size, DWORD* output_ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD input_stream_id,
                                                         MFT_INPUT_STREAM_INFO* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD output_stream_id,
                                                          MFT_OUTPUT_STREAM_INFO* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD input_stream_id,
                                                               IMFAttributes** attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD output_stream_id,
                                                                IMFAttributes** attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD stream_id) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD streams, DWORD* stream_ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD input_stream_id, DWORD type_index,
                                                            IMFMediaType** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD output_stream_id,
                                                             DWORD type_index,
                                                             IMFMediaType** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInputType(DWORD input_stream_id, IMFMediaType* type,
                                                   DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputType(DWORD output_stream_id, IMFMediaType* type,
                                                    DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD input_stream_id,
                                                          IMFMediaType** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD output_stream_id,
                                                           IMFMediaType** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD input_stream_id, DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG lower_bound, LONGLONG upper_bound) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD input_stream_id, IMFMediaEvent* event) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessInput(DWORD input_stream_id, IMFSample* sample,
                                                   DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD output_buffer_count,
                                                    MFT_OUTPUT_DATA_BUFFER* output_samples,
                                                    DWORD* status) = 0;
};
inline constexpr IID IID_IMFTransform = {
    0xbf94c121, 0x5b05, 0x4e6f, {0x80, 0x00, 0xba, 0x59, 0x89, 0x61, 0x41, 0x4d}};

// MFTEnumEx's flags.
enum _MFT_ENUM_FLAG : UINT32 {
    MFT_ENUM_FLAG_SYNCMFT = 0x1,
    MFT_ENUM_FLAG_ASYNCMFT = 0x2,
    MFT_ENUM_FLAG_HARDWARE = 0x4,
    MFT_ENUM_FLAG_FIELDOFUSE = 0x8,
    MFT_ENUM_FLAG_LOCALMFT = 0x10,
    MFT_ENUM_FLAG_TRANSCODE_ONLY = 0x20,
    MFT_ENUM_FLAG_SORTANDFILTER = 0x40,
    MFT_ENUM_FLAG_SORTANDFILTER_APPROVED_ONLY = 0xC0,
    MFT_ENUM_FLAG_SORTANDFILTER_WEB_ONLY = 0x140,
    MFT_ENUM_FLAG_SORTANDFILTER_WEB_ONLY_EDGEMODE = 0x240,
    MFT_ENUM_FLAG_UNTRUSTED_STOREMFT = 0x400,
    MFT_ENUM_FLAG_ALL = 0x3F,
};

// The activation objects of the transforms registered in a category that take the input type
// and give the output type (either may be null: any), in an array the caller frees with
// CoTaskMemFree after releasing each object.
HRESULT MFTEnumEx(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input_type,
                  const MFT_REGISTER_TYPE_INFO* output_type, IMFActivate*** activates,
                  UINT32* count);

HRESULT MFCreateSample(IMFSample** sample);
HRESULT MFCreateMemoryBuffer(DWORD max_length, IMFMediaBuffer** buffer);

// ---- Direct3D: the device manager and DXGI buffers ----

// One interface under two names: ID3D10Multithread has ID3D11Multithread's methods, in the same
// order, under the same IID, so one object answers for both.
using ID3D10Multithread = ID3D11Multithread;
inline constexpr IID IID_ID3D10Multithread = {
    0x9b7e4e00, 0x342c, 0x4106, {0xa1, 0x9f, 0x4f, 0x27, 0x04, 0xf6, 0x89, 0xf0}};

struct IMFDXGIDeviceManager : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE device, REFIID riid, void** service) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockDevice(HANDLE device, REFIID riid, void** unknown,
                                                 BOOL block) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE* device) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetDevice(IUnknown* device, UINT reset_token) = 0;
    virtual HRESULT STDMETHODCALLTYPE TestDevice(HANDLE device) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockDevice(HANDLE device, BOOL save_state) = 0;
};
inline constexpr IID IID_IMFDXGIDeviceManager = {
    0xeb533d5d, 0x2db6, 0x40f8, {0x97, 0xa9, 0x49, 0x46, 0x92, 0x01, 0x4f, 0x07}};

HRESULT MFCreateDXGIDeviceManager(UINT* reset_token, IMFDXGIDeviceManager** manager);

struct IMFDXGIBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetResource(REFIID riid, LPVOID* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSubresourceIndex(UINT* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUnknown(REFIID guid, REFIID riid, LPVOID* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUnknown(REFIID guid, IUnknown* data) = 0;
};
inline constexpr IID IID_IMFDXGIBuffer = {
    0xe7174cfa, 0x1c9e, 0x48b1, {0x88, 0x66, 0x62, 0x62, 0x26, 0xbf, 0xc2, 0x58}};

HRESULT MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* surface, UINT subresource_index,
                                  BOOL bottom_up_when_linear, IMFMediaBuffer** buffer);

// ---- Attribute keys, categories and subtypes ----

inline constexpr GUID MFT_CATEGORY_VIDEO_DECODER = {
    0xd6c02d4b, 0x6833, 0x45b4, {0x97, 0x1a, 0x05, 0xa4, 0xb0, 0x4b, 0xab, 0x91}};
inline constexpr GUID MFT_CATEGORY_VIDEO_ENCODER = {
    0xf79eac7d, 0xe545, 0x4387, {0xbd, 0xee, 0xd6, 0x47, 0xd7, 0xbd, 0xe4, 0x2a}};
inline constexpr GUID MFT_CATEGORY_AUDIO_DECODER = {
    0x9ea73fb4, 0xef7a, 0x4559, {0x8d, 0x5d, 0x71, 0x9d, 0x8f, 0x04, 0x26, 0xc7}};
inline constexpr GUID MFT_CATEGORY_AUDIO_ENCODER = {
    0x91c64bd0, 0xf91e, 0x4d8c, {0x92, 0x76, 0xdb, 0x24, 0x82, 0x79, 0xd9, 0x75}};

// Transform attributes (GetAttributes).
inline constexpr GUID MF_TRANSFORM_ASYNC = {
    0xf81a699a, 0x649a, 0x497d, {0x8c, 0x73, 0x29, 0xf8, 0xfe, 0xd6, 0xad, 0x7a}};
inline constexpr GUID MF_TRANSFORM_ASYNC_UNLOCK = {
    0xe5666d6b, 0x3422, 0x4eb6, {0xa4, 0x21, 0xda, 0x7d, 0xb1, 0xf8, 0xe2, 0x07}};
inline constexpr GUID MF_SA_D3D_AWARE = {
    0xeaa35c29, 0x775e, 0x488e, {0x9b, 0x61, 0xb3, 0x28, 0x3e, 0x49, 0x58, 0x3b}};
inline constexpr GUID MF_SA_D3D11_AWARE = {
    0x206b4fc8, 0xfcf9, 0x4c51, {0xaf, 0xe3, 0x97, 0x64, 0x36, 0x9e, 0x33, 0xa0}};
inline constexpr GUID MFT_ENUM_HARDWARE_URL_Attribute = {
    0x2fb866ac, 0xb078, 0x4942, {0xab, 0x6c, 0x00, 0x3d, 0x05, 0xcd, 0xa6, 0x74}};
inline constexpr GUID MFT_FRIENDLY_NAME_Attribute = {
    0x314ffbae, 0x5b41, 0x4c95, {0x9c, 0x19, 0x4e, 0x7d, 0x58, 0x6f, 0xac, 0xe3}};
inline constexpr GUID MF_LOW_LATENCY = {
    0x9c27891a, 0xed7a, 0x40e1, {0x88, 0xe8, 0xb2, 0x27, 0x27, 0xa0, 0x24, 0xee}};

// Media type attributes.
inline constexpr GUID MF_MT_INTERLACE_MODE = {
    0xe2724bb8, 0xe676, 0x4806, {0xb4, 0xb2, 0xa8, 0xd6, 0xef, 0xb4, 0x4c, 0xcd}};
inline constexpr GUID MF_MT_MPEG_SEQUENCE_HEADER = {
    0x3c036de7, 0x3ad0, 0x4c9e, {0x92, 0x16, 0xee, 0x6d, 0x6a, 0xc2, 0x1c, 0xb3}};
inline constexpr GUID MF_MT_DEFAULT_STRIDE = {
    0x644b4e48, 0x1e02, 0x4516, {0xb0, 0xeb, 0xc0, 0x1c, 0xa9, 0xd4, 0x9a, 0xc6}};
inline constexpr GUID MF_MT_MINIMUM_DISPLAY_APERTURE = {
    0xd7388766, 0x18fe, 0x48c6, {0xa1, 0x77, 0xee, 0x89, 0x48, 0x67, 0xc8, 0xc4}};
inline constexpr GUID MF_MT_FRAME_RATE = {
    0xc459a2e8, 0x3d2c, 0x4e44, {0xb1, 0x32, 0xfe, 0xe5, 0x15, 0x6c, 0x7b, 0xb0}};
inline constexpr GUID MF_MT_PIXEL_ASPECT_RATIO = {
    0xc6376a1e, 0x8d0a, 0x4027, {0xbe, 0x45, 0x6d, 0x9a, 0x0a, 0xd3, 0x9b, 0xb6}};
inline constexpr GUID MF_MT_AVG_BITRATE = {
    0x20332624, 0xfb0d, 0x4d9e, {0xbd, 0x0d, 0xcb, 0xf6, 0x78, 0x6c, 0x10, 0x2e}};
inline constexpr GUID MF_MT_MPEG2_PROFILE = {
    0xad76a80b, 0x2d5c, 0x4e0b, {0xb3, 0x75, 0x64, 0xe5, 0x20, 0x13, 0x70, 0x36}};
inline constexpr GUID MF_MT_ALL_SAMPLES_INDEPENDENT = {
    0xc9173739, 0x5e56, 0x461c, {0xb7, 0x13, 0x46, 0xfb, 0x99, 0x5c, 0xb9, 0x5f}};
inline constexpr GUID MF_MT_FIXED_SIZE_SAMPLES = {
    0xb8ebefaf, 0xb718, 0x4e04, {0xb0, 0xa9, 0x11, 0x67, 0x75, 0xe3, 0x32, 0x1b}};
inline constexpr GUID MF_MT_USER_DATA = {
    0xb6bc765f, 0x4c3b, 0x40a4, {0xbd, 0x51, 0x25, 0x35, 0xb6, 0x6f, 0xe0, 0x9d}};
inline constexpr GUID MF_MT_AUDIO_NUM_CHANNELS = {
    0x37e48bf5, 0x645e, 0x4c5b, {0x89, 0xde, 0xad, 0xa9, 0xe2, 0x9b, 0x69, 0x6a}};
inline constexpr GUID MF_MT_AUDIO_SAMPLES_PER_SECOND = {
    0x5faeeae7, 0x0290, 0x4c31, {0x9e, 0x8a, 0xc5, 0x34, 0xf6, 0x8d, 0x9d, 0xba}};
inline constexpr GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND = {
    0x1aab75c8, 0xcfef, 0x451c, {0xab, 0x95, 0xac, 0x03, 0x4b, 0x8e, 0x17, 0x31}};
inline constexpr GUID MF_MT_AUDIO_BLOCK_ALIGNMENT = {
    0x322de230, 0x9eeb, 0x43bd, {0xab, 0x7a, 0xff, 0x41, 0x22, 0x51, 0x54, 0x1d}};
inline constexpr GUID MF_MT_AUDIO_BITS_PER_SAMPLE = {
    0xf2deb57f, 0x40fa, 0x4764, {0xaa, 0x33, 0xed, 0x4f, 0x2d, 0x1f, 0xf6, 0x69}};
inline constexpr GUID MF_MT_AAC_PAYLOAD_TYPE = {
    0xbfbabe79, 0x7434, 0x4d1c, {0x94, 0xf0, 0x72, 0xa3, 0xb9, 0xe1, 0x71, 0x88}};
inline constexpr GUID MFSampleExtension_CleanPoint = {
    0x9cdf01d8, 0xa0f0, 0x43ba, {0xb0, 0x77, 0xea, 0xa0, 0x6c, 0xbd, 0x72, 0x8a}};
// The decode time of an encoder's output sample, in 100 ns units (UINT64 holding a LONGLONG).
inline constexpr GUID MFSampleExtension_DecodeTimestamp = {
    0x73a954d4, 0x09e2, 0x4861, {0xbe, 0xfc, 0x94, 0xbd, 0x97, 0xc0, 0x8e, 0x6e}};

enum MFVideoInterlaceMode : UINT32 {
    MFVideoInterlace_Unknown = 0,
    MFVideoInterlace_Progressive = 2,
};

inline constexpr GUID MFMediaType_Audio = {
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// Video subtypes: the FOURCC in the first field of the base GUID.
inline constexpr GUID MFVideoFormat_H264 = {
    0x34363248, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFVideoFormat_HEVC = {
    0x43564548, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFVideoFormat_AV1 = {
    0x31305641, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFVideoFormat_VP90 = {
    0x30395056, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFVideoFormat_ARGB32 = {
    0x00000015, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// Audio subtypes: the WAVE_FORMAT tag in the first field of the base GUID.
inline constexpr GUID MFAudioFormat_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFAudioFormat_Float = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFAudioFormat_AAC = {
    0x00001610, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFAudioFormat_Opus = {
    0x0000704f, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
