// The image, button and slider windows, made by script as screens make them.
#include "app/tplatform.h"

#include <fstream>
#include <iterator>
#include "render/ttexture.h"
#include "sound/sounddatasource.h"
#include "render/ttexturedata.h"
#include "tests/ui/windowscriptfixture.h"
#include "ui/tbutton.h"
#include "ui/timage.h"
#include "ui/tslider.h"

namespace
{

// Pixels a test can lock without a display: what a mask picture gives.
class MaskData : public TTextureData
{
public:
    // Pixels are stored row by row with x running fastest, so the pixel (x, y) sits at index y *
    // width + x. Lock reports a pitch equal to the width, which is right only for this order. In a
    // 50 wide mask the pixel (25, 1) is entry 75.
    MaskData(int width, int height, const std::function<uint32_t(int, int)>& colour)
    {
        mImageWidth = width;
        mImageHeight = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                mPixels.push_back(colour(x, y));
    }
    void ReleaseSurface() override {}
    void Restore() override {}
    bool Upload(int, int, const uint32_t*) override { return false; }
    bool Create(int, int, bool) override { return false; }
    void CopyTo(int, int, const TRect*, const std::shared_ptr<TTexture>&) override {}
    void Clear() override {}
    // The pitch is counted in pixels, not bytes, to match the uint32_t pointer. The pointer goes
    // straight into mPixels, which doesn't change after construction, so it stays valid as long as
    // this object lives and Unlock has nothing to do.
    bool Lock(uint32_t** pixels, int* pitch) override
    {
        *pixels = mPixels.data();
        *pitch = mImageWidth;
        return true;
    }
    void Unlock() override {}

private:
    std::vector<uint32_t> mPixels;
};

class MaskTexture : public TTexture
{
public:
    explicit MaskTexture(TTextureData* data)
    {
        // The data set up by the base is freed before its pointer is replaced, or it would leak.
        // The new data must come from the heap, and the caller hands it over.
        delete mData;
        mData = data;
    }
};

class WidgetTest : public ScreenScriptTest
{
protected:
    // Settings are kept behind static calls and outlive the fixture, so a value such as
    // "fixbuttonmask" would carry over into the next test if it were not cleared here.
    void TearDown() override
    {
        TPlatform::ClearSettings();
        ScreenScriptTest::TearDown();
    }
    // Looks in the top modal layer only, at any depth. A missing name and a window of another kind
    // both give null, so a test should assert the result before using it. The kind check is what
    // makes the static_cast valid.
    template <class T> T* Find(const char* name)
    {
        TWindow* w = mManager->GetTopModal()->FindChild(name, -1);
        return w && w->IsKindOf(T::ClassId) ? static_cast<T*>(w) : nullptr;
    }
    // The names of a window's shown children.
    std::string Shown(TWindow* w)
    {
        // Each name is followed by a space, so a single shown child reads "image0 " with the space
        // included. Only the child's own flag counts here; a hidden ancestor makes no difference.
        std::string names;
        for (TWindow* child : w->GetChildren())
            if (child->GetFlags() & kWindowShown)
                names += std::string(child->GetName().CStr()) + " ";
        return names;
    }
    // A recording parent on the screen that scripts build into.
    Probe* BuildIntoProbe(const char* script)
    {
        Probe* parent = new Probe("parent", TRect(0, 0, 400, 300));
        mScreen->AddChild(parent, true);
        // The parent must be pushed before the script runs and popped after it, so that the
        // script's windows land inside the probe and later scripts do not.
        mScript->PushWindow(parent);
        Run(script);
        mScript->PopWindow();
        // Drops whatever was noted while the windows were being built, so the caller's
        // expectations start from an empty log.
        ProbeLog().clear();
        return parent;
    }
};

} // namespace

TEST_F(WidgetTest, ImageSizes)
{
    struct Case
    {
        const char* style;
        int width;
        int height;
        float scale;
    };
    PutPicture("p400x300.png", 400, 300);
    PutPicture("p1024x768.png", 1024, 768);
    PutPicture("p400x600.png", 400, 600);
    PutPicture("p100x50.png", 100, 50);
    PutPicture("p101x10.png", 101, 10);
    // Autoscale fits the width to the 800 pixel screen: 800 / 400 = 2 and 800 / 1024 = 0.78125.
    // The height just follows, so the 400x600 picture becomes 1200 high, taller than the screen.
    // An explicit scale wins over autoscale, rotate swaps width and height, and a half pixel
    // rounds up: 101 * 1.5 = 151.5 gives 152. With no picture, w and h are taken as they are.
    const Case cases[] = {
        {"image = 'p400x300.png', autoscale = true", 800, 600, 2.0f},
        {"image = 'p1024x768.png', autoscale = true", 800, 600, 0.78125f},
        {"image = 'p400x600.png', autoscale = true", 800, 1200, 2.0f},
        {"image = 'p400x300.png', autoscale = true, scale = 0.5", 200, 150, 0.5f},
        {"image = 'p100x50.png', rotate = true", 50, 100, 1.0f},
        {"image = 'p101x10.png', scale = 1.5", 152, 15, 1.5f},
        {"w = 30, h = 40", 30, 40, 1.0f},
    };
    for (const Case& c : cases)
    {
        std::string text = std::string("MakeDialog{ Bitmap{ name = 'img', ") + c.style + " } }";
        Run(text.c_str());
        TImage* image = Find<TImage>("img");
        ASSERT_TRUE(image) << c.style;
        EXPECT_EQ(image->GetWidth(), c.width) << c.style;
        EXPECT_EQ(image->GetHeight(), c.height) << c.style;
        EXPECT_FLOAT_EQ(image->GetScale(), c.scale) << c.style;
        EXPECT_TRUE(image->GetFlags() & kWindowStatic);
        // Every case uses the name 'img' again, so the old window is destroyed and an event is run
        // before the next one is made. Otherwise Find could return the image of an earlier case.
        Run("DestroyWindow( 'img' )");
        Send(kEventIdle);
    }
}

TEST_F(WidgetTest, ImageOpacity)
{
    PutPicture("p.png", 8, 8);
    Run("MakeDialog{ Bitmap{ name = 'forced', image = 'p.png', alpha = true }, Bitmap{ name = 'empty' } }");
    TImage* forced = Find<TImage>("forced");
    ASSERT_TRUE(forced);
    // Asking for alpha in the script is enough to take the opaque flag away.
    EXPECT_FALSE(forced->GetFlags() & kWindowOpaque);
    TImage* empty = Find<TImage>("empty");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->GetTexture());
    EXPECT_TRUE(empty->GetFlags() & kWindowOpaque);
    // An image without a picture starts out opaque; lowering its alpha below 1 has to clear the
    // flag, since what lies behind then shows through.
    empty->SetAlpha(0.5f);
    EXPECT_FALSE(empty->GetFlags() & kWindowOpaque);
}

TEST_F(WidgetTest, PushButtonWithTwoPicturesShowsTheSecondWhenPressedAndInRollover)
{
    PutPicture("up.png", 40, 20);
    PutPicture("down.png", 40, 20);
    Run("MakeDialog{ Button{ name = 'b', graphics = { 'up.png', 'down.png' } } }");
    TButton* button = Find<TButton>("b");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetWidth(), 40);
    EXPECT_EQ(Shown(button), "image0 ");
    Send(kEventMouseMove, 5, 5);
    EXPECT_EQ(button->GetVisualState(), kButtonStateRollover);
    EXPECT_EQ(Shown(button), "image1 ");
    Send(kEventLeftDown, 5, 5);
    EXPECT_EQ(button->GetVisualState(), kButtonStatePressed);
    EXPECT_EQ(Shown(button), "image1 ");
    // The point (300, 300) is outside the 40x20 button. The left button is still down, yet the
    // pressed look ends as soon as the pointer leaves.
    Send(kEventMouseMove, 300, 300);
    EXPECT_EQ(button->GetVisualState(), kButtonStateNormal);
    EXPECT_EQ(Shown(button), "image0 ");
}

// The close message comes first and pops the layer; the press message then
// finds no window and reaches the script, followed by the layer's closing.
TEST_F(WidgetTest, ClickPostsCloseThenButtonPress)
{
    // The script appends "type:name " to the global seen for each message it gets, so both the
    // order and the content can be compared as one string. The nil check covers a wait that
    // returns without a message.
    StartMainLoop(
        "while true do local m = WaitForMessage(); if m then seen = ( seen or '' ) .. m.type .. ':' .. "
        "m.name .. ' ' end end");
    ProbeLayer* layer = new ProbeLayer("dlg");
    mManager->PushModal(layer);
    Run("MakeDialog{ Button{ name = 'ok', close = true, w = 50, h = 50 } }");
    // The id is copied before the click, because the click pops the layer and the pointer must not
    // be used after that.
    std::string id = layer->GetIdText().CStr();
    ProbeLog().clear();
    Click(10, 10);
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"dlg:message 1 " + id});
    // Closing leaves the name of the pressed button in gReturnValue, and only the base layer
    // remains.
    EXPECT_EQ(String("gReturnValue"), "ok");
    EXPECT_EQ(Layers(), 1u);
    // The script sees the queued messages only when it gets to run, which this step allows.
    Step(20);
    EXPECT_EQ(String("seen"), "3:ok 6:" + id + " ");
}

TEST_F(WidgetTest, RadioGroup)
{
    Run("MakeDialog{ BeginGroup(),\n"
        "  Button{ name = 'A', type = kRadio, x = 0, w = 50, h = 50 },\n"
        "  Button{ name = 'B', type = kRadio, x = 60, w = 50, h = 50 },\n"
        "  Button{ name = 'C', type = kRadio, x = 120, w = 50, h = 50 },\n"
        "  BeginGroup(),\n"
        "  Button{ name = 'D', type = kRadio, x = 180, w = 50, h = 50 } }");
    // BeginGroup makes no window of its own: it marks the next button made as the start of a
    // group. B has no mark and so belongs to A's group.
    EXPECT_TRUE(Find<TButton>("A")->GetFlags() & kWindowGroupStart);
    EXPECT_FALSE(Find<TButton>("B")->GetFlags() & kWindowGroupStart);
    // D is in the second group. It is switched on first so that the clicks in the first group can
    // show that they leave it alone.
    Run("SetButtonToggleState( 'D', true )");
    Click(10, 10);
    // x = 70 falls in B, which spans 60 to 110; x = 130 below falls in C, from 120 to 170. Turning
    // one on must turn off the one that was on before.
    Click(70, 10);
    EXPECT_FALSE(Find<TButton>("A")->IsOn());
    EXPECT_TRUE(Find<TButton>("B")->IsOn());
    Click(130, 10);
    EXPECT_FALSE(Find<TButton>("A")->IsOn());
    EXPECT_FALSE(Find<TButton>("B")->IsOn());
    EXPECT_TRUE(Find<TButton>("C")->IsOn());
    EXPECT_TRUE(Find<TButton>("D")->IsOn());
    // Clicking an on radio button keeps it on.
    Click(130, 10);
    EXPECT_TRUE(Find<TButton>("C")->IsOn());
}

TEST_F(WidgetTest, ToggleButtonFlipsOnEveryClick)
{
    Run("MakeDialog{ Button{ name = 't', type = kToggle, w = 50, h = 50 } }");
    Click(10, 10);
    EXPECT_TRUE(Find<TButton>("t")->IsOn());
    Click(10, 10);
    EXPECT_FALSE(Find<TButton>("t")->IsOn());
}

TEST_F(WidgetTest, MaskedButtonIsHitOnlyOnItsMask)
{
    TPlatform::SetSetting("fixbuttonmask", "1");
    Run("MakeDialog{ Button{ name = 'm', w = 100, h = 100 } }");
    TButton* button = Find<TButton>("m");
    ASSERT_TRUE(button);
    // Dark on the left half, light on the right.
    button->SetMask(std::make_shared<MaskTexture>(
        new MaskData(50, 50, [](int x, int) { return x < 25 ? 0xFF000000u : 0xFF141414u; })));
    // With the setting on, the point is scaled from the 100x100 button to the 50x50 mask. (10, 10)
    // reads (5, 5), which is dark and masked out; (60, 60) reads (30, 30), which is light and hit.
    // x = 100 maps to 50, one past the last column, and counts as masked out.
    EXPECT_TRUE(button->IsMaskedOut(TWindowPoint{10, 10}));
    EXPECT_FALSE(button->IsMaskedOut(TWindowPoint{60, 60}));
    EXPECT_TRUE(button->IsMaskedOut(TWindowPoint{100, 10}));

    // A press on a masked-out point must not reach the button, although the point is inside its
    // rectangle.
    Send(kEventLeftDown, 10, 10);
    EXPECT_EQ(button->GetVisualState(), kButtonStateNormal);
    Send(kEventLeftUp, 10, 10);
    Send(kEventLeftDown, 60, 60);
    EXPECT_EQ(button->GetVisualState(), kButtonStatePressed);
    Send(kEventLeftUp, 60, 60);

    // Without the fix the mask is sampled at twice the point: from 25 on it
    // lies outside the mask.
    TPlatform::SetSetting("fixbuttonmask", "0");
    // Doubled, (15, 15) reads (30, 30) on the light half and (10, 10) reads (20, 20) on the dark
    // half. (30, 5) gives x = 60 and (15, 25) gives y = 50, both past the last index 49.
    EXPECT_FALSE(button->IsMaskedOut(TWindowPoint{15, 15}));
    EXPECT_TRUE(button->IsMaskedOut(TWindowPoint{10, 10}));
    EXPECT_TRUE(button->IsMaskedOut(TWindowPoint{30, 5}));
    EXPECT_TRUE(button->IsMaskedOut(TWindowPoint{15, 25}));
}

TEST_F(WidgetTest, SliderDirectionAndValue)
{
    PutPicture("thumb.png", 20, 20);
    Run("MakeDialog{ Slider{ name = 'h', w = 200, h = 20, sliderimage = 'thumb.png', value = 1.5 },\n"
        "  Slider{ name = 'v', w = 200, h = 20, hslider = false, sliderimage = 'thumb.png' } }");
    TSlider* h = Find<TSlider>("h");
    TSlider* v = Find<TSlider>("v");
    ASSERT_TRUE(h && v);
    EXPECT_TRUE(h->IsHorizontal());
    // The direction comes from hslider, not from the shape: this slider is wider than it is high
    // and is still vertical.
    EXPECT_FALSE(v->IsHorizontal());
    // The scripted value 1.5 is limited to 1, and SetValue limits -0.2 to 0 in the same way.
    EXPECT_FLOAT_EQ(h->GetValue(), 1.0f);
    // The thumb's left edge travels over the length less the thumb: (200 - 20) * 1 = 180.
    EXPECT_EQ(h->GetThumb()->GetRect().left, 180);
    EXPECT_EQ(h->GetHeight(), 20);
    h->SetValue(-0.2f, true);
    EXPECT_FLOAT_EQ(h->GetValue(), 0.0f);
}

TEST_F(WidgetTest, SliderPageAndDragMessagesReachTheParentAtOnce)
{
    PutPicture("thumb.png", 20, 20);
    BuildIntoProbe(
        "MakeDialog{ Slider{ name = 's', x = 0, y = 0, w = 200, h = 20, sliderimage = 'thumb.png',\n"
        "  value = 0.5 } }");
    EXPECT_TRUE(ProbeLog().empty());
    TSlider* slider = Find<TSlider>("s");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->GetThumb()->GetRect().left, 90);

    // Paging leaves the value alone; no message waits in the queue.
    Send(kEventLeftDown, 10, 10);
    // The thumb covers 90 to 110, so a press at 10 lies before it and sends message 11, while a
    // press at 150 lies after it and sends message 12.
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"parent:message 11 s"});
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    Send(kEventLeftUp, 10, 10);
    Send(kEventLeftDown, 150, 10);
    EXPECT_EQ(ProbeLog().back(), "parent:message 12 s");
    Send(kEventLeftUp, 150, 10);
    ProbeLog().clear();

    // Dragging the thumb: the value follows the point over the whole length.
    Send(kEventLeftDown, 95, 10);
    EXPECT_TRUE(slider->IsDragging());
    Send(kEventMouseMove, 50, 10);
    // The value divides by the full length, 50 / 200 = 0.25, while the thumb is placed over the
    // 180 pixels it can travel. At 100 the value is 0.5 and the left edge 0.5 * 180 = 90.
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
    Send(kEventMouseMove, 100, 10);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    EXPECT_EQ(slider->GetThumb()->GetRect().left, 90);
    Send(kEventLeftUp, 100, 10);
    EXPECT_FALSE(slider->IsDragging());
    // One message 9 for each move and one message 10 for the release. The press that starts the
    // drag sends nothing.
    std::vector<std::string> expected = {"parent:message 9 s", "parent:message 9 s", "parent:message 10 s"};
    EXPECT_EQ(ProbeLog(), expected);
}

// Without a sound manager every play is logged, which shows which sounds a
// button plays: the rollover sound on entering, nothing on pressing, the click
// sound on the click.
TEST_F(WidgetTest, ButtonSounds)
{
    std::ifstream in(std::string(QM_TEST_DATA) + "/sound/tone_0s5_mono22.ogg", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened gives an empty string, so the test stops here and doesn't go on
    // to count sounds that never loaded.
    ASSERT_FALSE(ogg.empty());
    // The platform registers the decoder at start-up.
    RegisterOggDataSourceBuilder();
    PutAsset("click.ogg", ogg);
    PutAsset("over.ogg", ogg);
    Run("MakeDialog{ Button{ name = 'b', w = 50, h = 50, sound = 'click.ogg', rolloversound = 'over.ogg' } "
        "}");
    // Counts over the whole log, so the results add up through the test: 0, 1, 1, then 3. Both
    // assets hold the same sound, so the count tells how many plays there were but not which.
    auto plays = [this]
    {
        std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("No Sound Manager"); at != std::string::npos;
             at = log.find("No Sound Manager", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(plays(), 0u);
    Send(kEventMouseMove, 5, 5);
    EXPECT_EQ(plays(), 1u);
    Send(kEventLeftDown, 5, 5);
    EXPECT_EQ(plays(), 1u);
    // The click sound, then the rollover sound as the button goes back from
    // pressed to rollover.
    Send(kEventLeftUp, 5, 5);
    EXPECT_EQ(plays(), 3u);
}
