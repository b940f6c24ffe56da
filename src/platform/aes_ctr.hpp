#pragma once
// AES-128 (FIPS-197) in counter mode, from the system's crypto library: OpenSSL's libcrypto on
// Linux (aes_ctr_openssl.cpp), Windows CNG on Windows (aes_ctr_bcrypt.cpp).

#include <cstdint>
#include <memory>
#include <span>

#include "platform/counter_block.hpp"

namespace tavrinel::platform {

// One keystream: AES-128-Encrypt(key, counter), then of counter + 1, and so on, the counter
// wrapping from all ones to zero. Each apply() XORs the next bytes of the stream into the data,
// so consecutive ranges form one stream: a range that ends inside a 16-byte keystream block
// leaves the rest of that block to the next one. The key is expanded once, at construction, and
// the expanded key is wiped when the object goes. A failure of the system cipher is a fault.
class Aes128Ctr {
public:
    Aes128Ctr(std::span<const std::uint8_t, 16> key, const CounterBlock& counter);
    ~Aes128Ctr();
    Aes128Ctr(const Aes128Ctr&) = delete;
    Aes128Ctr& operator=(const Aes128Ctr&) = delete;

    void apply(std::span<std::uint8_t> data);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavrinel::platform
