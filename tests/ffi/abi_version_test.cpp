/*
 * Pins each FFI family's version number, so changing one fails here first.
 */
#include <gtest/gtest.h>

#include "tavrinel/tavrinel.h"

TEST(AbiVersion, FamiliesAnswerTheirVersions) {
    EXPECT_EQ(tavrinel_container_ffi_abi_version(), 8u);
    EXPECT_EQ(tavrinel_device_ffi_abi_version(), 2u);
    EXPECT_EQ(tavrinel_pipeline_ffi_abi_version(), 7u);
}
