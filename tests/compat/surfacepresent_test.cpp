// Frames shown by sending only what changed: the changed rectangle, the window
// pixels that show it, and the window surface after a partial present, which
// must equal a full present of the same frame.
#include "compat/testhooks.h"
#include "compat/window/picturescale.h"
#include "compat/window/surfacepresent.h"
#include "compat/window/videointernal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
using compat::PictureRect;

std::vector<uint32_t> Picture(int w, int h, uint32_t seed)
{
    std::vector<uint32_t> p(size_t(w) * h);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint32_t((i + seed) * 2654435761u) & 0xFFFFFF;
    return p;
}

// `base` with the rectangle r drawn anew.
std::vector<uint32_t> Changed(std::vector<uint32_t> base, int w, const PictureRect& r, uint32_t seed)
{
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            base[size_t(y) * w + x] = uint32_t((x * 7 + y * 13 + seed) * 40503u) & 0xFFFFFF;
    return base;
}

void ExpectRect(const PictureRect& got, const PictureRect& want)
{
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
}

int Source(int i, int size, int outSize)
{
    return int(((2 * int64_t(i) + 1) * size) / (2 * int64_t(outSize)));
}
} // namespace

TEST(ChangedRect, BoundsEveryDifferingPixel)
{
    const int w = 40, h = 30, pitch = 43;
    std::vector<uint32_t> before(size_t(pitch) * h, 0x123456);
    const struct
    {
        std::vector<std::pair<int, int>> pixels;
        PictureRect want;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{39, 29}}, {39, 29, 1, 1}},
        // The columns come from different rows: the widest of them count.
        {{{5, 3}, {20, 10}, {2, 12}}, {2, 3, 19, 10}},
        {{{39, 0}, {0, 29}}, {0, 0, 40, 30}},
        // On and beside the edges of the eight-pixel blocks compared at once.
        {{{8, 4}}, {8, 4, 1, 1}},
        {{{7, 4}, {32, 5}}, {7, 4, 26, 2}},
        {{{16, 2}, {23, 2}}, {16, 2, 8, 1}},
        {{{31, 6}}, {31, 6, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pixels.size());
        std::vector<uint32_t> after(size_t(w) * h, 0x123456);
        for (auto [x, y] : c.pixels)
            after[size_t(y) * w + x] = 0x654321;
        ExpectRect(compat::ChangedRect(before.data(), pitch, after.data(), w, w, h), c.want);
    }
}

// Every output pixel that shows a pixel of the area is in the scaled area, which
// is at most two pixels larger on each side.
TEST(ScaledArea, HoldsEveryOutputPixelThatShowsTheArea)
{
    const struct
    {
        int w, h, outW, outH;
    } sizes[] = {{800, 600, 1024, 768}, {800, 600, 800, 600}, {37, 11, 101, 29}, {640, 480, 333, 250}, {5, 3, 8, 8}};
    const PictureRect areas[] = {{0, 0, 1, 1}, {220, 170, 360, 260}, {3, 2, 1, 1}, {1, 0, 2, 3}};
    for (const auto& s : sizes)
        for (PictureRect a : areas)
        {
            a.w = std::min(a.w, s.w - a.x);
            a.h = std::min(a.h, s.h - a.y);
            if (a.x >= s.w || a.y >= s.h)
                continue;
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.outW << "x" << s.outH << " at "
                                            << a.x << "," << a.y);
            const PictureRect out = compat::ScaledArea(a, s.w, s.h, s.outW, s.outH);
            int lo = s.outW, hi = -1;
            for (int x = 0; x < s.outW; ++x)
                if (Source(x, s.w, s.outW) >= a.x && Source(x, s.w, s.outW) < a.x + a.w)
                    lo = std::min(lo, x), hi = std::max(hi, x);
            ASSERT_LE(out.x, lo);
            ASSERT_GE(out.x + out.w, hi + 1);
            // (A picture made smaller may show none of a small area.)
            if (hi >= lo)
            {
                EXPECT_LE(lo - out.x, 2);
                EXPECT_LE(out.x + out.w - hi - 1, 2);
            }
            lo = s.outH, hi = -1;
            for (int y = 0; y < s.outH; ++y)
                if (Source(y, s.h, s.outH) >= a.y && Source(y, s.h, s.outH) < a.y + a.h)
                    lo = std::min(lo, y), hi = std::max(hi, y);
            ASSERT_LE(out.y, lo);
            ASSERT_GE(out.y + out.h, hi + 1);
            EXPECT_GE(out.x, 0);
            EXPECT_LE(out.x + out.w, s.outW);
            EXPECT_LE(out.y + out.h, s.outH);
        }
}

// Scaling an area writes its pixels as the whole picture would, and nothing past
// the output's rows.
TEST(ScalePictureArea, WritesTheAreaAsAWholeScaleWould)
{
    const struct
    {
        int w, h, outW, outH;
        PictureRect area;
    } cases[] = {{800, 600, 1024, 768, {283, 217, 461, 333}},
                 {800, 600, 800, 600, {219, 170, 361, 261}},
                 {37, 11, 101, 29, {95, 3, 6, 20}},
                 {640, 480, 333, 250, {10, 10, 50, 50}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.outW << "x" << c.outH);
        const std::vector<uint32_t> picture = Picture(c.w, c.h, 5);
        const size_t outPitch = size_t(c.outW + 2) * 4;
        std::vector<uint8_t> whole(outPitch * c.outH, 0xAB), part(outPitch * c.outH, 0xAB);
        compat::ScalePicture(picture.data(), c.w, c.h, c.w, whole.data(), c.outW, c.outH, outPitch);
        compat::ScalePictureArea(picture.data(), c.w, c.h, c.w, part.data(), c.outW, c.outH, outPitch, c.area);
        for (int y = 0; y < c.outH; ++y)
        {
            const auto* w = reinterpret_cast<const uint32_t*>(whole.data() + size_t(y) * outPitch);
            const auto* p = reinterpret_cast<const uint32_t*>(part.data() + size_t(y) * outPitch);
            const bool rowIn = y >= c.area.y && y < c.area.y + c.area.h;
            for (int x = 0; x < c.outW + 2; ++x)
            {
                if (rowIn && x >= c.area.x && x < c.area.x + c.area.w)
                {
                    ASSERT_EQ(p[x], w[x]) << x << "," << y;
                }
                else if (!rowIn || x >= c.outW)
                {
                    ASSERT_EQ(p[x], 0xABABABABu) << x << "," << y;
                }
            }
        }
    }
}

// ---- The window surface (SDL's dummy driver keeps one in memory) -----------------------------

class SurfacePresenterTest : public ::testing::Test
{
protected:
    std::vector<SDL_Window*> windows;
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override
    {
        for (SDL_Window* w : windows)
            SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* MakeWindow(int w, int h)
    {
        SDL_Window* window = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        if (window)
            windows.push_back(window);
        return window;
    }
    static std::vector<uint32_t> Shown(SDL_Window* window)
    {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        std::vector<uint32_t> out;
        if (!s)
            return out;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                out.push_back(
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x] &
                    0xFFFFFF);
        return out;
    }
    // What a full present of the picture leaves in a fresh window of that size.
    std::vector<uint32_t> FullPresent(const std::vector<uint32_t>& picture, int w, int h, int outW, int outH)
    {
        SDL_Window* window = MakeWindow(outW, outH);
        compat::SurfacePresenter presenter;
        EXPECT_TRUE(presenter.Present(window, picture.data(), w, h, w, nullptr));
        return Shown(window);
    }
    static void Scribble(SDL_Window* window)
    {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, 0xFFFFFFFF);
    }
};

// A movie-sized change in an 800 x 600 picture, scaled into a 1024 x 768 window,
// shown unscaled, and with bars beside it: only the window pixels that show the
// change are sent, and the window then holds what a full present would.
TEST_F(SurfacePresenterTest, ChangedRectangleLeavesWhatAFullPresentWould)
{
    const struct
    {
        int w, h, outW, outH;
    } cases[] = {{800, 600, 1024, 768}, {800, 600, 800, 600}, {800, 600, 1000, 700}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.outW << "x" << c.outH);
        SDL_Window* window = MakeWindow(c.outW, c.outH);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        compat::SurfacePresenter presenter;
        const std::vector<uint32_t> first = Picture(c.w, c.h, 1);
        ASSERT_TRUE(presenter.Present(window, first.data(), c.w, c.h, c.w, nullptr));
        const std::vector<uint32_t> second = Changed(first, c.w, {221, 171, 360, 260}, 2);
        const PictureRect changed = compat::ChangedRect(first.data(), c.w, second.data(), c.w, c.w, c.h);
        ExpectRect(changed, {221, 171, 360, 260});
        ASSERT_TRUE(presenter.Present(window, second.data(), c.w, c.h, c.w, &changed));
        const PictureRect updated = presenter.Updated();
        EXPECT_LT(int64_t(updated.w) * updated.h, int64_t(c.outW) * c.outH / 4);
        EXPECT_EQ(Shown(window), FullPresent(second, c.w, c.h, c.outW, c.outH));
    }
}

// A new window surface (after a resize, also back to the old size, where SDL
// may hand out the old address again) holds nothing of the picture: the next
// frame is drawn whole, bars included, whatever changed in it.
TEST_F(SurfacePresenterTest, NewSurfaceGetsEverything)
{
    const struct
    {
        int viaW, viaH, outW, outH;
    } resizes[] = {{1000, 700, 1000, 700}, {900, 500, 1024, 768}};
    for (const auto& r : resizes)
    {
        SCOPED_TRACE(testing::Message() << r.viaW << "x" << r.viaH << " then " << r.outW << "x" << r.outH);
        SDL_Window* window = MakeWindow(1024, 768);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        compat::SurfacePresenter presenter;
        const std::vector<uint32_t> first = Picture(800, 600, 3);
        ASSERT_TRUE(presenter.Present(window, first.data(), 800, 600, 800, nullptr));
        SDL_SetWindowSize(window, r.viaW, r.viaH);
        ASSERT_NE(SDL_GetWindowSurface(window), nullptr);
        SDL_SetWindowSize(window, r.outW, r.outH);
        Scribble(window);
        const std::vector<uint32_t> second = Changed(first, 800, {10, 20, 30, 40}, 4);
        const PictureRect changed{10, 20, 30, 40};
        ASSERT_TRUE(presenter.Present(window, second.data(), 800, 600, 800, &changed));
        ExpectRect(presenter.Updated(), {0, 0, r.outW, r.outH});
        EXPECT_EQ(Shown(window), FullPresent(second, 800, 600, r.outW, r.outH));
    }
}

// Another presenter's picture in the same surface: nothing drawn there counts.
TEST_F(SurfacePresenterTest, SurfaceDrawnByAnotherIsDrawnWhole)
{
    SDL_Window* window = MakeWindow(800, 600);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    compat::SurfacePresenter mine, other;
    const std::vector<uint32_t> first = Picture(800, 600, 5), stranger = Picture(800, 600, 6);
    ASSERT_TRUE(mine.Present(window, first.data(), 800, 600, 800, nullptr));
    ASSERT_TRUE(other.Present(window, stranger.data(), 800, 600, 800, nullptr));
    const PictureRect changed{0, 0, 1, 1};
    const std::vector<uint32_t> second = Changed(first, 800, changed, 7);
    ASSERT_TRUE(mine.Present(window, second.data(), 800, 600, 800, &changed));
    EXPECT_EQ(Shown(window), second);
}

// Headless, the rule that decides what is shown still holds: a frame the same as
// the one shown is not shown again, one that differs in a small rectangle is,
// and going back to the earlier frame is a change too.
TEST(PresentCounts, UnchangedFramesAreNotShownAgain)
{
    compat::test::Reset();
    compat::EnsureVideo();
    const std::vector<uint32_t> a = Picture(64, 48, 8);
    const std::vector<uint32_t> b = Changed(a, 64, {60, 40, 4, 8}, 9);
    const std::vector<uint32_t> c = Changed(a, 64, {0, 0, 1, 1}, 10);
    const compat::PresentCounts start = compat::GetPresentCounts();
    const struct
    {
        const std::vector<uint32_t>* frame;
        bool shown;
    } steps[] = {{&a, true}, {&a, false}, {&b, true}, {&b, false}, {&a, true}, {&c, true}, {&b, true}, {&b, false}};
    int shown = start.shown, handed = start.handed;
    for (const auto& step : steps)
    {
        compat::PresentToWindow(nullptr, step.frame->data(), 64, 48, 64);
        handed += 1;
        shown += step.shown ? 1 : 0;
        const compat::PresentCounts now = compat::GetPresentCounts();
        EXPECT_EQ(now.handed, handed);
        EXPECT_EQ(now.shown, shown) << handed - start.handed;
    }
    compat::test::Reset();
}
