#pragma once
// The stand-in NVENC runtime (fake_nvenc.cpp) loaded into the test process and scripted through
// its exports (fake_nvenc.h). While this object lives the runtime is loaded, so the library's own
// load of nvEncodeAPI64.dll finds it: on Linux by its soname, on Windows beside the program.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/dynlib/fake_nvenc.h"
#include "fakes/fake_gpu.hpp"
#include "platform/decl/nvenc_api.hpp"
#include "platform/dyn_lib.hpp"

namespace tavrinel::fakes {

// An adapter of the scripted GPU with NVIDIA's DXGI vendor id, the only kind the stand-in opens
// sessions on.
inline FakeGpuAdapter nvidia_adapter_at(LUID luid) {
    FakeGpuAdapter adapter = adapter_at(luid, u"Scripted NVIDIA GPU");
    adapter.vendor_id = 0x10DE;
    return adapter;
}

class FakeNvencRuntime {
public:
    // path: where the stand-in was built (Linux), or its file name beside the program (Windows).
    explicit FakeNvencRuntime(const std::string& path) : library_(load(path)) {
        bind(reset_, "fake_nvenc_reset");
        bind(max_version_, "fake_nvenc_set_max_version");
        bind(offer_, "fake_nvenc_offer_codecs");
        bind(add_output_, "fake_nvenc_add_output");
        bind(fail_, "fake_nvenc_fail");
        bind(hold_, "fake_nvenc_hold_pictures");
        bind(log_, "fake_nvenc_log");
        bind(recorded_, "fake_nvenc_recorded");
        bind(live_, "fake_nvenc_live_objects");
        bind(leaked_, "fake_nvenc_leaked_objects");
        bind(after_device_, "fake_nvenc_destroyed_after_device");
        reset_();
    }

    // Back to a fresh runtime (fake_nvenc.h).
    void reset() { reset_(); }
    // What NvEncodeAPIGetMaxSupportedVersion answers: major << 4 | minor.
    void set_max_version(std::uint32_t version) { max_version_(version); }
    void offer_codecs(const std::vector<GUID>& guids) { offer_(guids.data(), static_cast<std::uint32_t>(guids.size())); }
    void add_output(const std::vector<std::uint8_t>& bytes, std::uint32_t picture_type) {
        add_output_(bytes.data(), static_cast<std::uint32_t>(bytes.size()), picture_type);
    }
    // The next `count` pictures are held back (NV_ENC_ERR_NEED_MORE_INPUT) until a later one is taken.
    void hold_pictures(std::uint32_t count) { hold_(count); }
    // The next `times` calls of the entry point answer the status; 0: every call.
    void fail(const std::string& entry, std::int32_t status, std::uint32_t times = 0) { fail_(entry.c_str(), status, times); }
    std::vector<std::string> calls() const {
        std::string joined(log_(nullptr, 0) + 1, '\0');
        log_(joined.data(), static_cast<std::uint32_t>(joined.size()));
        joined.resize(joined.size() - 1);
        std::vector<std::string> out;
        std::size_t at = 0;
        while (!joined.empty() && at <= joined.size()) {
            const std::size_t end = joined.find('\n', at);
            out.push_back(joined.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return out;
    }
    // The structure the entry point was given in its call number `index`; false when none.
    template <class T>
    bool recorded(const std::string& entry, T& out, std::uint32_t index = 0) const {
        return recorded_(entry.c_str(), index, &out, sizeof(T)) == sizeof(T);
    }
    int live_objects() const { return live_(); }
    int leaked_objects() const { return leaked_(); }
    int destroyed_after_device() const { return after_device_(); }

private:
    static platform::DynLib load(const std::string& path) {
        auto library = platform::DynLib::open(path);
        if (!library) throw std::runtime_error("cannot load the stand-in NVENC runtime " + path);
        return std::move(*library);
    }
    template <class Fn>
    void bind(Fn& fn, const char* name) {
        fn = library_.function<Fn>(name);
        if (fn == nullptr) throw std::runtime_error(std::string("stand-in NVENC runtime lacks ") + name);
    }

    platform::DynLib library_;
    FakeNvencReset reset_ = nullptr;
    FakeNvencSetMaxVersion max_version_ = nullptr;
    FakeNvencOfferCodecs offer_ = nullptr;
    FakeNvencAddOutput add_output_ = nullptr;
    FakeNvencFail fail_ = nullptr;
    FakeNvencHoldPictures hold_ = nullptr;
    FakeNvencLog log_ = nullptr;
    FakeNvencRecorded recorded_ = nullptr;
    FakeNvencLiveObjects live_ = nullptr;
    FakeNvencLeakedObjects leaked_ = nullptr;
    FakeNvencDestroyedAfterDevice after_device_ = nullptr;
};

}  // namespace tavrinel::fakes
