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
        {IsoBmffError::InvalidTrack, 0, "invalid track id or duplicate registration"},
        {IsoBmffError::InvalidSample, 1, "invalid Sample for registered tracks"},
        {IsoBmffError::InvalidData, 2, "invalid or truncated ISOBMFF data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<int>(c.error), c.number);
        EXPECT_EQ(message(c.error), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::isobmff
