// DirectDraw and D3DX stand-in: surfaces, blits, fills, locks, device contexts,
// texture creation and loading, caps, injected failures and invalid arguments.
#include "dxtestutil.h"

#include "compat/system/processlimits.h"

#include <functional>

using dxtest::DxTest;

namespace
{
// Returns a zeroed descriptor with its size field set. CreateSurface answers DDERR_INVALIDPARAMS
// to one whose dwSize is 0, as the invalid-argument test shows, so descriptors here start from
// this helper.
DDSURFACEDESC2 Desc()
{
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    return d;
}
} // namespace

// Fills a surface through one rectangle that hangs over its edges and one that lies wholly
// outside, then checks all 32 pixels, so both a missed pixel and a stray write show up.
TEST_F(DxTest, ColourFillIsClippedToTheSurface)
{
    IDirectDrawSurface7* s = MakeSurface(8, 4, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    Fill(s, 0);
    // Clipped to the 8x4 surface this leaves x 0 to 5 and y 2 to 3, twelve pixels: right and
    // bottom are exclusive.
    RECT r{-5, 2, 6, 100};
    Fill(s, 0x00ABCDEF, &r);
    // Shares no pixel with the surface, so this fill must leave the earlier result as it is. White
    // would show up wherever it leaked in.
    RECT outside{20, 20, 30, 30};
    Fill(s, 0x00FFFFFF, &outside);
    std::vector<uint32_t> px = Read(s);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(px[size_t(y) * 8 + x], (x < 6 && y >= 2) ? 0x00ABCDEFu : 0u) << x << "," << y;
    s->Release();
}

// Sends one colour from 32 bits to 32 bits with alpha, to 16 bits and back, and reads the raw
// stored word after each step. Neither source has alpha bits, so the alpha read from the texture
// must be the one put there beforehand.
TEST_F(DxTest, BltConvertsFormatsAndKeepsDestinationAlphaWhenTheSourceHasNone)
{
    IDirectDrawSurface7* back = MakeSurface(4, 1, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    IDirectDrawSurface7* tex = MakeSurface(4, 1, dxtest::Argb8888(), DDSCAPS_TEXTURE);
    IDirectDrawSurface7* r565 = MakeSurface(4, 1, dxtest::Rgb565(), DDSCAPS_OFFSCREENPLAIN);
    Fill(back, 0x00FF8040);
    // Black with alpha 0x7F: after the blit the colour can only have come from the source and the
    // alpha only from here.
    Fill(tex, 0x7F000000);
    ASSERT_EQ(tex->Blt(nullptr, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Read(tex)[0], 0x7FFF8040u);
    // 32 to 16 bits and back: channels lose their low bits, alpha becomes 255 where kept.
    ASSERT_EQ(r565->Blt(nullptr, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Red 0xFF keeps 5 bits (31), green 0x80 keeps 6 (32) and blue 0x40 keeps 5 (8): 31 << 11 | 32
    // << 5 | 8 is 0xFC08.
    EXPECT_EQ(Read(r565)[0], 0xFC08u);
    // A new alpha value, so that the next check cannot pass on the 0x7F left from the first blit.
    Fill(tex, 0x11000000);
    ASSERT_EQ(tex->Blt(nullptr, r565, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The lost low bits come back as zeros: red 31 becomes 31 << 3, which is 0xF8 and not 0xFF.
    // Code that repeats the high bits to reach full white would break this expectation.
    EXPECT_EQ(Read(tex)[0], 0x11F88040u);
    back->Release();
    tex->Release();
    r565->Release();
}

// Blt scales the source to the destination, while BltFast copies at its own size and cuts off what
// does not fit. The same 2x2 source with four distinct pixels serves both, so each result shows
// which source pixel landed where.
TEST_F(DxTest, BltStretchesAndBltFastCopiesClipped)
{
    IDirectDrawSurface7* src = MakeSurface(2, 2, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    IDirectDrawSurface7* dst = MakeSurface(4, 4, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(src->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t* p = static_cast<uint32_t*>(d.lpSurface);
    p[0] = 1;
    p[1] = 2;
    // The second row starts lPitch bytes after the first, which may be more than the 8 bytes its
    // two pixels take, hence the byte pointer for the step.
    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + d.lPitch)[0] = 3;
    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + d.lPitch)[1] = 4;
    ASSERT_EQ(src->Unlock(nullptr), DD_OK);
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    std::vector<uint32_t> px = Read(dst);
    // Each source pixel becomes a 2x2 block: destination column x takes source column x * 2 / 4,
    // so columns 0 to 3 read 0, 0, 1, 1, and rows likewise. Blended values would fail.
    const uint32_t stretched[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(px[size_t(i)], stretched[i]) << i;
    Fill(dst, 0);
    // At (3, 3) only the source's top left pixel still fits on the 4x4 surface. It lands at index
    // 3 * 4 + 3 = 15, and its neighbour 14 stays clear.
    ASSERT_EQ(dst->BltFast(3, 3, src, nullptr, DDBLTFAST_WAIT), DD_OK);
    px = Read(dst);
    EXPECT_EQ(px[15], 1u);
    EXPECT_EQ(px[14], 0u);
    RECT bad{0, 0, 3, 3}; // larger than the source
    // Clipping applies to the destination only. A source rectangle that reaches past the source is
    // an error, not something to cut down.
    EXPECT_EQ(dst->BltFast(0, 0, src, &bad, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    src->Release();
    dst->Release();
}

// Drives each copy path with coordinates near the ends of the 32-bit range, where a width or a
// right edge no longer fits in a signed 32-bit integer. Calls that miss the surface still report
// success and draw nothing, and the scaled ones must still pick the right source pixel.
TEST_F(DxTest, BlitsWithHugeCoordinatesClipWithoutOverflow)
{
    IDirectDrawSurface7* src = MakeSurface(2, 2, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    IDirectDrawSurface7* dst = MakeSurface(4, 4, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(src->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Writes 1, 2 in the first row and 3, 4 in the second, so a destination value names the source
    // pixel it was taken from.
    for (int i = 0; i < 4; ++i)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + (i / 2) * d.lPitch)[i % 2] =
            uint32_t(i + 1);
    ASSERT_EQ(src->Unlock(nullptr), DD_OK);

    const LONG kMax = INT32_MAX, kMin = INT32_MIN;
    // Surface column 0 lies 2000000000 into a width of 4000000000, exactly half way, so it maps to
    // source column 0.5 * 2 = 1. Rows work the same, which makes every visible pixel the source's
    // bottom right one, 4. The width alone is above INT32_MAX, so the sum needs wider arithmetic.
    struct Case
    {
        const char* what;
        RECT dest;
        uint32_t expected; // every destination pixel; 0 when nothing is drawn
    } blts[] = {
        {"nearly the whole range", {-2000000000, -2000000000, 2000000000, 2000000000}, 4},
        {"the whole range", {kMin, kMin, kMax, kMax}, 4},
        {"past the largest coordinate", {kMax - 1, kMax - 1, kMax, kMax}, 0},
        {"before the smallest", {kMin, kMin, kMin + 1, kMin + 1}, 0},
    };
    for (const Case& c : blts)
    {
        // Cleared for each case, so that a case expecting 0 does not read the 4s of the case
        // before it.
        Fill(dst, 0);
        RECT r = c.dest;
        ASSERT_EQ(dst->Blt(&r, src, nullptr, DDBLT_WAIT, nullptr), DD_OK) << c.what;
        std::vector<uint32_t> px = Read(dst);
        EXPECT_EQ(px, std::vector<uint32_t>(16, c.expected)) << c.what;
    }
    // Stretched from far left of the surface: only the source's right column lands on it.
    Fill(dst, 0);
    // The width is 2147483652 and column 0 lies 2147483648 into it, so all four visible columns
    // fall in the source's right half. The height is an ordinary 4, so rows still split between 2
    // and 4.
    RECT wide{kMin, 0, 4, 4};
    ASSERT_EQ(dst->Blt(&wide, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Read(dst), (std::vector<uint32_t>{2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4}));

    // The colour fill has its own turn with a rectangle whose width and height exceed the signed
    // range. Clipped, it covers the whole surface.
    RECT fill{-2000000000, -2000000000, 2000000000, 2000000000};
    Fill(dst, 0x00ABCDEF, &fill);
    EXPECT_EQ(Read(dst), std::vector<uint32_t>(16, 0x00ABCDEFu));

    // The GDI copy between their device contexts.
    HDC from = nullptr, to = nullptr;
    ASSERT_EQ(src->GetDC(&from), DD_OK);
    ASSERT_EQ(dst->GetDC(&to), DD_OK);
    // The surface still holds 0x00ABCDEF from the fill above. Without this clear the zeros
    // expected after the three copies would not show that nothing was drawn.
    Fill(dst, 0);
    // The right edge would be INT32_MAX + 2, which wraps to a negative number in 32 bits. The copy
    // lies wholly to the right of the surface, yet the call still returns TRUE.
    EXPECT_TRUE(StretchBlt(to, kMax - 2, 0, 4, 4, from, 0, 0, 2, 2, SRCCOPY));
    // Here the source is what lies out of range: it starts far to the right of the 2x2 surface and
    // its end overflows, so there is no pixel to take even though the destination covers the
    // surface.
    EXPECT_TRUE(StretchBlt(to, 0, 0, kMax, kMax, from, kMax - 1, 0, kMax, 2, SRCCOPY));
    // INT32_MIN + INT32_MAX is -1, so the copy ends just left of and above the surface.
    EXPECT_TRUE(BitBlt(to, kMin, kMin, kMax, kMax, from, 0, 0, SRCCOPY));
    src->ReleaseDC(from);
    dst->ReleaseDC(to);
    EXPECT_EQ(Read(dst), std::vector<uint32_t>(16, 0u));

    // BltFast takes unsigned positions. Adding the source's 2 pixels to 0x7FFFFFF0 still fits a
    // signed integer, while 0x7FFFFFFE and 0x7FFFFFFF go past its end, so both sides of the limit
    // are covered.
    struct Fast
    {
        DWORD x, y;
    } fasts[] = {{0x7FFFFFF0, 0}, {0, 0x7FFFFFF0}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x7FFFFFFE, 3}};
    for (const Fast& f : fasts)
    {
        Fill(dst, 0);
        // An offscreen position counts as clipped to nothing and gives DD_OK, unlike the oversized
        // source rectangle in the BltFast test above.
        EXPECT_EQ(dst->BltFast(f.x, f.y, src, nullptr, DDBLTFAST_WAIT), DD_OK) << f.x << "," << f.y;
        EXPECT_EQ(Read(dst), std::vector<uint32_t>(16, 0u)) << f.x << "," << f.y;
    }
    src->Release();
    dst->Release();
}

// Copies between surfaces of different formats through GDI. It also pins the rule that a surface
// hands out one device context at a time and cannot be locked until that context is released.
TEST_F(DxTest, DeviceContextsCopyBetweenSurfaces)
{
    IDirectDrawSurface7* a = MakeSurface(4, 4, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    IDirectDrawSurface7* b = MakeSurface(4, 4, dxtest::Argb8888(), DDSCAPS_TEXTURE);
    Fill(a, 0x00102030);
    // Alpha 0x80 over black, so the final words tell copied colour from kept alpha.
    Fill(b, 0x80000000);
    HDC da = nullptr, db = nullptr;
    ASSERT_EQ(a->GetDC(&da), DD_OK);
    ASSERT_EQ(b->GetDC(&db), DD_OK);
    HDC again = nullptr;
    EXPECT_EQ(a->GetDC(&again), DDERR_DCALREADYCREATED);
    DDSURFACEDESC2 d = Desc();
    // The lock fails, so no Unlock follows; the context obtained first stays valid and is used for
    // the copies below.
    EXPECT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    // Shrinks the whole 4x4 source into the top left 2x2 block, indices 0, 1, 4 and 5. Index 2
    // lies just beside it and must stay as filled.
    EXPECT_TRUE(StretchBlt(db, 0, 0, 2, 2, da, 0, 0, 4, 4, SRCCOPY));
    // Asks for 4x4 pixels at (3, 3), of which only the corner pixel, index 15, is on the surface.
    EXPECT_TRUE(BitBlt(db, 3, 3, 4, 4, da, 0, 0, SRCCOPY));
    EXPECT_EQ(a->ReleaseDC(da), DD_OK);
    EXPECT_EQ(b->ReleaseDC(db), DD_OK);
    std::vector<uint32_t> px = Read(b);
    // The colour comes from the source, while the alpha 0x80 stays that of the destination, the
    // same rule as for Blt.
    EXPECT_EQ(px[0], 0x80102030u);
    EXPECT_EQ(px[5], 0x80102030u);
    EXPECT_EQ(px[2], 0x80000000u);
    EXPECT_EQ(px[15], 0x80102030u);
    a->Release();
    b->Release();
}

// Asks for six pixel formats and expects the descriptor to give back the requested size, masks and
// flags. A seventh layout has to be refused rather than quietly replaced by a near one.
TEST_F(DxTest, SurfacesReportTheirFormatsTruthfully)
{
    struct Case
    {
        DDPIXELFORMAT pf;
        DWORD bits;
    };
    const Case cases[] = {{dxtest::Argb8888(), 32},
                          {dxtest::Xrgb8888(), 32},
                          {dxtest::Rgb565(), 16},
                          {dxtest::Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 16},
                          {dxtest::Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 16},
                          {dxtest::Format(16, 0x7C00, 0x03E0, 0x001F, 0), 16}};
    for (const Case& k : cases)
    {
        IDirectDrawSurface7* s = MakeSurface(5, 3, k.pf, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(s, nullptr);
        DDSURFACEDESC2 d = Desc();
        ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
        EXPECT_EQ(d.dwWidth, 5u);
        EXPECT_EQ(d.dwHeight, 3u);
        // A lower bound, since rows may be padded: five pixels take 20 bytes at 32 bits and 10 at
        // 16 bits.
        EXPECT_GE(d.lPitch, LONG(5 * k.bits / 8));
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, k.bits);
        EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, k.pf.dwRBitMask);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, k.pf.dwRGBAlphaBitMask);
        // Compares just the alpha flag with the request, so that a format without alpha, such as
        // the last case, is not reported as having it.
        EXPECT_EQ(d.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS, k.pf.dwFlags & DDPF_ALPHAPIXELS);
        EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
        s->Release();
    }
    // Red in the low byte and blue in the third: 32 bits wide like the accepted formats, but in
    // another channel order.
    DDPIXELFORMAT odd = dxtest::Format(32, 0xFF, 0xFF00, 0xFF0000, 0);
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 4;
    d.ddpfPixelFormat = odd;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(s, nullptr);
}

// Size and format are passed by pointer and hold what was really created once the call returns, so
// the checks read w, h and f again. Loading converts from the format of the caller's pixels to
// that of the texture.
TEST_F(DxTest, D3DXTexturesKeepSizeAndFormatAndConvertOnLoad)
{
    MakeDevice(8, 8);
    // A4R4G4B4: 0x80FF8040 is stored as 0x8F84.
    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 4, h = 4;
    D3DX_SURFACEFORMAT f = D3DX_SF_A4R4G4B4;
    IDirectDrawSurface7* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &t, nullptr), S_OK);
    EXPECT_EQ(f, D3DX_SF_A4R4G4B4);
    std::vector<uint32_t> px(16, 0x80FF8040);
    ASSERT_EQ(D3DXLoadTextureFromMemory(dev, t, 0, px.data(), nullptr, D3DX_SF_A8R8G8B8, D3DX_DEFAULT,
                                        nullptr, D3DX_FT_POINT),
              S_OK);
    // Each channel keeps its top four bits: 0x80, 0xFF, 0x80 and 0x40 give 8, F, 8 and 4.
    EXPECT_EQ(Read(t)[0], 0x8F84u);
    t->Release();
    // A non power of two request is enlarged; a mip chain goes down to 1x1.
    flags = 0;
    w = 100;
    h = 20;
    f = D3DX_SF_X8R8G8B8;
    DWORD levels = 0;
    ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &t, &levels), S_OK);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 32u);
    // The longer side sets the count: 128, 64, 32, 16, 8, 4, 2, 1 is eight levels. The shorter
    // side reaches 1 two levels earlier and stays there.
    EXPECT_EQ(levels, 8u);
    // Sized by the enlarged 128x32, not the requested 100x20: with no source rectangle and the
    // default pitch, the load reads a whole level of closely packed pixels.
    std::vector<uint32_t> white(128 * 32, 0xFFFFFFFF);
    ASSERT_EQ(D3DXLoadTextureFromMemory(dev, t, D3DX_DEFAULT, white.data(), nullptr, D3DX_SF_A8R8G8B8,
                                        D3DX_DEFAULT, nullptr, D3DX_FT_LINEAR),
              S_OK);
    DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
    IDirectDrawSurface7* level1 = nullptr;
    // Hands out the next smaller level with a reference of its own, so it is released separately
    // from the texture.
    ASSERT_EQ(t->GetAttachedSurface(&caps, &level1), DD_OK);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(level1->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, 64u);
    // The level was never loaded by name: passing D3DX_DEFAULT as the level fills the chain. White
    // averages to white under the filter, and the mask leaves out the top byte, which carries no
    // meaning in X8R8G8B8.
    EXPECT_EQ(Read(level1)[0] & 0xFFFFFF, 0xFFFFFFu);
    level1->Release();
    t->Release();
}

// Checks the full stored word, top byte included, for each pairing of the two 32-bit formats. The
// source decides that byte: one with alpha is copied unchanged, even into a level that has none,
// and one without alpha is stored with 0xFF.
TEST_F(DxTest, D3DXLoadsIntoThirtyTwoBitLevelsWordForWord)
{
    MakeDevice(8, 8);
    // A source wider than the level, loaded at an offset: only the part inside
    // the level is written, the rest of the level keeps its content.
    struct TCase
    {
        D3DX_SURFACEFORMAT level;
        D3DX_SURFACEFORMAT source;
        uint32_t stored;
    };
    const TCase cases[] = {
        {D3DX_SF_A8R8G8B8, D3DX_SF_A8R8G8B8, 0x12345678},
        {D3DX_SF_X8R8G8B8, D3DX_SF_A8R8G8B8, 0x12345678},
        {D3DX_SF_A8R8G8B8, D3DX_SF_X8R8G8B8, 0xFF345678},
        {D3DX_SF_X8R8G8B8, D3DX_SF_X8R8G8B8, 0xFF345678},
    };
    for (const TCase& c : cases)
    {
        DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 4, h = 4;
        D3DX_SURFACEFORMAT f = c.level;
        IDirectDrawSurface7* t = nullptr;
        ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &t, nullptr), S_OK);
        // Six pixels by two rows, which matches the source pitch of 24 bytes passed below.
        std::vector<uint32_t> px(6 * 2, 0x12345678);
        // The rectangle is 6x2 like the source, so nothing is scaled. The level is 4 wide, so
        // columns 4 to 6 are cut off and x 1 to 3, y 2 to 3 remain.
        RECT dest{1, 2, 7, 4};
        ASSERT_EQ(
            D3DXLoadTextureFromMemory(dev, t, 0, px.data(), nullptr, c.source, 24, &dest, D3DX_FT_POINT),
            S_OK);
        std::vector<uint32_t> words = Read(t);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(words[size_t(y) * 4 + x], x >= 1 && y >= 2 ? c.stored : 0u)
                    << c.level << " " << c.source << " " << x << "," << y;
        t->Release();
    }
}

// The discard flag tells the surface that its old content is not wanted. That must not expose
// unset memory when the lock covers just part of the surface, nor in the padding at the end of
// each row.
TEST_F(DxTest, NewSurfacesReadAsZeroUnlessWhollyOverwritten)
{
    // Five 32-bit pixels make rows of 20 bytes in a pitch of 32.
    IDirectDrawSurface7* partly = MakeSurface(5, 3, dxtest::Argb8888(), DDSCAPS_OFFSCREENPLAIN);
    ASSERT_NE(partly, nullptr);
    DDSURFACEDESC2 d = Desc();
    // Two pixels of fifteen. Nothing is written through the lock, so all fifteen must still read
    // as zero, those inside the rectangle included.
    RECT part{1, 1, 3, 2};
    ASSERT_EQ(partly->Lock(&part, &d, DDLOCK_WAIT | DDLOCK_DISCARDCONTENTS, nullptr), DD_OK);
    partly->Unlock(nullptr);
    EXPECT_EQ(Read(partly), std::vector<uint32_t>(15, 0u));
    partly->Release();

    IDirectDrawSurface7* whole = MakeSurface(5, 3, dxtest::Argb8888(), DDSCAPS_OFFSCREENPLAIN);
    ASSERT_NE(whole, nullptr);
    // Lock filled the descriptor for the first surface, so it is reset before being passed again.
    d = Desc();
    ASSERT_EQ(whole->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_DISCARDCONTENTS, nullptr), DD_OK);
    // Without padding the byte loop below would run zero times and prove nothing, so a pitch above
    // 20 is demanded first.
    ASSERT_GT(d.lPitch, 20);
    auto* bytes = static_cast<uint8_t*>(d.lpSurface);
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 5; ++x)
        {
            // A different word for each pixel, 0x11223344 to 0x11223352, so swapped rows or
            // columns are noticed.
            uint32_t word = 0x11223344u + uint32_t(y * 5 + x);
            std::memcpy(bytes + size_t(y) * d.lPitch + size_t(x) * 4, &word, 4);
        }
        // Past the pixels a row reads as zero.
        for (LONG b = 20; b < d.lPitch; ++b)
            EXPECT_EQ(bytes[size_t(y) * d.lPitch + size_t(b)], 0) << y << " " << b;
    }
    whole->Unlock(nullptr);
    // Read returns the pixels without row padding, fifteen words for 5x3, so index i matches y * 5
    // + x from the loop above.
    std::vector<uint32_t> words = Read(whole);
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i], 0x11223344u + uint32_t(i));
    whole->Release();
}

// Checks the answers that a display set-up would choose by: free video memory, a hardware device,
// a depth format, display modes and the number of adapters.
TEST_F(DxTest, CapsLetTheDisplaySetUpSucceed)
{
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
    EXPECT_GE(caps.dwVidMemFree, 16u * 1024 * 1024);
    // Gathers results for the callback, which reaches it through the context pointer: a lambda
    // that captures cannot become the plain function pointer the enumeration takes. The defaults
    // are the failing values, so the checks fail if no device qualifies.
    struct Found
    {
        bool hardware = false;
        DWORD maxTexture = 0;
        bool squareOnly = true;
    } found;
    ASSERT_EQ(d3d->EnumDevices(
                  [](LPSTR, LPSTR, LPD3DDEVICEDESC7 d, LPVOID ctx) -> HRESULT
                  {
                      auto* f = static_cast<Found*>(ctx);
                      // A device counts when it rasterizes in hardware, renders to both 16 and 32
                      // bits and has both Gouraud shading caps. If several do, the last one
                      // enumerated is kept.
                      if ((d->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) &&
                          (d->dwDeviceRenderBitDepth & DDBD_32) && (d->dwDeviceRenderBitDepth & DDBD_16) &&
                          (d->dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB) &&
                          (d->dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB))
                      {
                          f->hardware = true;
                          f->maxTexture = d->dwMaxTextureWidth;
                          // A device that allows oblong textures but limits their aspect ratio to
                          // less than 64 is treated as square-only too.
                          f->squareOnly = (d->dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ||
                                          d->dwMaxTextureAspectRatio < 64;
                      }
                      return D3DENUMRET_OK;
                  },
                  &found),
              D3D_OK);
    EXPECT_TRUE(found.hardware);
    EXPECT_GE(found.maxTexture, 1024u);
    EXPECT_FALSE(found.squareOnly);
    int zFormats = 0;
    ASSERT_EQ(d3d->EnumZBufferFormats(
                  IID_IDirect3DHALDevice,
                  [](LPDDPIXELFORMAT pf, LPVOID ctx) -> HRESULT
                  {
                      // The flags are compared for equality, so a format that adds another flag,
                      // such as one for a stencil, is not counted.
                      if (pf->dwFlags == DDPF_ZBUFFER && pf->dwZBufferBitDepth >= 16)
                          ++*static_cast<int*>(ctx);
                      return D3DENUMRET_OK;
                  },
                  &zFormats),
              D3D_OK);
    EXPECT_GE(zFormats, 1);
    std::vector<compat::test::DisplayMode> modes;
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &modes,
                                   [](LPDDSURFACEDESC2 d, LPVOID ctx) -> HRESULT
                                   {
                                       static_cast<std::vector<compat::test::DisplayMode>*>(ctx)->push_back(
                                           {d->dwWidth, d->dwHeight, d->ddpfPixelFormat.dwRGBBitCount});
                                       return DDENUMRET_OK;
                                   }),
              DD_OK);
    int found800 = 0;
    // Adds one for each 800x600 mode at 16 or 32 bits. Exactly two are expected, one for each
    // depth, so a further duplicate entry fails the test as a missing one does.
    for (const auto& m : modes)
        found800 += m.width == 800 && m.height == 600 && (m.bitsPerPixel == 16 || m.bitsPerPixel == 32);
    EXPECT_EQ(found800, 2);
    DDDEVICEIDENTIFIER2 id{};
    ASSERT_EQ(dd->GetDeviceIdentifier(&id, 0), DD_OK);
    EXPECT_EQ(std::string(id.szDescription).find("Intel"), std::string::npos);
    int devices = 0;
    ASSERT_EQ(DirectDrawEnumerateExA(
                  [](GUID*, LPSTR, LPSTR, LPVOID ctx, HMONITOR) -> BOOL
                  {
                      ++*static_cast<int*>(ctx);
                      return TRUE;
                  },
                  &devices, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES),
              DD_OK);
    // The flags ask for attached and detached secondary devices as well, and the count has to be
    // exactly two.
    EXPECT_EQ(devices, 2);
}

// ---- Injected failures ----------------------------------------------------------------

TEST_F(DxTest, LostSurfacesFailUntilRestored)
{
    MakeDevice(8, 8);
    IDirectDrawSurface7* tex = MakeSurface(4, 4, dxtest::Argb8888(), DDSCAPS_TEXTURE);
    // Marks the render target and the texture as lost together, so that the steps below can
    // restore them one at a time.
    compat::test::LoseAllSurfaces();
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(target->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(tex->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // The scene draws into the target, so a lost target is enough to refuse it. No scene is open
    // after this failure.
    EXPECT_EQ(dev->BeginScene(), DDERR_SURFACELOST);
    EXPECT_EQ(tex->Blt(nullptr, target, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(tex->Restore(), DD_OK);
    EXPECT_EQ(tex->IsLost(), DD_OK);
    // Restoring a surface affects that surface alone; the target stays lost until
    // RestoreAllSurfaces.
    EXPECT_EQ(target->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(target->IsLost(), DD_OK);
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    // Lost while a scene is open: EndScene reports it and the scene is closed.
    compat::test::LoseSurface(target);
    EXPECT_EQ(dev->EndScene(), DDERR_SURFACELOST);
    EXPECT_EQ(target->Restore(), DD_OK);
    // Shows that the failed EndScene did close the scene: a new one can be opened without ending
    // the old one first.
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    tex->Release();
}

// Set without a count, the injected result stays in force for call after call; set with a count of
// 1, it is given once and then the level reads DD_OK again.
TEST_F(DxTest, CooperativeLevelResultsUntilTheDisplayIsTakenBack)
{
    const HRESULT results[] = {DDERR_WRONGMODE, DDERR_NOEXCLUSIVEMODE, DDERR_EXCLUSIVEMODEALREADYSET};
    for (HRESULT r : results)
    {
        compat::test::SetCooperativeLevelResult(r);
        EXPECT_EQ(dd->TestCooperativeLevel(), r);
        EXPECT_EQ(dd->TestCooperativeLevel(), r);
        // An object created while the result is in force reports DD_OK, so a program can get out
        // of the state by creating DirectDraw anew.
        IDirectDraw7* fresh = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&fresh), IID_IDirectDraw7, nullptr),
                  DD_OK);
        EXPECT_EQ(fresh->TestCooperativeLevel(), DD_OK);
        fresh->Release();
    }
    compat::test::SetCooperativeLevelResult(DDERR_NOEXCLUSIVEMODE, 1);
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
}

// The two status calls draw on one shared counter: it starts at 2, the flip query takes one, the
// blit query the other, and the third query finds the work done.
TEST_F(DxTest, FlipStillDrawingThenDone)
{
    IDirectDrawSurface7* s = MakeSurface(4, 4, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    compat::test::SetStillDrawing(2);
    EXPECT_EQ(s->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(s->GetBltStatus(DDGBS_ISBLTDONE), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(s->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK);
    s->Release();
}

// Reaches the same error in two ways: an injected one that hits the next call and is then used up,
// and a real budget that keeps refusing until less is asked for.
TEST_F(DxTest, OutOfVideoMemoryOnRequestAndFromTheBudget)
{
    MakeDevice(8, 8);
    compat::test::FailNext(compat::test::DxCall::CreateSurface, DDERR_OUTOFVIDEOMEMORY);
    DDSURFACEDESC2 d = Desc();
    // No pixel format is given, so the size in bytes depends on a default depth; the budget below
    // is chosen to work at either 16 or 32 bits.
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = d.dwHeight = 64;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    s->Release();
    // The budget: video memory runs out, system memory does not.
    compat::test::SetVideoMemory(64u << 20, compat::test::VideoMemoryInUse() + 100000);
    d.dwWidth = d.dwHeight = 256;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_OUTOFVIDEOMEMORY);
    // The same size in system memory succeeds, because it is not charged to the video budget.
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    s->Release();
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
    EXPECT_LE(caps.dwVidMemFree, 100000u);
    // A draw that runs out.
    compat::test::FailNext(compat::test::DxCall::DrawPrimitive, DDERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(Quad(0, 0, 4, 4, 0xFFFFFFFF), DDERR_OUTOFVIDEOMEMORY);
    // The failed draw leaves the scene open and usable, so the caller may simply draw again before
    // ending it.
    EXPECT_EQ(Quad(0, 0, 4, 4, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
}

// Pixels the host refuses memory for come back as DDERR_OUTOFMEMORY, and the
// refusal is tallied, so that the display can tell it from a card that
// cannot do what was asked; the video memory charged goes back. Out of video
// memory is no refusal of the host's.
TEST_F(DxTest, RefusedSurfaceMemoryIsOutOfMemoryAndTallied)
{
    // The baseline for the whole test. Each round releases what it creates, so usage has to be
    // back at this figure after every refusal.
    const DWORD inUse = compat::test::VideoMemoryInUse();
    DDSURFACEDESC2 primary = Desc();
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    DDSURFACEDESC2 offscreen = Desc();
    offscreen.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    offscreen.dwWidth = offscreen.dwHeight = 64;
    offscreen.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    for (DDSURFACEDESC2* d : {&primary, &offscreen})
    {
        SCOPED_TRACE(d == &primary ? "primary" : "offscreen");
        const unsigned before = compat::MemoryRefusals();
        // Refuses one allocation only, so the second CreateSurface with the same descriptor
        // succeeds.
        compat::test::RefuseSurfaceMemory(1);
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(d, &s, nullptr), DDERR_OUTOFMEMORY);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(compat::MemoryRefusals(), before + 1);
        EXPECT_EQ(compat::test::VideoMemoryInUse(), inUse);
        ASSERT_EQ(dd->CreateSurface(d, &s, nullptr), DD_OK);
        s->Release();
        // The tally only grows with refusals: the later success neither adds to it nor takes the
        // earlier one back.
        EXPECT_EQ(compat::MemoryRefusals(), before + 1);
    }
    const unsigned before = compat::MemoryRefusals();
    // With 1000 bytes left, a 64x64 surface of 4096 pixels cannot fit at any depth, and the budget
    // turns it down without touching the tally.
    compat::test::SetVideoMemory(64u << 20, inUse + 1000);
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&offscreen, &s, nullptr), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(compat::MemoryRefusals(), before);
}

// Covers a device that gives less than was asked: another texture format, a smaller maximum size,
// and at last no hardware at all. The caller learns of the first two through the values written
// back, not through an error.
TEST_F(DxTest, TextureFormatChangeNoHardwareAndSmallTextures)
{
    MakeDevice(8, 8);
    compat::test::ForceTextureFormat(D3DX_SF_A4R4G4B4);
    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 16, h = 16;
    D3DX_SURFACEFORMAT f = D3DX_SF_A8R8G8B8;
    IDirectDrawSurface7* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &t, nullptr), S_OK);
    EXPECT_EQ(f, D3DX_SF_A4R4G4B4);
    t->Release();
    compat::test::ForceTextureFormat(D3DX_SF_UNKNOWN);

    compat::test::SetMaxTextureSize(512);
    D3DDEVICEDESC7 desc{};
    ASSERT_EQ(dev->GetCaps(&desc), D3D_OK);
    EXPECT_EQ(desc.dwMaxTextureWidth, 512u);
    // Twice the limit set above. The call succeeds and writes 512 back into w, so a caller has to
    // use the returned size.
    w = h = 1024;
    ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &t, nullptr), S_OK);
    EXPECT_EQ(w, 512u);
    t->Release();

    compat::test::SetHardwareDevice(false);
    bool hardware = false;
    d3d->EnumDevices(
        [](LPSTR, LPSTR, LPD3DDEVICEDESC7 d, LPVOID ctx) -> HRESULT
        {
            *static_cast<bool*>(ctx) |= (d->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
            return D3DENUMRET_OK;
        },
        &hardware);
    EXPECT_FALSE(hardware);
    IDirect3DDevice7* other = nullptr;
    // The target made by MakeDevice is still valid, so the refusal is due to the missing hardware
    // device, and the output pointer stays null.
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &other), D3DERR_INVALID_DEVICE);
    EXPECT_EQ(other, nullptr);
}

// Arms a failure for each listed call, runs the call twice and expects the injected code first and
// DD_OK second. The second run also shows that the failure left nothing behind that blocks a
// normal call.
TEST_F(DxTest, EachInjectableCallReturnsItsCodeOnce)
{
    MakeDevice(8, 8);
    using compat::test::DxCall;
    // A value none of the other checks in these tests expects, so seeing it proves that the
    // injected code came through unchanged.
    const HRESULT code = MakeDDHResult(999);
    DDSURFACEDESC2 d = Desc();
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    HDC dc = nullptr;
    IDirectDrawSurface7* plain = MakeSurface(4, 4, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    struct Case
    {
        DxCall call;
        // Kept as a function rather than a result, because the call must happen after FailNext is
        // armed, and twice.
        std::function<HRESULT()> run;
    };
    // The order matters a little: the second run of the BeginScene case leaves a scene open, and
    // the EndScene case after it closes that scene.
    const Case cases[] = {
        {DxCall::BeginScene, [&] { return dev->BeginScene(); }},
        {DxCall::EndScene,
         [&]
         {
             // A failed EndScene still closes the scene, so each try opens one.
             dev->BeginScene();
             return dev->EndScene();
         }},
        {DxCall::Blt, [&] { return plain->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx); }},
        {DxCall::BltFast, [&] { return plain->BltFast(0, 0, target, nullptr, DDBLTFAST_WAIT); }},
        {DxCall::Lock,
         [&]
         {
             // Unlocks only a lock that was granted. Left locked, the surface would refuse the
             // second run and the GetDC case that follows.
             HRESULT hr = plain->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
             if (SUCCEEDED(hr))
                 plain->Unlock(nullptr);
             return hr;
         }},
        {DxCall::GetDC,
         [&]
         {
             // As with the lock, the context goes back at once, since a surface gives out just one
             // at a time.
             HRESULT hr = plain->GetDC(&dc);
             if (SUCCEEDED(hr))
                 plain->ReleaseDC(dc);
             return hr;
         }},
        {DxCall::Restore, [&] { return plain->Restore(); }},
        {DxCall::RestoreAllSurfaces, [&] { return dd->RestoreAllSurfaces(); }},
        {DxCall::SetViewport,
         [&]
         {
             D3DVIEWPORT7 vp{0, 0, 8, 8, 0.0f, 1.0f};
             return dev->SetViewport(&vp);
         }},
    };
    for (const Case& k : cases)
    {
        compat::test::FailNext(k.call, code);
        EXPECT_EQ(k.run(), code) << int(k.call);
        EXPECT_EQ(k.run(), DD_OK) << int(k.call);
    }
    plain->Release();
}

// ---- Invalid arguments ---------------------------------------------------------------------

TEST_F(DxTest, InvalidArgumentsGiveErrorCodes)
{
    MakeDevice(8, 8);
    IDirectDrawSurface7* s = MakeSurface(4, 4, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    // Left with dwSize at 0 on purpose, unlike the descriptor from Desc.
    DDSURFACEDESC2 noSize{};
    DDSURFACEDESC2 d = Desc();
    RECT inverted{3, 3, 1, 1};
    // One pixel larger than the 4x4 surface. A lock is refused for this, whereas a blit or fill
    // would be clipped.
    RECT outside{0, 0, 5, 5};
    IDirectDrawSurface7* out = nullptr;
    void* obj = nullptr;
    // Three vertices are passed with these, so 7 points past the end of the array.
    WORD badIndex[3] = {0, 1, 7};
    dxtest::TLVertex v[3] = {};
    struct Case
    {
        const char* what;
        HRESULT got;
        HRESULT want;
    };
    // The calls run while this array is built, from top to bottom, before any result is checked.
    // Rows rely on that: Unlock finds nothing locked because both Lock calls above it failed, and
    // SetDisplayMode lacks exclusive mode because SetCooperativeLevel was refused. No scene is
    // open, so the bad draws returning DDERR_INVALIDPARAMS show that arguments are checked before
    // the scene.
    const Case cases[] = {
        {"CreateSurface null", dd->CreateSurface(nullptr, &out, nullptr), DDERR_INVALIDPARAMS},
        {"CreateSurface no size field", dd->CreateSurface(&noSize, &out, nullptr), DDERR_INVALIDPARAMS},
        {"Lock null", s->Lock(nullptr, nullptr, 0, nullptr), DDERR_INVALIDPARAMS},
        {"Lock rect outside", s->Lock(&outside, &d, 0, nullptr), DDERR_INVALIDRECT},
        {"Unlock unlocked", s->Unlock(nullptr), DDERR_NOTLOCKED},
        {"Blt inverted", s->Blt(&inverted, target, nullptr, 0, nullptr), DDERR_INVALIDRECT},
        {"Blt no source", s->Blt(nullptr, nullptr, nullptr, 0, nullptr), DDERR_INVALIDPARAMS},
        {"Colour fill without fx", s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr),
         DDERR_INVALIDPARAMS},
        {"Flip not flippable", s->Flip(nullptr, 0), DDERR_NOTFLIPPABLE},
        {"GetPixelFormat null", s->GetPixelFormat(nullptr), DDERR_INVALIDPARAMS},
        {"QueryInterface null", dd->QueryInterface(IID_IDirectDraw7, nullptr), E_POINTER},
        {"QueryInterface unknown", dd->QueryInterface(IID_IDirectDrawClipper, &obj), E_NOINTERFACE},
        {"DirectDrawCreateEx null", DirectDrawCreateEx(nullptr, nullptr, IID_IDirectDraw7, nullptr),
         DDERR_INVALIDPARAMS},
        {"Exclusive without window", dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
         DDERR_INVALIDPARAMS},
        {"Display mode without exclusive", dd->SetDisplayMode(800, 600, 32, 0, 0), DDERR_NOEXCLUSIVEMODE},
        {"Draw outside a scene", dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0),
         D3DERR_SCENE_NOT_IN_SCENE},
        {"EndScene outside a scene", dev->EndScene(), D3DERR_SCENE_NOT_IN_SCENE},
        {"Draw bad type", dev->DrawPrimitive(D3DPRIMITIVETYPE(9), D3DFVF_TLVERTEX, v, 3, 0),
         DDERR_INVALIDPARAMS},
        {"Draw bad format", dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0x1000, v, 3, 0), DDERR_INVALIDPARAMS},
        {"Draw null vertices", dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, nullptr, 3, 0),
         DDERR_INVALIDPARAMS},
        {"Index out of range",
         dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, badIndex, 3, 0),
         DDERR_INVALIDPARAMS},
        {"Viewport outside target",
         [&]
         {
             // Starts inside the 8x8 target but ends at 4 + 8 = 12, and is refused rather than
             // clipped.
             D3DVIEWPORT7 vp{4, 4, 8, 8, 0.0f, 1.0f};
             return dev->SetViewport(&vp);
         }(),
         DDERR_INVALIDPARAMS},
        {"Render state out of range", dev->SetRenderState(D3DRENDERSTATETYPE(999), 0), DDERR_INVALIDPARAMS},
        {"Texture stage out of range", dev->SetTextureStageState(9, D3DTSS_COLOROP, 0), DDERR_INVALIDPARAMS},
        {"Texture that is not a texture", dev->SetTexture(0, s), DDERR_INVALIDPARAMS},
        {"D3DX null device",
         D3DXCreateTexture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &out, nullptr),
         E_INVALIDARG},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.want) << k.what;
    // The failed creation calls that were given this pointer must not have stored a surface in it.
    EXPECT_EQ(out, nullptr);
    s->Release();
}
