// Drawing laid-out text and text sprites on the project's default font:
// scrolling, whole-line clipping, the hover colour, strokes, rotation,
// underlines and the sprite's placement, some against reference pictures.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "../support/targetpicture.h"
#include "render/qmminivecdraw.h"
#include "render/tminivecfont.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"
#include "tests/support/platformaccess.h"

namespace
{
// Layouts are given back through TTextLayout::Delete, the counterpart of Create, so LayoutPtr must
// not fall back on the default deleter.
struct LayoutDeleter
{
    void operator()(TTextLayout* layout) const { TTextLayout::Delete(layout); }
};
using LayoutPtr = std::unique_ptr<TTextLayout, LayoutDeleter>;

// Starts inside out, so that the first pixel found sets all four edges through min and max, and a
// box that saw no pixel keeps left > right. Edges are inclusive: ink from x = 3 to x = 7 is 5
// wide. Width and Height mean something only when the box is not empty.
struct Box
{
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN; // inclusive
    bool Empty() const { return left > right; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// Pixels visibly darker than the white background.
bool Ink(uint32_t argb)
{
    // The three channels have to sum to less than 600, an average below 200; alpha is ignored.
    // Pure red sums to 255 and therefore counts as ink too, which the outline test depends on.
    return int(argb >> 16 & 0xFF) + int(argb >> 8 & 0xFF) + int(argb & 0xFF) < 3 * 200;
}

Box InkBox(const Picture& p)
{
    Box box;
    for (int y = 0; y < p.height; ++y)
    {
        for (int x = 0; x < p.width; ++x)
        {
            // Rows follow one another without padding, so the index is y times the width plus x.
            if (!Ink(p.argb[size_t(y) * p.width + x]))
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// QM_TEST_DATA is set by the build and names the folder that holds the reference pictures.
std::string Reference(const char* name)
{
    return std::string(QM_TEST_DATA) + "/text/" + name + ".png";
}

class TextDrawTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        SetAssetManager(mAssets);
        SetDisplay(800, 600, false);
        // As the platform's first display mode makes it; the platform deletes it.
        PlatformState(mPlatformObject).VecDraw() = std::make_unique<TQmMiniVecDraw>();
        // Calibration works on the drawer created just above, so it has to come second.
        PlatformState(mPlatformObject).VecDraw()->CalibrateOffsets();
    }
    void TearDown() override
    {
        SetAssetManager(nullptr);
        DisplayTest::TearDown();
    }

    // The text is black so that Ink finds it on white. At the default size of 20 a line is 20
    // pixels high, and the pixel counts in the tests below rely on that.
    static LayoutPtr Make(const char* text, int width, int height, int size = 20)
    {
        return LayoutPtr(TTextLayout::Create(text, width, height, 0, nullptr, size, TVec4(0, 0, 0, 1)));
    }

    std::shared_ptr<TTexture> WhiteTexture(int width, int height)
    {
        auto texture = TTexture::CreateEmpty(width, height, true);
        EXPECT_TRUE(texture);
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (texture && texture->Lock(pixels, pitch))
        {
            // The pitch counts pixels, not bytes, since it is added to a uint32_t pointer. It may
            // exceed the width, so the rows are filled one at a time.
            for (int y = 0; y < height; ++y)
                std::fill(pixels + y * pitch, pixels + y * pitch + width, 0xFFFFFFFFu);
            texture->Unlock();
        }
        return texture;
    }

    // The layout drawn into a white texture.
    Picture DrawInto(TTextLayout& layout, int width, int height, TVec2 origin = TVec2(0, 0),
                     unsigned clip = 0xFFFFFFFFu, float scale = 1.0f)
    {
        // If there is no texture the picture stays empty, and InkBox then reports an empty box.
        Picture out;
        auto texture = WhiteTexture(width, height);
        if (!texture)
            return out;
        // The texture passed last is the target of the drawing, so nothing goes to the screen, and
        // the result can be read back from it directly.
        layout.Draw(origin, clip, scale, 0, 1.0f, texture);
        out.width = width;
        out.height = height;
        out.argb = ReadTexture(texture, width, height);
        return out;
    }

    // A sprite tree drawn through the renderer into a white render target.
    Picture DrawSprite(TSprite& sprite, int width, int height)
    {
        return DrawOverWhite(width, height, [&] { sprite.Draw(TDrawSpec(), -1); });
    }
};
} // namespace

TEST_F(TextDrawTest, FractionalFirstLineShiftsUpByThatShareOfALine)
{
    LayoutPtr layout = Make("A<br>B<br>C<br>D", 200, 200);
    // Lines count from 0, so a first line of 2 puts C at the origin.
    layout->SetFirstLine(2.0f);
    // An origin 30 pixels down leaves room above, so the shifted text is not cut off at the top of
    // the picture.
    const Box whole = InkBox(DrawInto(*layout, 100, 100, TVec2(10, 30)));
    layout->SetFirstLine(2.5f);
    const Box half = InkBox(DrawInto(*layout, 100, 100, TVec2(10, 30)));
    ASSERT_FALSE(whole.Empty());
    // Half of a 20 pixel line is 10, and top and bottom move by the same amount because no line is
    // lost.
    EXPECT_EQ(half.top, whole.top - 10);
    EXPECT_EQ(half.bottom, whole.bottom - 10);
    // Lines before the integer part are not drawn: C and D only, two lines.
    EXPECT_LT(whole.Height(), 40);
}

TEST_F(TextDrawTest, APartialBottomLineIsNotDrawn)
{
    LayoutPtr layout = Make("A<br>B", 200, 30);
    // A fills the rows 0 to 19 and B the rows 20 to 39. A clip height of 30 would cut B in half,
    // so B is left out whole and all ink stays above row 20; a clip of 40 has room for both.
    const Box clipped = InkBox(DrawInto(*layout, 100, 60, TVec2(0, 0), 30));
    const Box full = InkBox(DrawInto(*layout, 100, 60, TVec2(0, 0), 40));
    ASSERT_FALSE(clipped.Empty());
    EXPECT_LT(clipped.bottom, 20);
    EXPECT_GE(full.bottom, 20);

    // DrawInRect clips at the rectangle's height.
    auto texture = WhiteTexture(100, 60);
    layout->DrawInRect(TRect(0, 0, 100, 30), 1.0f, 0, 1.0f, texture);
    Picture viaRect{100, 60, ReadTexture(texture, 100, 60)};
    EXPECT_EQ(InkBox(viaRect).bottom, clipped.bottom);
}

TEST_F(TextDrawTest, HoveredLinkTakesTheLinkColour)
{
    LayoutPtr layout = Make("<a id=\"l\" color=\"#00c000\">MM</a>MM", 300, 40);
    const auto green = [](const Picture& p, int x0, int x1)
    {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                const uint32_t c = p.argb[size_t(y) * p.width + x];
                // Counts a pixel when its green exceeds its red by more than 60. Black, white and
                // the grey edges between them have equal channels, so ordinary text never counts.
                n += int(c >> 8 & 0xFF) > int(c >> 16 & 0xFF) + 60;
            }
        }
        return n;
    };
    const TTextLine& line = layout->GetLine(0);
    // The x where the link ends and the plain letters begin: the line's anchor and offset plus the
    // end of run 1, all in pixels.
    const int split = int(float(line.anchorX) + line.offsetX + float(line.runs[1].endX));
    const Picture plain = DrawInto(*layout, 120, 40);
    // The link's own colour does not show until the mouse is over it.
    EXPECT_EQ(green(plain, 0, 120), 0);
    // A point halfway across the link and halfway down the 20 pixel line.
    const TVec2 over(float(split) / 2, 10);
    ASSERT_TRUE(layout->SetHoverLink(&over, 0));
    const Picture hovered = DrawInto(*layout, 120, 40);
    EXPECT_GT(green(hovered, 0, split), 20);
    // Starts one column past the split, because the edge column may hold pixels of both parts.
    EXPECT_EQ(green(hovered, split + 1, 120), 0);
}

TEST_F(TextDrawTest, OutlineSurroundsTheBoldStroke)
{
    LayoutPtr plain = Make("Ab", 200, 60, 30);
    LayoutPtr bold = Make("<b>Ab</b>", 200, 60, 30);
    // The outline adds about 3 pixels on each side, 6 in all. The width check asks for 5, which
    // leaves one pixel for soft edges.
    LayoutPtr outlined = Make("<outline color=\"#ff0000\" size=\"3\"><b>Ab</b></outline>", 200, 60, 30);
    // Darkness summed over the picture: the bold stroke thickens the glyphs.
    const auto darkness = [](const Picture& picture)
    {
        long sum = 0;
        for (uint32_t c : picture.argb)
            sum += 3 * 255 - int(c >> 16 & 0xFF) - int(c >> 8 & 0xFF) - int(c & 0xFF);
        // A white pixel adds 0 and a black one 765, so soft edges count in proportion to their
        // darkness.
        return sum;
    };
    const Picture p = DrawInto(*plain, 120, 60, TVec2(10, 10));
    const Picture b = DrawInto(*bold, 120, 60, TVec2(10, 10));
    const Picture picture = DrawInto(*outlined, 120, 60, TVec2(10, 10));
    // Multiplying by 21 before dividing by 20 asks for more than 5 percent extra darkness in whole
    // numbers.
    EXPECT_GT(darkness(b), darkness(p) * 21 / 20);
    // The outline lies around the bold glyphs: wider by about its size on each side.
    EXPECT_GE(InkBox(picture).Width(), InkBox(b).Width() + 5);
    ExpectMatchesPicture(Reference("outline-bold"), picture);
}

TEST_F(TextDrawTest, RotationByNinetyDegreesAdvancesDownward)
{
    LayoutPtr layout = Make("abcdef", 200, 40);
    // The origin is at x = 60 because the turned text lies to the left of it and would otherwise
    // leave the picture.
    const Box flat = InkBox(DrawInto(*layout, 120, 120, TVec2(60, 10)));
    layout->SetRotation(90.0f, 0, 0);
    const Picture picture = DrawInto(*layout, 120, 120, TVec2(60, 10));
    const Box turned = InkBox(picture);
    ASSERT_FALSE(turned.Empty());
    EXPECT_GT(turned.Height(), turned.Width());
    // After a quarter turn the length of the text runs downward, so the new height should match
    // the old width. The 3 pixels allow for edges that are smoothed differently.
    EXPECT_NEAR(turned.Height(), flat.Width(), 3);
    // Turned about the origin: the text hangs down from it, left of it.
    EXPECT_NEAR(turned.top, 10, 3);
    EXPECT_LE(turned.right, 60);
    ExpectMatchesPicture(Reference("rotated-90"), picture);
}

TEST_F(TextDrawTest, UnderlineIsAsLongAsTheSummedAdvances)
{
    LayoutPtr layout = Make("<u>abc</u>", 200, 40, 20);
    const TTextRun* run = nullptr;
    // Formatting can leave runs without characters, which have last below first. The loop skips
    // them and ends with the last run that holds text, here "abc".
    for (const TTextRun& r : layout->GetLine(0).runs)
    {
        if (r.last >= r.first)
            run = &r;
    }
    ASSERT_NE(run, nullptr);
    float advances = 0.0f;
    for (const char c : {'a', 'b', 'c'})
        advances += run->font->GetGlyphAdvance(run->font->FindGlyph(uint32_t(c)));
    // The font's advances become pixels through the run's scale and a division by 4.
    const float expected = advances * run->scale / 4.0f;

    const Picture picture = DrawInto(*layout, 100, 40);
    // The underline is the row with the longest stretch of ink.
    int longest = 0;
    for (int y = 0; y < picture.height; ++y)
    {
        int stretch = 0;
        for (int x = 0; x < picture.width; ++x)
        {
            // The count falls back to 0 at each pixel without ink: ink, ink, blank, ink gives 1,
            // 2, 0, 1. Gaps between the glyphs keep their rows short, while the underline runs
            // through without a break.
            stretch = Ink(picture.argb[size_t(y) * picture.width + x]) ? stretch + 1 : 0;
            longest = std::max(longest, stretch);
        }
    }
    EXPECT_NEAR(float(longest), expected, 1.5f);
    ExpectMatchesPicture(Reference("underline"), picture);
}

TEST_F(TextDrawTest, NegativeScaleDrawsNothing)
{
    LayoutPtr layout = Make("abc", 200, 40);
    EXPECT_TRUE(InkBox(DrawInto(*layout, 100, 40, TVec2(0, 0), 0xFFFFFFFFu, -1.0f)).Empty());
    // A scale of exactly 0 is treated like a negative one.
    EXPECT_TRUE(InkBox(DrawInto(*layout, 100, 40, TVec2(0, 0), 0xFFFFFFFFu, 0.0f)).Empty());
}

TEST_F(TextDrawTest, TextSpriteCentresItsBoxOnItsPosition)
{
    auto sprite = TTextSprite::Create(200, 50, TTextLayout::kCenter | TTextLayout::kCenterVertical, TString(),
                                      20, TVec4(0, 0, 0, 1), 0);
    sprite->SetText("Hello");
    sprite->SetPosition(100, 60);
    // Centred both ways, the anchor is the middle of the 200 by 50 box, so (100, 25). That is the
    // point of the box that lands on the sprite's position.
    EXPECT_EQ(sprite->GetAnchor().x, 100.0f);
    EXPECT_EQ(sprite->GetAnchor().y, 25.0f);
    const Box one = InkBox(DrawSprite(*sprite, 200, 120));
    ASSERT_FALSE(one.Empty());
    // The mean of the inclusive edges is the middle of the ink. The vertical check allows more,
    // since the ink of "Hello" does not fill its line evenly above and below.
    EXPECT_NEAR((one.left + one.right) / 2.0, 100.0, 2.0);
    EXPECT_NEAR((one.top + one.bottom) / 2.0, 60.0, 4.0);

    // Scale 2 doubles the glyphs about the same point.
    sprite->GetSpec().mMatrix.ScaleUniform(2.0f);
    // Set again after the matrix was scaled, so that both drawings are placed on the same point
    // and their middles can be compared.
    sprite->SetPosition(100, 60);
    const Picture picture = DrawSprite(*sprite, 200, 120);
    const Box two = InkBox(picture);
    EXPECT_NEAR(two.Width(), 2 * one.Width(), 3);
    EXPECT_NEAR(two.Height(), 2 * one.Height(), 3);
    EXPECT_NEAR((two.left + two.right) / 2.0, 100.0, 2.0);
    ExpectMatchesPicture(Reference("sprite-scale2"), picture);
}

TEST_F(TextDrawTest, TextSpriteBoundsAndAnchor)
{
    auto sprite = TTextSprite::Create(200, 50, 0, TString(), 20, TVec4(0, 0, 0, 1), 0);
    sprite->SetText("Hello");
    TRect bounds;
    // Even with text set, a text sprite reports the empty bounds, and a hit test at its origin
    // finds nothing.
    sprite->GetBounds(bounds, TDrawSpec(), -1);
    EXPECT_EQ(bounds.left, TSprite::kEmptyBounds.left);
    EXPECT_EQ(bounds.right, TSprite::kEmptyBounds.right);
    EXPECT_FALSE(sprite->HitTest(0, 0, TDrawSpec(), -1, -1));
    EXPECT_TRUE(sprite->IsKindOf(TSprite::ClassId));
    EXPECT_TRUE(sprite->IsKindOf(TTextSprite::ClassId));
    EXPECT_STREQ(sprite->GetClassName(), "TTextSprite");

    // Aligned right, the anchor is the right edge of the box, so its x equals the width: 200 at
    // first, then 300 once SetSize has widened the box. The resize has to reach the layout as well
    // and must keep the text.
    sprite->SetAlignment(TTextLayout::kRight);
    EXPECT_EQ(sprite->GetAnchor().x, 200.0f);
    sprite->SetSize(300, 60);
    EXPECT_EQ(sprite->GetAnchor().x, 300.0f);
    EXPECT_EQ(sprite->GetLayout()->GetWidth(), 300);
    EXPECT_STREQ(sprite->GetText().CStr(), "Hello");
}
