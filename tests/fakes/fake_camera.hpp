#pragma once
// A scripted Media Foundation camera stack for the Linux stand-in: capture-device enumeration,
// activation into a media source, the synchronous source reader with its native and current
// media types, and samples whose buffers are plain, 2-D, or 2-D with bounds (IMF2DBuffer2),
// each written from the components' documented contracts (Microsoft's pages for
// MFEnumDeviceSources, IMFActivate, IMFMediaSource and IMFSourceReader, named beside each behaviour
// in fake_camera.cpp). Every call is logged ("Interface::Method") and any can be made to fail with
// a chosen HRESULT.
//
// Its hooks stay installed while the system lives (fakes/registry_hooks).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/registry_hooks.hpp"
#include "platform/source_reader.hpp"

namespace tavrinel::fakes {

// The memory behind one sample's buffer.
struct FakePictureBuffer {
    enum class Kind {
        Plain,        // IMFMediaBuffer only: Lock gives the memory as its current length
        TwoD,         // also IMF2DBuffer: Lock2D gives the top row and the pitch
        TwoDBounded,  // also IMF2DBuffer2: Lock2DSize adds the memory's start and length
    };
    Kind kind = Kind::TwoDBounded;
    std::vector<std::uint8_t> memory;  // the whole memory the buffer locks
    std::size_t top_row = 0;           // offset of scan line 0 in memory
    std::int32_t pitch = 0;            // negative for a bottom-up picture
    DWORD contiguous_length = 0;       // what GetContiguousLength answers
};

// What one ReadSample call answers.
struct FakeRead {
    HRESULT result = S_OK;
    DWORD flags = 0;
    bool has_sample = true;                   // false: the call gives no sample
    std::optional<FakePictureBuffer> buffer;  // none: a sample without buffers
};

struct FakeSourceCamera {
    std::optional<std::u16string> symbolic_link;
    std::optional<std::u16string> friendly_name;
    std::vector<GUID> native_subtypes;    // GetNativeMediaType's list, in order
    std::vector<GUID> accepted_subtypes;  // what SetCurrentMediaType takes
    UINT32 width = 0;
    UINT32 height = 0;
    // MF_MT_DEFAULT_STRIDE of the media types, when given: the stride of the contiguous picture,
    // "positive for top-down images, and negative for bottom-up images", and possibly wider than
    // a row (the attribute's documentation). Plain buffers hold their rows so.
    std::optional<std::int32_t> default_stride;
    // Another application streams from the camera: the first ReadSample answers
    // MF_E_HW_MFT_FAILED_START_STREAMING with the error flag, and the reader takes no more reads.
    bool in_use = false;
    std::vector<FakeRead> reads;
    // Once the scripted reads are used up: block until the media source is shut down (the read
    // then fails with MF_E_SHUTDOWN), or answer the end of the stream.
    bool block_when_done = false;
    // A null entry before this camera in the array MFEnumDeviceSources hands out.
    bool null_before = false;
};

class MfObjectLog;

class FakeCameraSystem {
public:
    explicit FakeCameraSystem(std::vector<FakeSourceCamera> cameras);
    // The enumeration alone (MFCreateAttributes and MFEnumDeviceSources), logged to and failing
    // through the given log: the cameras a machine lists when nothing opens one.
    FakeCameraSystem(std::vector<FakeSourceCamera> cameras, std::shared_ptr<MfObjectLog> log);
    ~FakeCameraSystem();
    FakeCameraSystem(const FakeCameraSystem&) = delete;
    FakeCameraSystem& operator=(const FakeCameraSystem&) = delete;

    // Every later call of the named function or method answers hr.
    void fail(const std::string& call, HRESULT hr);
    std::vector<std::string> calls() const;
    // The subtypes SetCurrentMediaType was asked for, in order.
    std::vector<GUID> requested_subtypes() const;
    // Waits until a ReadSample call blocks waiting for the source's shutdown.
    void wait_until_blocked() const;
    // The name of the thread the reader was read on.
    std::string reader_thread_name() const;
    // Buffer locks not yet unlocked.
    int locks_held() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;  // taken back first, when the fake goes
};

}  // namespace tavrinel::fakes
