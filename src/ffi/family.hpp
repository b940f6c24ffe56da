/*
 * Supplies the status codes as compile-time constants, so the guard templates can be written once
 * and take a family as a template argument.
 */
#pragma once
// The three export families and the codes the C frame itself answers in each.

#include <cstdint>

namespace tavrinel::ffi {

struct ContainerFamily {
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kInvalidArgument = 1;
    // A code means something only together with its family: 2 is a wrong state here, but a
    // poisoned handle in the device and pipeline families.
    static constexpr std::int32_t kWrongState = 2;
    static constexpr std::int32_t kFault = 7;
    static constexpr std::int32_t kPoisoned = 8;
    static constexpr std::uint32_t kAbiVersion = 8;
};

struct DeviceFamily {
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kInvalidArgument = 1;
    static constexpr std::int32_t kFault = 10;
    static constexpr std::int32_t kPoisoned = 2;
    static constexpr std::uint32_t kAbiVersion = 2;
};

struct PipelineFamily {
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kInvalidArgument = 1;
    static constexpr std::int32_t kFault = 12;
    static constexpr std::int32_t kPoisoned = 2;
    static constexpr std::uint32_t kAbiVersion = 7;
};

}  // namespace tavrinel::ffi
