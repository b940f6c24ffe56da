#pragma once
// Media Foundation's start-up, shared by every decoder, encoder and camera that uses it. Each
// holder starts it for itself: MFStartup when it opens, matched by one MFShutdown when it goes,
// from whichever thread that is (Media Foundation counts its start-ups, and runs until the last
// holder shuts it down). COM is entered on the opener's thread for the span of the open only and
// left there, since an apartment belongs to a thread and a decoder may be closed on another.

#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "platform/bound_entry_point.hpp"
#include "platform/com_init_guard.hpp"
#include "platform/failed_call.hpp"

namespace tavrinel::platform::mf {

// Why Media Foundation could not be used: the failing call ("CoInitializeEx" or "MFStartup").
struct StartFailure : FailedCall {
    // Its Media Foundation DLL is not on the machine.
    bool module_missing() const { return is_module_missing(hr); }

    // A family's error (a BackendError): NoBackend when Media Foundation is not on the machine, otherwise
    // BackendFailure with the failing call's HRESULT and name.
    template <class Error>
    Error as() const {
        if (module_missing()) return Error::no_backend();
        return Error::backend_failure().with_cause(hr, step);
    }
};

// Media Foundation started, until this goes (MFShutdown); an empty (moved-from or default) one
// holds nothing.
class MediaFoundationStart {
public:
    MediaFoundationStart() = default;
    // MFStartup(MF_VERSION, MFSTARTUP_FULL).
    static Result<MediaFoundationStart, StartFailure> start();

    MediaFoundationStart(MediaFoundationStart&& other) noexcept : held_(other.held_) { other.held_ = false; }
    MediaFoundationStart& operator=(MediaFoundationStart&& other) noexcept;
    MediaFoundationStart(const MediaFoundationStart&) = delete;
    MediaFoundationStart& operator=(const MediaFoundationStart&) = delete;
    ~MediaFoundationStart() { release(); }

    bool held() const { return held_; }

private:
    explicit MediaFoundationStart(bool held) : held_(held) {}
    void release();
    bool held_ = false;
};

// What an opener holds: COM on its own thread (multithreaded; a thread already in a
// single-threaded apartment keeps it) until the open returns, and the start-up, which the opened
// object takes over.
struct MediaFoundationOpen {
    ComInitGuard com;
    MediaFoundationStart started;
};

// CoInitializeEx on the calling thread, then MFStartup.
Result<MediaFoundationOpen, StartFailure> open_media_foundation();

}  // namespace tavrinel::platform::mf
