// The C frame's check order, fault guard and poisoned flag, on a toy handle of each shape.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/fault.hpp"
#include "ffi/family.hpp"
#include "ffi/fault_seam.hpp"
#include "ffi/guard.hpp"

namespace tavrinel::ffi {
namespace {

struct Counter {
    // Counts how often a body ran, which separates a refusal by the guard from a body that
    // returned the same code.
    int calls = 0;
};
using ToyHandle = StateHandle<Counter>;

// The handles own a Loud through a pointer to this base, so the virtual destructor is needed for
// correct deletion.
struct Speaker {
    virtual ~Speaker() = default;
    virtual int speak() = 0;
};
struct Loud : Speaker {
    int speak() override { return 3; }
};

class Guard : public ::testing::Test {
protected:
    // Runs even when an assertion ends a test early, so an armed fault cannot spill into the next
    // test.
    void TearDown() override { fault_seam::disarm(); }
};

TEST_F(Guard, ChecksNullBeforePoisonBeforeData) {
    ToyHandle handle;
    int out = 0;
    // A NULL pointer with length 4 is bad data, so this body answers 1 whenever it runs. The NULL
    // checks also answer 1, and only the call count tells the two apart.
    auto body = [](ToyHandle& h) {
        ++h.state.calls;
        return bad_data(nullptr, 4) ? ContainerFamily::kInvalidArgument : ContainerFamily::kOk;
    };
    EXPECT_EQ(call<ContainerFamily>(static_cast<ToyHandle*>(nullptr), {&out}, body), 1);
    // The braces list the pointers that must not be NULL. The handle is valid here, so the missing
    // output alone causes the refusal.
    EXPECT_EQ(call<ContainerFamily>(&handle, {nullptr}, body), 1);
    EXPECT_EQ(handle.state.calls, 0);

    handle.poisoned = 1;
    // NULL takes precedence over the poisoned flag; the poisoned flag over data checks.
    EXPECT_EQ(call<ContainerFamily>(&handle, {nullptr}, body), 1);
    // With all pointers present the flag decides: 8 instead of the 1 the body would give, and the
    // body does not run.
    EXPECT_EQ(call<ContainerFamily>(&handle, {&out}, body), 8);
    EXPECT_EQ(handle.state.calls, 0);

    // With the flag cleared by hand the call reaches the body, so the same code 1 now comes with a
    // count of 1.
    handle.poisoned = 0;
    EXPECT_EQ(call<ContainerFamily>(&handle, {&out}, body), 1);
    EXPECT_EQ(handle.state.calls, 1);
}

TEST_F(Guard, FaultAnswersFamilyCodeAndPoisons) {
    struct Case {
        const char* name;
        fault_seam::Kind kind;
    };
    for (const Case& c : {Case{"fault", fault_seam::Kind::Fault}, Case{"out of memory", fault_seam::Kind::OutOfMemory}}) {
        SCOPED_TRACE(c.name);
        // Made anew for each kind of fault, because the previous round left its handles poisoned.
        StateHandle<Counter> container, device, pipeline;
        auto body = [](ToyHandle& h) {
            ++h.state.calls;
            return 0;
        };
        fault_seam::arm(c.kind);
        EXPECT_EQ(call<ContainerFamily>(&container, {}, body), 7);
        // An armed fault is used up by one call, so it is armed again before each family.
        fault_seam::arm(c.kind);
        EXPECT_EQ(call<DeviceFamily>(&device, {}, body), 10);
        fault_seam::arm(c.kind);
        EXPECT_EQ(call<PipelineFamily>(&pipeline, {}, body), 12);
        EXPECT_EQ(container.poisoned, 1);
        EXPECT_EQ(device.poisoned, 1);
        EXPECT_EQ(pipeline.poisoned, 1);
        // Every later call answers the poisoned code without doing work.
        EXPECT_EQ(call<ContainerFamily>(&container, {}, body), 8);
        // The poisoned code differs by family: 8 for containers, 2 for devices and pipelines.
        EXPECT_EQ(call<DeviceFamily>(&device, {}, body), 2);
        EXPECT_EQ(call<PipelineFamily>(&pipeline, {}, body), 2);
        // Zero after six calls: the injected fault strikes before the body, and the flag then
        // stops the later calls.
        EXPECT_EQ(container.state.calls + device.state.calls + pipeline.state.calls, 0);
    }
}

// Here the fault comes from inside the body. A failed check, a failed allocation and an ordinary
// exception must each become the family's fault code and poison the handle, with nothing escaping
// to the C caller.
TEST_F(Guard, CatchesWhatTheBodyThrows) {
    ToyHandle handle;
    auto broken = [](ToyHandle&) -> int {
        TAV_CHECK(1 + 1 == 3);
        return 0;
    };
    EXPECT_EQ(call<ContainerFamily>(&handle, {}, broken), 7);
    ToyHandle other;
    EXPECT_EQ(call<PipelineFamily>(&other, {}, [](ToyHandle&) -> int { throw std::bad_alloc(); }), 12);
    ToyHandle third;
    EXPECT_EQ(call<DeviceFamily>(&third, {}, [](ToyHandle&) -> int { throw std::runtime_error("x"); }), 10);
    EXPECT_EQ(handle.poisoned + other.poisoned + third.poisoned, 3);
}

// A code the body returns is passed on unchanged. Only a fault poisons, so the caller may go on
// using the handle after an ordinary failure.
TEST_F(Guard, MappedFailureLeavesHandleUsable) {
    ToyHandle handle;
    EXPECT_EQ(call<ContainerFamily>(&handle, {}, [](ToyHandle&) { return 5; }), 5);
    EXPECT_EQ(handle.poisoned, 0);
}

TEST_F(Guard, BareInterfaceHandleHasNoFlag) {
    BareInterfaceHandle<Speaker> handle(std::make_unique<Loud>());
    // Settled at compile time: this handle has no poisoned member, so the guard has to work
    // without one.
    static_assert(!Poisonable<decltype(handle)>);
    fault_seam::arm();
    EXPECT_EQ(call<PipelineFamily>(&handle, {}, [](auto& h) { return h.object->speak(); }), 12);
    // The fault above left no trace on the handle, so this call reaches speak and returns its 3.
    EXPECT_EQ(call<PipelineFamily>(&handle, {}, [](auto& h) { return h.object->speak(); }), 3);
}

TEST_F(Guard, QueriesAndCountsDoNotPoison) {
    InterfaceHandle<Speaker> handle(std::make_unique<Loud>());
    fault_seam::arm();
    EXPECT_EQ(call_without_poisoning<DeviceFamily>(&handle, {}, [](auto&) { return 0; }), 10);
    EXPECT_EQ(handle.poisoned, 0);

    auto three = [](auto&) { return std::size_t{3}; };
    // A count has no room for an error code, so a NULL handle, a fault and a poisoned handle each
    // answer 0.
    EXPECT_EQ(count(static_cast<InterfaceHandle<Speaker>*>(nullptr), three), 0u);
    fault_seam::arm();
    EXPECT_EQ(count(&handle, three), 0u);
    EXPECT_EQ(handle.poisoned, 0);
    // The fault one call earlier was used up and did not poison, so the true count is back.
    EXPECT_EQ(count(&handle, three), 3u);
    handle.poisoned = 1;
    EXPECT_EQ(count(&handle, three), 0u);
}

TEST_F(Guard, CreateAnswersNullOnFaultOrRefusal) {
    // A builder that returns an empty pointer is a refusal, and the caller sees the same NULL as
    // after a fault.
    EXPECT_EQ(create<ToyHandle>([] { return std::unique_ptr<ToyHandle>(); }), nullptr);
    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    EXPECT_EQ(create<ToyHandle>([] { return std::make_unique<ToyHandle>(); }), nullptr);
    ToyHandle* made = create<ToyHandle>([] { return std::make_unique<ToyHandle>(); });
    ASSERT_NE(made, nullptr);
    // create gave up ownership of the raw pointer, so close has to delete it.
    close(made);
}

TEST_F(Guard, OpenWritesHandleOnlyOnSuccess) {
    using Made = Result<std::unique_ptr<ToyHandle>, std::int32_t>;
    // Only the address matters, as a configuration pointer that is not NULL.
    const int config = 0;
    // A marker that is never dereferenced. It tells an output left alone from one cleared to NULL.
    ToyHandle* out = reinterpret_cast<ToyHandle*>(0x1);

    EXPECT_EQ(open<ContainerFamily>(nullptr, &out, [] { return Made(std::make_unique<ToyHandle>()); }), 1);
    EXPECT_EQ(out, reinterpret_cast<ToyHandle*>(0x1));  // nothing written on a NULL check
    ToyHandle** no_out = nullptr;
    EXPECT_EQ(open<ContainerFamily>(&config, no_out, [] { return Made(Err(1)); }), 1);

    // Once the pointer checks pass, a failed open clears the output, so the caller is not left
    // with a stale handle. The builder's own code 3 is returned as it is.
    EXPECT_EQ(open<DeviceFamily>(&config, &out, [] { return Made(Err(std::int32_t{3})); }), 3);
    EXPECT_EQ(out, nullptr);

    out = reinterpret_cast<ToyHandle*>(0x1);
    fault_seam::arm();
    // A fault clears the output in the same way, which is why the marker was put back first.
    EXPECT_EQ(open<PipelineFamily>(&config, &out, [] { return Made(std::make_unique<ToyHandle>()); }), 12);
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(open<PipelineFamily>(&config, &out, [] { return Made(std::make_unique<ToyHandle>()); }), 0);
    ASSERT_NE(out, nullptr);
    close(out);
}

TEST_F(Guard, CloseReleasesPoisonedHandleAndSwallowsFault) {
    // Leaks would be reported by LeakSanitizer in the test build.
    auto* poisoned = new ToyHandle();
    poisoned->poisoned = 1;
    // Answers 0 and not the device family's poisoned code 2: closing ignores the flag, or a
    // poisoned handle could not be released.
    EXPECT_EQ(close<DeviceFamily>(poisoned, [](ToyHandle&) { return 0; }), 0);

    fault_seam::arm();
    // The fault is reported as 10, yet the handle must be freed all the same, since the test keeps
    // no pointer to it.
    EXPECT_EQ(close<DeviceFamily>(new ToyHandle(), [](ToyHandle&) { return 0; }), 10);
    // The callback would return 6, so the 0 shows that it is not run for a NULL handle.
    EXPECT_EQ(close<DeviceFamily>(static_cast<ToyHandle*>(nullptr), [](ToyHandle&) { return 6; }), 0);
    close(static_cast<ToyHandle*>(nullptr));
}

}  // namespace
}  // namespace tavrinel::ffi
