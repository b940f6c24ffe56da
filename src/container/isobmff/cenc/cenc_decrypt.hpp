#pragma once
// 'cenc' sample decryption: AES-128 in counter mode over a whole sample or over the protected
// ranges of its subsamples, which form one keystream.

#include <cstdint>
#include <span>

#include "container/isobmff/cenc/cenc_error.hpp"
#include "platform/counter_block.hpp"
#include "container/isobmff/cenc/sample_encryption.hpp"
#include "container/isobmff/cenc/track_encryption.hpp"
#include "core/result.hpp"

namespace tavrinel::container::isobmff {

// 8 bytes: the IV followed by 8 zero bytes; 16 bytes: the IV itself; any other length is
// BadKeyOrIv.
Result<platform::CounterBlock, CencError> normalize_iv(std::span<const std::uint8_t> iv);

// Decrypts `data` in place. Without subsamples the whole data is decrypted; with them, each
// pair's clear bytes are skipped and its protected bytes decrypted, continuing the keystream, and
// bytes after the last pair stay as they are. A pair reaching past the data is SubsampleOverrun
// (the ranges before it stay decrypted); a non-zero crypt count (a pattern, which 'cenc' never
// uses) is BadPattern; a key of any length but 16 is BadKeyOrIv.
Status<CencError> cenc_decrypt(std::span<const std::uint8_t> key, const platform::CounterBlock& counter,
                               std::uint8_t crypt_blocks, std::uint8_t skip_blocks,
                               std::span<std::uint8_t> data, std::span<const Subsample> subsamples);

// One sample of a protected track, in place, with the IV and ranges its 'senc' entry gives
// (entry may be null: no entry for this sample). The entry's IV of 8 or 16 bytes is the counter
// block; an entry without IV, or no entry, takes the track's constant IV (no entry: the whole
// sample). Whenever the sample cannot be decrypted (IV of another length, no IV anywhere) the
// result is an error, never success with the sample left as stored.
Status<CencError> decrypt_sample(std::span<std::uint8_t> data, std::span<const std::uint8_t> key,
                                 const TrackEncryption& encryption, const SencEntry* entry);

}  // namespace tavrinel::container::isobmff
