/*
 * Wraps the runtime's C exports in a typed C++ object for tests. Construction loads the library,
 * resolves each export into a function pointer and then resets the runtime; a failure to load or
 * resolve throws, so a constructed object has no null pointer. The scripting methods forward
 * straight to those pointers, while the reading ones turn raw buffers and byte counts into
 * vectors, strings and a success flag. The script and the log live in the library, not in this
 * object.
 */
#pragma once
// The stand-in oneVPL runtime (fake_mfx.cpp) loaded into the test process and scripted through its
// exports (fake_mfx.h). While this object lives the runtime is loaded, so the library's load of the
// bare name libmfxhw64.dll finds it (on Linux by its soname), or libmfx64-gen.dll for the build
// under that name.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/dynlib/fake_mfx.h"
#include "platform/dyn_lib.hpp"

namespace tavrinel::fakes {

class FakeMfxRuntime {
public:
    explicit FakeMfxRuntime(const std::string& path) : library_(load(path)) {
        bind(reset_, "fake_mfx_reset");
        bind(add_output_, "fake_mfx_add_output");
        bind(fail_, "fake_mfx_fail");
        bind(empty_drains_, "fake_mfx_empty_drains");
        bind(intel_adapter_, "fake_mfx_intel_adapter");
        bind(hold_frames_, "fake_mfx_hold_frames");
        bind(query_align_, "fake_mfx_query_align");
        bind(warn_frames_, "fake_mfx_warn_frames");
        bind(log_, "fake_mfx_log");
        bind(recorded_, "fake_mfx_recorded");
        bind(open_sessions_, "fake_mfx_open_sessions");
        bind(unclosed_, "fake_mfx_unclosed_encoders");
        // Comes after the binds because it calls through one of them; it drops any script or log
        // left by an earlier user of the same loaded library.
        reset_();
    }

    void add_output(const std::vector<std::uint8_t>& bytes, std::uint16_t frame_type) {
        add_output_(bytes.data(), static_cast<std::uint32_t>(bytes.size()), frame_type);
    }
    void fail(const std::string& entry, std::int32_t status, std::uint32_t times = 0) { fail_(entry.c_str(), status, times); }
    void empty_drains(std::uint32_t count) { empty_drains_(count); }
    void intel_adapter(int index) { intel_adapter_(index); }
    void hold_frames(std::uint32_t count) { hold_frames_(count); }
    void query_align(std::uint16_t alignment) { query_align_(alignment); }
    void warn_frames(std::int32_t status, std::uint32_t times) { warn_frames_(status, times); }
    std::vector<std::string> calls() const {
        // The first call only asks for the length. For a log of "A\nB" it answers 3, so the buffer
        // gets 4 bytes, and the spare one is cut off after the copy.
        std::string joined(log_(nullptr, 0) + 1, '\0');
        log_(joined.data(), static_cast<std::uint32_t>(joined.size()));
        joined.resize(joined.size() - 1);
        std::vector<std::string> out;
        // With "A\nB", at goes 0, 2, 4 and yields "A" and "B"; an empty log skips the loop and
        // gives no entries.
        for (std::size_t at = 0; at < joined.size();) {
            std::size_t end = joined.find('\n', at);
            if (end == std::string::npos) end = joined.size();
            out.push_back(joined.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    template <class T>
    bool recorded(const std::string& entry, T& out, std::uint32_t index = 0) const {
        // Raw bytes are written over out, so T must be the plain structure recorded for that
        // entry. On false, don't rely on its contents.
        return recorded_(entry.c_str(), index, &out, sizeof(T)) == sizeof(T);
    }
    std::vector<std::uint8_t> surface_bytes(std::uint32_t index, std::size_t size) const {
        std::vector<std::uint8_t> out(size);
        // Shrinks to the bytes really copied, so a short result shows in the vector's size. Pitch
        // 64 and height 64 need a size of 4096 + 2048 = 6144.
        out.resize(recorded_("surface.bytes", index, out.data(), static_cast<std::uint32_t>(size)));
        return out;
    }
    int open_sessions() const { return open_sessions_(); }
    int unclosed_encoders() const { return unclosed_(); }

private:
    static platform::DynLib load(const std::string& path) {
        auto library = platform::DynLib::open(path);
        if (!library) throw std::runtime_error("cannot load the stand-in oneVPL runtime " + path);
        return std::move(*library);
    }
    template <class Fn>
    void bind(Fn& fn, const char* name) {
        // Fn is deduced from the field, so the field's declared type decides the signature used;
        // nothing checks it against the export.
        fn = library_.function<Fn>(name);
        if (fn == nullptr) throw std::runtime_error(std::string("stand-in oneVPL runtime lacks ") + name);
    }

    // Must outlive the pointers below, which point into the loaded library.
    platform::DynLib library_;
    FakeMfxReset reset_ = nullptr;
    FakeMfxAddOutput add_output_ = nullptr;
    FakeMfxFail fail_ = nullptr;
    FakeMfxEmptyDrains empty_drains_ = nullptr;
    FakeMfxIntelAdapter intel_adapter_ = nullptr;
    FakeMfxHoldFrames hold_frames_ = nullptr;
    FakeMfxQueryAlign query_align_ = nullptr;
    FakeMfxWarnFrames warn_frames_ = nullptr;
    FakeMfxLog log_ = nullptr;
    FakeMfxRecorded recorded_ = nullptr;
    FakeMfxOpenSessions open_sessions_ = nullptr;
    FakeMfxUnclosedEncoders unclosed_ = nullptr;
};

}  // namespace tavrinel::fakes
