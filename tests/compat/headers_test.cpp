/*
 * Pins the numeric values of the result codes and vertex format constants from the compat headers,
 * so that a changed definition fails here by name.
 */
#include "compat/testhooks.h"

#include <gtest/gtest.h>

TEST(CompatHeaders, ResultCodesKeepTheirValues)
{
    // The cast compares the codes as unsigned bit patterns: with the top bit set, a 32-bit signed
    // result code is negative and would not match its literal's type.
    EXPECT_EQ(static_cast<uint32_t>(DDERR_SURFACELOST), 0x887601C2u);
    EXPECT_EQ(static_cast<uint32_t>(DDERR_OUTOFVIDEOMEMORY), 0x8876017Cu);
    EXPECT_EQ(static_cast<uint32_t>(DDERR_WASSTILLDRAWING), 0x8876021Cu);
    EXPECT_EQ(static_cast<uint32_t>(DDERR_WRONGMODE), 0x8876024Bu);
    EXPECT_EQ(static_cast<uint32_t>(DDERR_EXCLUSIVEMODEALREADYSET), 0x88760245u);
    EXPECT_EQ(static_cast<uint32_t>(DDERR_NOEXCLUSIVEMODE), 0x887600E1u);
    EXPECT_EQ(static_cast<uint32_t>(DDERR_UNSUPPORTEDMODE), 0x8876024Eu);
    EXPECT_EQ(static_cast<uint32_t>(DDERR_NOPALETTEATTACHED), 0x8876023Cu);
    EXPECT_EQ(static_cast<uint32_t>(D3DERR_SURFACENOTINVIDMEM), 0x887602EBu);
    EXPECT_EQ(static_cast<uint32_t>(D3DERR_SCENE_END_FAILED), 0x887602FBu);
    EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(static_cast<uint32_t>(E_POINTER), 0x80004003u);
    EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(D3DFVF_VERTEX, 0x112u);
    EXPECT_EQ(D3DFVF_LVERTEX, 0x1E2u);
    EXPECT_EQ(D3DFVF_TLVERTEX, 0x1C4u);
}
