// The counter-mode keystream from OpenSSL's libcrypto (AES-NI where the processor has it). Its
// CTR mode counts over all 128 bits and carries a partly used block from one update to the next.
#if !defined(_WIN32)

#include <openssl/evp.h>

#include <algorithm>

#include "platform/aes_ctr.hpp"
#include "core/fault.hpp"

namespace tavrinel::platform {

namespace {

// Fetched once: an implicit fetch on every initialisation would cost more than a small sample.
const EVP_CIPHER* aes_128_ctr() {
    static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr);
    if (cipher == nullptr) raise_fault("the system's AES-128-CTR cipher is not available");
    return cipher;
}

}  // namespace

struct Aes128Ctr::State {
    EVP_CIPHER_CTX* context = nullptr;

    // Frees and cleanses the expanded key.
    ~State() { EVP_CIPHER_CTX_free(context); }
};

Aes128Ctr::Aes128Ctr(std::span<const std::uint8_t, 16> key, const CounterBlock& counter)
    : state_(std::make_unique<State>()) {
    state_->context = EVP_CIPHER_CTX_new();
    if (state_->context == nullptr) raise_fault("no memory for an AES context");
    if (EVP_EncryptInit_ex2(state_->context, aes_128_ctr(), key.data(), counter.data(), nullptr) != 1) {
        raise_fault("the system's AES-128-CTR cipher refused a 16-byte key");
    }
}

Aes128Ctr::~Aes128Ctr() = default;

void Aes128Ctr::apply(std::span<std::uint8_t> data) {
    // The update length is an int: long ranges go in pieces, which continue the stream.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    while (!data.empty()) {
        const std::size_t length = std::min(data.size(), kPiece);
        int written = 0;
        if (EVP_EncryptUpdate(state_->context, data.data(), &written, data.data(),
                              static_cast<int>(length)) != 1 ||
            static_cast<std::size_t>(written) != length) {
            raise_fault("the system's AES-128-CTR cipher failed");
        }
        data = data.subspan(length);
    }
}

}  // namespace tavrinel::platform

#endif  // !defined(_WIN32)
