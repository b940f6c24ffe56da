// The interface IDs of the parameterised Windows Runtime interfaces window capture uses, computed
// by the Windows Runtime's rule and compared with the pinned ones: SHA-1 over the namespace ID
// 11f47ad5-7b73-42c0-abae-878b1e16adee and the instance's type signature (UTF-8), the first 16
// bytes read as a big-endian GUID, version 5 and the RFC 4122 variant stamped in.

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/decl/graphics_capture_item.hpp"

namespace tavrinel::platform::decl {
namespace {

std::string text_of(const GUID& id) {
    char out[37];
    std::snprintf(out, sizeof(out), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", id.Data1, id.Data2, id.Data3,
                  id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return out;
}

std::string braced(const GUID& id) { return "{" + text_of(id) + "}"; }

GUID parameterised_iid(const std::string& signature) {
    constexpr std::array<unsigned char, 16> kNamespace = {0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                                          0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
    std::string input(kNamespace.begin(), kNamespace.end());
    input += signature;
    unsigned char hash[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), hash);
    GUID id{};
    id.Data1 = std::uint32_t{hash[0]} << 24 | std::uint32_t{hash[1]} << 16 | std::uint32_t{hash[2]} << 8 | hash[3];
    id.Data2 = static_cast<std::uint16_t>(hash[4] << 8 | hash[5]);
    id.Data3 = static_cast<std::uint16_t>(((hash[6] << 8 | hash[7]) & 0x0fff) | 0x5000);
    for (int i = 0; i < 8; ++i) id.Data4[i] = hash[8 + i];
    id.Data4[0] = static_cast<std::uint8_t>((id.Data4[0] & 0x3f) | 0x80);
    return id;
}

std::string pinterface(const GUID& generic, const std::string& arguments) {
    return "pinterface(" + braced(generic) + ";" + arguments + ")";
}

std::string runtime_class(const std::string& name, const GUID& default_interface) {
    return "rc(" + name + ";" + braced(default_interface) + ")";
}

const std::string kAccessStatus =
    "enum(Windows.Security.Authorization.AppCapabilityAccess.AppCapabilityAccessStatus;i4)";

TEST(WindowCaptureInterfaceIds, TheRuleGivesTheHandCheckedAccessRequestIds) {
    EXPECT_EQ(text_of(parameterised_iid(pinterface(kGenericAsyncOperation, kAccessStatus))),
              "827caf42-5fe6-5b5b-84ce-c44834134d3d");
    EXPECT_EQ(text_of(parameterised_iid(pinterface(kGenericAsyncOperationCompletedHandler, kAccessStatus))),
              "6ea0f2e9-bc97-58e8-a3a6-c829b9e5f2aa");
}

TEST(WindowCaptureInterfaceIds, EveryPinnedParameterisedIdFollowsTheRule) {
    struct Case {
        const char* name;
        std::string signature;
        GUID pinned;
    };
    const std::string object = "cinterface(IInspectable)";
    const std::string pool =
        runtime_class("Windows.Graphics.Capture.Direct3D11CaptureFramePool", IID_IDirect3D11CaptureFramePool);
    const std::string item = runtime_class("Windows.Graphics.Capture.GraphicsCaptureItem", IID_IGraphicsCaptureItem);
    const Case cases[] = {
        {"access request", pinterface(kGenericAsyncOperation, kAccessStatus), IID_IAccessStatusOperation},
        {"its completion handler", pinterface(kGenericAsyncOperationCompletedHandler, kAccessStatus),
         IID_IAccessStatusCompletedHandler},
        {"frame arrived", pinterface(kGenericTypedEventHandler, pool + ";" + object), IID_IFrameArrivedHandler},
        {"item closed", pinterface(kGenericTypedEventHandler, item + ";" + object), IID_IItemClosedHandler},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(parameterised_iid(c.signature)), text_of(c.pinned)) << c.signature;
    }
}

}  // namespace
}  // namespace tavrinel::platform::decl
