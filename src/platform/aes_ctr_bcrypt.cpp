// The counter-mode keystream from Windows CNG. CNG has AES but no counter mode, so the counter
// blocks are encrypted in ECB mode, a batch at a time, and XORed in here.
#if defined(_WIN32)

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/aes_ctr.hpp"
#include "core/fault.hpp"

namespace tavrinel::platform {

namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kBatchBlocks = 256;  // 4 KiB of keystream per call into CNG

bool succeeded(NTSTATUS status) { return status >= 0; }

struct AesProvider {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    ULONG key_object_size = 0;
};

// Opened once and kept for the process: opening a provider costs far more than a sample.
const AesProvider& aes_ecb_provider() {
    static const AesProvider provider = [] {
        AesProvider opened;
        if (!succeeded(BCryptOpenAlgorithmProvider(&opened.algorithm, BCRYPT_AES_ALGORITHM,
                                                   nullptr, 0))) {
            raise_fault("the system's AES cipher is not available");
        }
        auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB));
        const auto mode_size = static_cast<ULONG>(sizeof(BCRYPT_CHAIN_MODE_ECB));
        ULONG written = 0;
        if (!succeeded(BCryptSetProperty(opened.algorithm, BCRYPT_CHAINING_MODE, mode, mode_size, 0)) ||
            !succeeded(BCryptGetProperty(opened.algorithm, BCRYPT_OBJECT_LENGTH,
                                         reinterpret_cast<PUCHAR>(&opened.key_object_size),
                                         sizeof(opened.key_object_size), &written, 0))) {
            raise_fault("the system's AES cipher has no ECB mode");
        }
        return opened;
    }();
    return provider;
}

}  // namespace

struct Aes128Ctr::State {
    BCRYPT_KEY_HANDLE key = nullptr;
    std::vector<UCHAR> key_object;  // the expanded key, in memory we own and wipe
    CounterBlock counter{};
    std::array<std::uint8_t, kBatchBlocks * kBlock> counters{};
    std::array<std::uint8_t, kBatchBlocks * kBlock> keystream{};
    std::size_t keystream_used = 0;
    std::size_t keystream_size = 0;

    ~State() {
        if (key != nullptr) BCryptDestroyKey(key);
        SecureZeroMemory(key_object.data(), key_object.size());
        SecureZeroMemory(keystream.data(), keystream.size());
    }

    // Enough whole blocks of keystream for `wanted` more bytes, at most one batch.
    void refill(std::size_t wanted) {
        const std::size_t blocks = std::min(kBatchBlocks, (wanted + kBlock - 1) / kBlock);
        for (std::size_t i = 0; i < blocks; ++i) {
            std::copy(counter.begin(), counter.end(), counters.begin() + static_cast<std::ptrdiff_t>(i * kBlock));
            increment(counter);
        }
        const auto length = static_cast<ULONG>(blocks * kBlock);
        ULONG written = 0;
        if (!succeeded(BCryptEncrypt(key, counters.data(), length, nullptr, nullptr, 0,
                                     keystream.data(), length, &written, 0)) ||
            written != length) {
            raise_fault("the system's AES cipher failed");
        }
        keystream_used = 0;
        keystream_size = length;
    }
};

Aes128Ctr::Aes128Ctr(std::span<const std::uint8_t, 16> key, const CounterBlock& counter)
    : state_(std::make_unique<State>()) {
    const AesProvider& provider = aes_ecb_provider();
    state_->key_object.resize(provider.key_object_size);
    state_->counter = counter;
    if (!succeeded(BCryptGenerateSymmetricKey(
            provider.algorithm, &state_->key, state_->key_object.data(),
            static_cast<ULONG>(state_->key_object.size()), const_cast<PUCHAR>(key.data()),
            static_cast<ULONG>(key.size()), 0))) {
        raise_fault("the system's AES cipher refused a 16-byte key");
    }
}

Aes128Ctr::~Aes128Ctr() = default;

void Aes128Ctr::apply(std::span<std::uint8_t> data) {
    State& state = *state_;
    for (std::size_t at = 0; at < data.size();) {
        if (state.keystream_used == state.keystream_size) state.refill(data.size() - at);
        const std::size_t length =
            std::min(data.size() - at, state.keystream_size - state.keystream_used);
        const std::uint8_t* stream = state.keystream.data() + state.keystream_used;
        for (std::size_t i = 0; i < length; ++i) data[at + i] ^= stream[i];
        at += length;
        state.keystream_used += length;
    }
}

}  // namespace tavrinel::platform

#endif  // defined(_WIN32)
