#pragma once
// A scripted Opus decoder transform for the Linux stand-in, registered under the class identifier
// of Media Foundation's Opus decoder (CLSID_MSOpusDecoder) and written from Media Foundation's
// documented contract of IMFTransform: one input and one output stream numbered 0; output types
// are offered only once the input type is set (MF_E_TRANSFORM_TYPE_NOT_SET before), and
// MF_E_NO_MORE_TYPES past the last; a type the transform does not offer is refused with
// MF_E_INVALIDMEDIATYPE; the output stream's sample size is known only once an output type is set.
// The input type must be audio, MFAudioFormat_Opus, with a non-zero rate and channel count; the
// transform offers 32-bit float at that rate and channel count, sized for Opus's longest frame
// (120 ms). It decodes nothing: it stands in for what the support probe asks of the transform.
// Any call can be made to fail; every call is logged ("IMFTransform::Method", ...).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes/registry_hooks.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::fakes {

// What the library set as the input type.
struct FakeOpusInput {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
};

class FakeOpusDecoderSystem {
public:
    FakeOpusDecoderSystem();
    ~FakeOpusDecoderSystem();
    FakeOpusDecoderSystem(const FakeOpusDecoderSystem&) = delete;
    FakeOpusDecoderSystem& operator=(const FakeOpusDecoderSystem&) = delete;

    // Every later call of the named function or method answers hr; a success code lets the call
    // work again.
    void fail(const std::string& call, HRESULT hr);
    std::vector<std::string> calls() const;
    FakeOpusInput input() const;
    // Transforms made and not yet released.
    int live_transforms() const;

    // The class identifier of the Opus decoder transform.
    static const CLSID kClass;

    struct State;

private:
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;  // taken back first, when the fake goes
};

}  // namespace tavrinel::fakes
