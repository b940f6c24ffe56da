#pragma once
// A scripted AAC decoder transform for the Linux stand-in, written from Media Foundation's
// documented contracts of IMFTransform and of the AAC decoder: a synchronous transform with one
// input and one output stream; the input type (raw AAC, its AudioSpecificConfig after the
// HEAACWAVEINFO fields of MF_MT_USER_DATA) must be set before any output type is offered; the
// output types offered are 32-bit float and 16-bit PCM in the scripted order, at the rate and
// channel count the stream decodes to (SBR doubles the input type's rate, parametric stereo makes
// stereo of a mono core); the client allocates every output sample; ProcessInput refuses input
// while output is pending (MF_E_NOTACCEPTING); a change of output format is announced by
// ProcessOutput with MF_E_TRANSFORM_STREAM_CHANGE, after which no output comes until a new output
// type is set. Like the real decoder, output trails input by one access unit until a drain.
//
// Each access unit decodes to one block whose every sample is (first payload byte) / 256, as
// float or as 16-bit PCM (x 32768) by the output type set. Media types, samples and memory buffers
// are the shared ones of fakes/fake_mf_buffers. Any call can be made to fail; every call is logged
// ("IMFTransform::Method", "MFCreateSample", ...).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes/registry_hooks.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::fakes {

enum class FakePcmType { Float32, Pcm16 };

struct FakeAacDecoderScript {
    std::vector<FakePcmType> offered = {FakePcmType::Float32, FakePcmType::Pcm16};
    bool sbr = false;
    bool parametric_stereo = false;
    // After this many blocks went out the output format changes to changed_rate and
    // changed_channels (0: never).
    std::size_t change_after_blocks = 0;
    std::uint32_t changed_rate = 0;
    std::uint16_t changed_channels = 0;
};

// What the library set as the input type.
struct FakeAacInput {
    GUID subtype{};
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t payload_type = 0xFFFFFFFF;
    std::vector<std::uint8_t> user_data;
};

class FakeAacDecoderSystem {
public:
    explicit FakeAacDecoderSystem(FakeAacDecoderScript script = {});
    ~FakeAacDecoderSystem();
    FakeAacDecoderSystem(const FakeAacDecoderSystem&) = delete;
    FakeAacDecoderSystem& operator=(const FakeAacDecoderSystem&) = delete;

    // Every later call of the named function or method answers hr; a success code lets the call
    // work again.
    void fail(const std::string& call, HRESULT hr);
    std::vector<std::string> calls() const;
    FakeAacInput input() const;
    // The sample time of every access unit the transform took, in order.
    std::vector<LONGLONG> input_times() const;

    // The class identifier of the AAC decoder transform.
    static const CLSID kClass;

    struct State;

private:
    std::shared_ptr<State> state_;
    RegistryHooks hooks_;  // taken back first, when the fake goes
};

}  // namespace tavrinel::fakes
