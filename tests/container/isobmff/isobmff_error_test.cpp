/*
 * Pins the number and the message of each listed error, built through its factory function, so
 * that a reordered kind or an edited text cannot slip by callers that compare the number or show
 * the message.
 */
#include <gtest/gtest.h>

#include "container/isobmff/writer/isobmff_error.hpp"

namespace tavrinel::container::isobmff {
namespace {

TEST(IsoBmffError, KindsKeepTheirNumbersAndTexts) {
    struct Case {
        IsoBmffError error;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {IsoBmffError::invalid_track(), 0, "invalid track id or duplicate registration"},
        {IsoBmffError::invalid_sample(), 1, "invalid Sample for registered tracks"},
        {IsoBmffError::invalid_data(), 2, "invalid or truncated ISOBMFF data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<int>(c.error.kind()), c.number);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::isobmff
