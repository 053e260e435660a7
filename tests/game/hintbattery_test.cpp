// The HUD's hint button (meter, click, recharge) and battery button (count,
// collection, click).
#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "files/assetindex.h"
#include "game/framework/battery.h"
#include "game/framework/hintbutton.h"
#include "render/tanimatedtexture.h"
#include "tests/game/hudfixture.h"
#include "tests/render/imagefixtures.h"
#include "ui/ttextsprite.h"

namespace
{

// Sound files expected in the list from Sounds(), which starts afresh at each MarkLog.
const char* kHintFull = "audio/sound/hint_full.ogg";
const char* kOver = "audio/sound/mouseover.ogg";
const char* kSelect = "audio/sound/clickselect1.ogg";

// The meter: four 16 x 16 frames of the test sheet centred on the button,
// each with a transparent top-left 4 x 4 corner.
const char* const kMeter =
    "<sequence name=\"meter\"><img name=\"sheet.png\" w=\"64\" h=\"16\" regx=\"8\" regy=\"8\"/><framelist>"
    "<frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
    "<frame x=\"16\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
    "<frame x=\"32\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
    "<frame x=\"48\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
    "</framelist></sequence>";

class HintButtonTest : public HudTest
{
protected:
    // The sheet and the XML that names it are registered before the animation is loaded, since
    // loading needs both. MarkLog comes last so that nothing from the setup counts in a test.
    void SetUp() override
    {
        HudTest::SetUp();
        RegisterDataFixture("anim/sheet.png", "anim/sheet.png");
        RegisterMemoryFile("anim/meter.xml", kMeter, std::strlen(kMeter));
        std::shared_ptr<TAnimatedTexture> meter = TAnimatedTexture::Get("anim/meter.xml");
        // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs
        // with a null button.
        ASSERT_TRUE(meter);
        mOwner = TSprite::Create(0);
        mHint = HintButton::Create(10, 0);
        // The same animation serves all four places, so the current frame tells the charge level
        // but not which animation is in use.
        mHint->SetAnimations(meter, meter, meter, meter);
        mHint->SetPosition(100, 100);
        mOwner->AddChild(mHint);
        MarkLog();
    }
    // Lets the time pass first and updates the button after it, so one call stands for one frame
    // followed by one update.
    void Step(uint32_t ms)
    {
        Frame(ms);
        mHint->Update();
    }
    int MeterFrame() { return mHint->GetMeter()->GetCurrentFrame(); }
    // Overrides the HudTest hook and drops the fixture's references, the button before its owner.
    // A new sprite member needs its reset here too.
    void ReleaseSprites() override
    {
        mHint.reset();
        mOwner.reset();
    }

    std::shared_ptr<TSprite> mOwner;
    std::shared_ptr<HintButton> mHint;
};

// The button's own place. The frames are registered at (8, 8), so this point falls on that pixel
// of the frame, past the transparent 4 x 4 corner; the meter reaches only from 92 to 108.
const TVec2 kOn(100, 100);
const TVec2 kOff(300, 300);

} // namespace

TEST_F(HintButtonTest, StartsFullWithItsCaption)
{
    EXPECT_EQ(mHint->GetState(), HudButton::kNormal);
    EXPECT_EQ(mHint->GetCharge(), 1.0f);
    // The time is in milliseconds, so the default is two minutes.
    EXPECT_EQ(mHint->GetRechargeTime(), 120000.0f);
    EXPECT_STREQ(mHint->GetCaption()->GetText().CStr(), "Hint");
    EXPECT_TRUE(mHint->IsKindOf(HudButton::ClassId));
    EXPECT_FALSE(mHint->IsKindOf(Battery::ClassId));
}

TEST_F(HintButtonTest, AClickEmptiesTheHintAndStartsItsRecharge)
{
    // A press is refused until a move has brought the button to the hover state.
    EXPECT_FALSE(mHint->OnMouseDown(kOn));
    EXPECT_TRUE(mHint->OnMouseMove(kOn));
    EXPECT_EQ(mHint->GetState(), HudButton::kHover);
    EXPECT_EQ(MeterFrame(), 3);
    EXPECT_TRUE(mHint->OnMouseDown(kOn));
    EXPECT_EQ(mHint->GetState(), HudButton::kPressed);
    EXPECT_TRUE(mHint->OnMouseUp(kOn));
    EXPECT_EQ(mHint->GetState(), HudButton::kDisabled);
    EXPECT_EQ(mHint->GetCharge(), 0.0f);
    EXPECT_EQ(Sounds(), (Names{kOver, kSelect}));
    // Disabled: events are ignored.
    EXPECT_FALSE(mHint->OnMouseMove(kOn));
    EXPECT_FALSE(mHint->OnMouseDown(kOn));

    // A release off the meter is no click.
    mHint->SetState(HudButton::kPressed);
    EXPECT_FALSE(mHint->OnMouseUp(kOff));
    EXPECT_EQ(mHint->GetState(), HudButton::kNormal);
}

TEST_F(HintButtonTest, TheMeterFillsInTheRechargeTimeAndTheNextUpdateEnablesIt)
{
    // With 1000 ms for a full charge, 300 ms gives 0.3 and frame 1, and 600 ms gives frame 2. The
    // third step brings 1100 ms, which is held at 1 with the last frame.
    mHint->SetRechargeTime(1000.0f);
    mHint->SetState(HudButton::kDisabled);
    Step(300);
    EXPECT_FLOAT_EQ(mHint->GetCharge(), 0.3f);
    EXPECT_EQ(MeterFrame(), 1);
    Step(300);
    EXPECT_EQ(MeterFrame(), 2);
    EXPECT_EQ(Sounds(), Names{});
    Step(500);
    EXPECT_EQ(mHint->GetCharge(), 1.0f);
    EXPECT_EQ(MeterFrame(), 3);
    // Filling up plays the sound but leaves the state alone for this update; the next one enables
    // the button and must not play the sound again.
    EXPECT_EQ(mHint->GetState(), HudButton::kDisabled);
    EXPECT_EQ(Sounds(), Names{kHintFull});
    Step(16);
    EXPECT_EQ(mHint->GetState(), HudButton::kNormal);
    EXPECT_EQ(Sounds(), Names{kHintFull});
}

TEST_F(HintButtonTest, WithoutRechargeTheHintStaysEmpty)
{
    mHint->SetRechargeTime(-1.0f);
    mHint->SetState(HudButton::kDisabled);
    // Twenty seconds pass in all. A negative recharge time must not charge the meter, nor run it
    // backwards.
    for (int i = 0; i < 20; ++i)
        Step(1000);
    EXPECT_EQ(mHint->GetState(), HudButton::kDisabled);
    EXPECT_EQ(mHint->GetCharge(), 0.0f);
    EXPECT_EQ(MeterFrame(), 0);
    // Charged by its owner, it still waits for a state.
    mHint->SetCharge(1.0f);
    // The same full charge enables the button in the next test, where the recharge time is the
    // default. Here the negative time keeps even an update from doing it.
    Step(16);
    EXPECT_EQ(mHint->GetState(), HudButton::kDisabled);
}

TEST_F(HintButtonTest, AFullChargeInTheDisabledStateReturnsToNormalAtTheNextUpdate)
{
    // The state has to be set before the charge, because entering the disabled state empties the
    // hint.
    mHint->SetState(HudButton::kDisabled);
    mHint->SetCharge(1.0f);
    EXPECT_EQ(mHint->GetState(), HudButton::kDisabled);
    Step(16);
    EXPECT_EQ(mHint->GetState(), HudButton::kNormal);
    EXPECT_EQ(Sounds(), Names{kHintFull});
}

TEST_F(HintButtonTest, ChargeIsClampedAndTheMeterShowsALevelAlone)
{
    mHint->SetCharge(1.7f);
    EXPECT_EQ(mHint->GetCharge(), 1.0f);
    mHint->SetCharge(-2.0f);
    EXPECT_EQ(mHint->GetCharge(), 0.0f);
    // SetMeter moves the picture only: frame 2 stands for a half and frame 3 for full, while the
    // charge stays at the 0 set above.
    mHint->SetMeter(0.5f);
    EXPECT_EQ(MeterFrame(), 2);
    mHint->SetMeter(1.0f);
    EXPECT_EQ(MeterFrame(), 3);
    EXPECT_EQ(mHint->GetCharge(), 0.0f);
    mHint->SetState(HudButton::kHidden);
    EXPECT_FALSE(mHint->GetMeter()->IsVisible());
    EXPECT_TRUE(mHint->GetCaption()->IsVisible());
}

namespace
{

// The battery with the test sheet as its three icons.
class BatteryTest : public HudTest
{
protected:
    // The icons must be on disk before the asset index is rebuilt, and the index rebuilt before
    // the battery is created, because Create is given no pictures and has to find them itself.
    void SetUp() override
    {
        HudTest::SetUp();
        const std::string sheet = ReadFixture("anim/sheet.png");
        for (const char* name : {"battery_up", "battery_down", "battery_over"})
            Put(std::string("assets/ui/common/buttons/") + name + ".png", sheet);
        ClearAssetIndex();
        BuildAssetIndex();
        mOwner = TSprite::Create(0);
        mBattery = Battery::Create(10);
        mBattery->SetPosition(100, 100);
        mOwner->AddChild(mBattery);
        MarkLog();
    }
    // Binary mode keeps the PNG bytes from being changed by newline translation. A missing file
    // gives an empty string rather than an error.
    static std::string ReadFixture(const std::string& path)
    {
        std::ifstream in(std::string(QM_TEST_DATA) + "/" + path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Joins the tens and the units, digit 0 first, so a count of 7 reads "07".
    std::string Digits() const
    {
        return std::string(mBattery->GetDigit(0)->GetText().CStr()) + mBattery->GetDigit(1)->GetText().CStr();
    }
    // Reads the profile rather than the button, to show that a count was really stored.
    int Stored(const char* key) { return mProfile->GetInt(key); }
    void ReleaseSprites() override
    {
        mBattery.reset();
        mOwner.reset();
    }

    std::shared_ptr<TSprite> mOwner;
    std::shared_ptr<Battery> mBattery;
};

} // namespace

TEST_F(BatteryTest, TheCountIsClampedShownAndStored)
{
    EXPECT_EQ(mBattery->GetState(), HudButton::kDisabled);
    EXPECT_EQ(Digits(), "00");
    // The state is kept as a number: 3 goes with a count of zero, the disabled state the battery
    // starts in, and 0 with the other counts. The last row goes from 42 back to 0, so the button
    // must also become disabled again. For example, 100 is held at 99 and -3 at 0, and the stored
    // value is the clamped one.
    const struct
    {
        int given, count;
        const char* digits;
        int state;
    } cases[] = {{7, 7, "07", 0}, {100, 99, "99", 0}, {-3, 0, "00", 3}, {42, 42, "42", 0}, {0, 0, "00", 3}};
    for (const auto& c : cases)
    {
        mBattery->SetCount(c.given);
        EXPECT_EQ(mBattery->GetCount(), c.count) << c.given;
        EXPECT_EQ(Digits(), c.digits) << c.given;
        EXPECT_EQ(mBattery->GetState(), c.state) << c.given;
        EXPECT_EQ(Stored("num_battery"), c.count) << c.given;
    }
}

TEST_F(BatteryTest, CollectingMarksTheSceneItemAndCountsOneMore)
{
    EXPECT_STREQ(BatteryKey("hog_room02", 3).CStr(), "hog_room02_battery_3");
    // The count is set in the profile, not on the button, because Collect adds to the stored
    // number: 4 becomes 5.
    mProfile->SetBatteryCount(4);
    mBattery->Collect(3, "hog_room02");
    EXPECT_EQ(Stored("hog_room02_battery_3"), 1);
    EXPECT_EQ(mBattery->GetCount(), 5);
    EXPECT_EQ(Stored("num_battery"), 5);
}

// A stored count at or beyond the most the button shows collects to that
// most; at the end of int the sum holds instead of wrapping to nothing.
TEST_F(BatteryTest, CollectingOnAStoredCountAtTheEndOfIntKeepsTheMost)
{
    // INT_MIN gives 1, so a negative stored count is taken as zero before the one is added.
    const struct
    {
        int stored, count;
    } cases[] = {{97, 98}, {98, 99}, {99, 99}, {INT_MAX - 1, 99}, {INT_MAX, 99}, {INT_MIN, 1}};
    for (const auto& c : cases)
    {
        mProfile->SetBatteryCount(c.stored);
        // The same item is collected each time. Its mark from an earlier pass does not stop the
        // count from rising.
        mBattery->Collect(0, "hog_room02");
        EXPECT_EQ(mBattery->GetCount(), c.count) << c.stored;
        EXPECT_EQ(Stored("num_battery"), c.count) << c.stored;
    }
}

TEST_F(BatteryTest, AClickReturnsToNormalOrDisabledByTheCount)
{
    // The icon's opaque pixel is at the button's place; (300, 300) is off it.
    for (int count : {2, 0})
    {
        mBattery->SetCount(count);
        // A count of 0 leaves the button disabled and deaf to the mouse, so the second pass needs
        // the normal state set by hand.
        mBattery->SetState(HudButton::kNormal);
        MarkLog();
        EXPECT_TRUE(mBattery->OnMouseMove(TVec2(100, 100)));
        EXPECT_EQ(mBattery->GetState(), HudButton::kHover);
        EXPECT_TRUE(mBattery->OnMouseDown(TVec2(100, 100)));
        // Moving off while pressed is not taken and does not drop the press, so the release back
        // on the icon below still counts as a click.
        EXPECT_FALSE(mBattery->OnMouseMove(TVec2(300, 300)));
        EXPECT_EQ(mBattery->GetState(), HudButton::kPressed);
        EXPECT_TRUE(mBattery->OnMouseUp(TVec2(100, 100)));
        EXPECT_EQ(mBattery->GetState(), count == 0 ? HudButton::kDisabled : HudButton::kNormal);
        EXPECT_EQ(Sounds(), (Names{kOver, kSelect}));
    }
    // The loop ended with a count of 0, yet a release off the icon gives the normal state: only a
    // finished click looks at the count.
    mBattery->SetState(HudButton::kPressed);
    EXPECT_FALSE(mBattery->OnMouseUp(TVec2(300, 300)));
    EXPECT_EQ(mBattery->GetState(), HudButton::kNormal);
    // Hidden, the icon goes but the digits stay.
    mBattery->SetState(HudButton::kHidden);
    EXPECT_FALSE(mBattery->GetIcon()->IsVisible());
    EXPECT_TRUE(mBattery->GetDigit(0)->IsVisible());
    // The same point was over the icon before, so the refusal comes from the hidden state.
    EXPECT_FALSE(mBattery->OnMouseMove(TVec2(100, 100)));
}
