#pragma once
// Receiving from an AV1 encode session the way its owner does: until it answers none.

#include <gtest/gtest.h>

#include <vector>

#include "sw/av1/av1_encode_session.hpp"

namespace tavrinel::sw::av1::testing {

inline void receive_until_none(Av1EncodeSession& session, std::vector<MediaPacket>& out) {
    for (;;) {
        auto packet = session.receive_packet();
        ASSERT_TRUE(packet.ok()) << packet.error().message();
        if (!packet->has_value()) return;
        out.push_back(std::move(**packet));
    }
}

}  // namespace tavrinel::sw::av1::testing
