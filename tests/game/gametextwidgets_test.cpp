// The game's text widgets: the "TextEdit" field with "clearinitial" and
// "enablewindow", the rollover area, and the shadowed text sprite.
#include <gtest/gtest.h>

#include "game/framework/customtextedit.h"
#include "game/framework/extendedtext.h"
#include "game/framework/rolloverwindow.h"
#include "tests/game/hudfixture.h"
#include "tests/ui/windowscriptfixture.h"
#include "ui/ttext.h"
#include "ui/ttextlayout.h"

namespace
{

// Scripts build into a parent on the base layer, with "TextEdit" and
// "RolloverWindow" the game's.
class GameFieldTest : public ScreenScriptTest
{
protected:
    // The base SetUp runs first because it provides the mScript and mScreen used here. The two
    // type names must be defined before a test runs its script, or the script would not build the
    // game's classes. The new parent is handed to the screen by AddChild, and the fixture never
    // deletes it itself.
    void SetUp() override
    {
        ScreenScriptTest::SetUp();
        mScript->DefineWindowType("TextEdit", &CustomTextEdit::Create);
        mScript->DefineWindowType("RolloverWindow", &RolloverWindow::Create);
        mParent = new Probe("parent", TRect(0, 0, 400, 300));
        mScreen->AddChild(mParent, true);
    }
    // With mParent pushed, the windows the script makes become its children; the pop undoes this
    // for later scripts. The probe log is cleared last, so a test finds in it just the events it
    // sends itself.
    void Build(const std::string& script)
    {
        mScript->PushWindow(mParent);
        Run(script.c_str());
        mScript->PopWindow();
        ProbeLog().clear();
    }
    TWindow* Find(const char* name) { return mScreen->FindChild(name, -1); }
    // Checks the class before the cast, so a missing window and a window of another class both
    // give null, which a test can assert on.
    CustomTextEdit* Field()
    {
        TWindow* w = Find("f");
        return w && w->IsKindOf(CustomTextEdit::ClassId) ? static_cast<CustomTextEdit*>(w) : nullptr;
    }
    // Sends one event per byte. The cast keeps a byte above 0x7F from turning negative where char
    // is signed. Backspace goes the same way, as the character '\b'.
    void Type(const std::string& text)
    {
        for (char c : text)
            Send(kEventChar, 0, 0, static_cast<unsigned char>(c));
    }
    static bool Shown(TWindow* w) { return (w->GetFlags() & kWindowShown) != 0; }
    // Clears the shown bit and leaves the other flags alone. Tests use it to put a window in the
    // state opposite to the one expected, so that a change by the code under test can be seen.
    static void Hide(TWindow* w) { w->SetFlags(w->GetFlags() & ~kWindowShown); }
    static std::string Text(CustomTextEdit* field) { return field->GetText().CStr(); }

    Probe* mParent = nullptr;
};

// A field at (10, 10) of 200 x 30 with an OK window beside it.
const char* const kNameDialog =
    "MakeDialog{ TextEdit{ name = 'f', x = 10, y = 10, w = 200, h = 30, label = 'Your name', %s },"
    " Window{ name = 'ok', x = 220, y = 10, w = 60, h = 30 } }";

// Puts the style into the field's table. An empty style leaves a comma before the closing brace,
// which Lua accepts. The buffer holds 511 characters and snprintf cuts off the rest, so a much
// longer style would break the script.
std::string Dialog(const std::string& style)
{
    char text[512];
    std::snprintf(text, sizeof text, kNameDialog, style.c_str());
    return text;
}

} // namespace

TEST_F(GameFieldTest, TextEditIsTheGamesField)
{
    Build(Dialog(""));
    CustomTextEdit* field = Field();
    ASSERT_TRUE(field);
    EXPECT_STREQ(field->GetClassName(), "CustomTextEdit");
    EXPECT_TRUE(field->IsKindOf(TTextEdit::ClassId));
    EXPECT_TRUE(field->IsKindOf(TText::ClassId));
    EXPECT_TRUE(field->IsKindOf(TWindow::ClassId));
    // Without "clearinitial" the label stays and clicks go on as usual.
    EXPECT_TRUE(field->IsInitialTextCleared());
    // (50, 20) lies inside the field, which spans x 10 to 210 and y 10 to 40.
    Click(50, 20);
    EXPECT_EQ(Text(field), "Your name");
}

TEST_F(GameFieldTest, TheFirstClickEmptiesThePresetTextAndIsTaken)
{
    Build(Dialog("clearinitial = true"));
    CustomTextEdit* field = Field();
    ASSERT_TRUE(field);
    EXPECT_EQ(Text(field), "Your name");
    EXPECT_FALSE(field->IsInitialTextCleared());
    // Called directly on the field, so the point is relative to the field's own corner. True means
    // that the click is used up by emptying the text.
    EXPECT_TRUE(field->OnMouseUp(TWindowPoint{5, 5}));
    EXPECT_EQ(Text(field), "");
    EXPECT_TRUE(field->IsInitialTextCleared());
    // The direct call above did not go through the manager, so the focus is given by hand before
    // typing.
    mManager->TakeFocus(field);
    Type("Al");
    // Later clicks keep the text.
    Click(50, 20);
    EXPECT_EQ(Text(field), "Al");
}

TEST_F(GameFieldTest, TheFirstKeyEmptiesThePresetTextAndIsTyped)
{
    Build(Dialog("clearinitial = true"));
    CustomTextEdit* field = Field();
    mManager->TakeFocus(field);
    // The key must do both things in order, empty the preset text and then insert itself: "Your
    // name" becomes "B", not "Your nameB" or nothing.
    Type("B");
    EXPECT_EQ(Text(field), "B");
}

TEST_F(GameFieldTest, TheEnableWindowFollowsTheTextTypedAndBackspaced)
{
    // A length of 4 leaves room for three characters, as the refused 'w' after "xyz" shows below.
    Build(Dialog("clearinitial = true, enablewindow = 'ok', length = 4"));
    CustomTextEdit* field = Field();
    TWindow* ok = Find("ok");
    ASSERT_TRUE(ok);
    // Until the first edit the window keeps what its style gives it.
    Hide(ok);
    mManager->TakeFocus(field);
    Type("A");
    EXPECT_TRUE(Shown(ok));
    Type("B");
    // One letter of "AB" goes and "A" is left, so the window has to stay. Only the next backspace
    // empties the field and hides it.
    Type("\b");
    EXPECT_TRUE(Shown(ok));
    Type("\b");
    EXPECT_EQ(Text(field), "");
    EXPECT_FALSE(Shown(ok));
    // Backspace at the start is refused and changes nothing.
    Type("\b");
    EXPECT_FALSE(Shown(ok));
    // A refused insertion (the field is full) changes nothing either.
    Type("xyz");
    // Hidden by hand although the field holds text. If the refused key still updated the window,
    // it would be shown again and the last check would fail.
    Hide(ok);
    Type("w");
    EXPECT_EQ(Text(field), "xyz");
    EXPECT_FALSE(Shown(ok));
}

TEST_F(GameFieldTest, ABackspacedAccentedLetterEmptiesTheField)
{
    // The label is given twice in one table, by the dialog and then by the style. The check for
    // the single letter relies on the style's label taking effect.
    Build(Dialog("enablewindow = 'ok', utf8 = true, label = ''"));
    CustomTextEdit* field = Field();
    TWindow* ok = Find("ok");
    mManager->TakeFocus(field);
    // The letter arrives as one code point, 0xE9, and is stored as the two UTF-8 bytes C3 A9. One
    // backspace has to remove both; if a byte were left, the text would not be empty and the
    // window would stay shown.
    Send(kEventUnicodeChar, 0, 0, 0xE9);
    EXPECT_EQ(Text(field), "\xC3\xA9");
    EXPECT_TRUE(Shown(ok));
    Type("\b");
    EXPECT_EQ(Text(field), "");
    EXPECT_FALSE(Shown(ok));
}

TEST_F(GameFieldTest, AnEnableWindowTheLayerLacksChangesNothing)
{
    Build(Dialog("enablewindow = 'nowhere'"));
    CustomTextEdit* field = Field();
    mManager->TakeFocus(field);
    // Without "clearinitial" the preset text is edited in place: "Your name" loses two letters to
    // become "Your na" and then gains "xy".
    Type("\b\bxy");
    EXPECT_EQ(Text(field), "Your naxy");
    EXPECT_TRUE(Shown(Find("ok")));
}

TEST_F(GameFieldTest, ARolloverShowsItsWindowWithItsTextWhileTheMouseIsOver)
{
    Build("MakeDialog{ RolloverWindow{ name = 'area', x = 100, y = 100, w = 50, h = 40, activate = 'tip', "
          "text = '#Look closer' }, Text{ name = 'tip', x = 0, y = 250, w = 200, h = 30, label = '#' } }");
    TWindow* area = Find("area");
    TWindow* tip = Find("tip");
    ASSERT_TRUE(area && tip && tip->IsKindOf(TText::ClassId));
    Hide(tip);
    // A move onto the area returns false even though it shows the tip, so the event is not taken
    // from other windows.
    EXPECT_FALSE(area->OnMouseMove(TWindowPoint{10, 10}));
    EXPECT_TRUE(Shown(tip));
    EXPECT_STREQ(static_cast<TText*>(tip)->GetText().CStr(), "#Look closer");
    EXPECT_TRUE(mManager->IsMouseOver(area));
    // Inside its own rectangle nothing changes.
    EXPECT_FALSE(area->OnMouseMove(TWindowPoint{49, 39}));
    EXPECT_TRUE(Shown(tip));
    // The area is 50 wide, so x = 50 is the first column outside, while (49, 39) was its last
    // pixel. Moving off hides the tip and gives up the mouse-over.
    EXPECT_FALSE(area->OnMouseMove(TWindowPoint{50, 10}));
    EXPECT_FALSE(Shown(tip));
    EXPECT_FALSE(mManager->IsMouseOver(area));
    // Enters once more, so that OnMouseLeave is tested as the second way out, with the same result
    // as moving off.
    EXPECT_FALSE(area->OnMouseMove(TWindowPoint{5, 5}));
    EXPECT_FALSE(area->OnMouseLeave());
    EXPECT_FALSE(Shown(tip));
    EXPECT_FALSE(static_cast<RolloverWindow*>(area)->IsHovering());
}

TEST_F(GameFieldTest, ARolloverPassesTheMouseOnToTheWindowsUnderIt)
{
    // The area covers the whole parent, so a move at (30, 30) reaches the parent only if the area
    // lets it through.
    Build("MakeDialog{ RolloverWindow{ name = 'area', x = 0, y = 0, w = 400, h = 300, activate = 'tip' },"
          " Window{ name = 'tip', x = 0, y = 250, w = 20, h = 20 } }");
    Send(kEventMouseMove, 30, 30);
    EXPECT_TRUE(Shown(Find("tip")));
    bool parentSaw = false;
    // rfind with position 0 matches only at the start of the line, which makes it a prefix test.
    for (const std::string& line : ProbeLog())
        parentSaw = parentSaw || line.rfind("parent:move", 0) == 0;
    EXPECT_TRUE(parentSaw);
}

using ExtendedTextTest = HudTest;

TEST_F(ExtendedTextTest, TheShadowCopyAndTheRememberedValues)
{
    std::shared_ptr<ExtendedText> text =
        ExtendedText::Create(200, 40, 5, "fonts/gilsans.mvec", 18, TVec4(1, 0, 0, 1), 3);
    std::shared_ptr<TTextSprite> copy = text->GetCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetParent(), text.get());
    EXPECT_EQ(copy->GetLayer(), 3);
    // Row 2 of the matrix holds the translation, so the copy sits at (1, -1) relative to its
    // parent.
    EXPECT_EQ(copy->GetSpec().mMatrix[2].x, 1.0f);
    EXPECT_EQ(copy->GetSpec().mMatrix[2].y, -1.0f);
    EXPECT_FALSE(text->HasShadow());
    EXPECT_STREQ(text->GetFont().CStr(), "fonts/gilsans.mvec");

    text->SetText("Pocket watch");
    EXPECT_STREQ(copy->GetText().CStr(), "Pocket watch");
    EXPECT_STREQ(text->GetText().CStr(), "Pocket watch");
    EXPECT_EQ(copy->GetColor().x, 1.0f);

    // Red text with the shadow off turns black.
    text->SetShadow(false);
    // The qualified call reads the base sprite's own colour rather than the copy's. Red falls to 0
    // while alpha stays 1, so the text is opaque black.
    EXPECT_EQ(text->TTextSprite::GetColor().x, 0.0f);
    EXPECT_EQ(text->TTextSprite::GetColor().w, 1.0f);
    text->SetShadow(true);
    EXPECT_TRUE(text->HasShadow());
    EXPECT_EQ(copy->GetColor().x, 1.0f);
    // A new colour reaches both the base sprite and the copy, also while the shadow is on.
    text->SetColor(TVec4(0, 1, 0, 1));
    EXPECT_EQ(text->TTextSprite::GetColor().y, 1.0f);
    EXPECT_EQ(copy->GetColor().y, 1.0f);
    EXPECT_TRUE(text->IsKindOf(TTextSprite::ClassId));
    EXPECT_STREQ(text->GetClassName(), "ExtendedText");
}

TEST_F(ExtendedTextTest, ABakedTextDrawsItsTextureInsteadOfLiveText)
{
    std::shared_ptr<ExtendedText> text =
        ExtendedText::Create(200, 40, 5, "fonts/default.mvec", 24, TVec4(1, 1, 1, 1), 0);
    text->SetText("Key");
    text->BakeToTexture(true);
    std::shared_ptr<TTexture> baked = text->TSprite::GetTexture();
    ASSERT_TRUE(baked);
    EXPECT_EQ(baked->GetWidth(), 200);
    EXPECT_EQ(baked->GetHeight(), 40);
    // The base sprite's live text is emptied while its texture is in use, but the remembered text
    // and the copy's still read "Key", so the text can be brought back later.
    EXPECT_STREQ(text->TTextSprite::GetText().CStr(), "");
    EXPECT_STREQ(text->GetText().CStr(), "Key");
    EXPECT_STREQ(text->GetCopy()->GetText().CStr(), "Key");

    // The text in white over its dark shadow, nothing else.
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(baked->Lock(pixels, pitch));
    int white = 0, shadow = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
        {
            // Alpha is in the top byte and red in bits 16 to 23. The pitch counts pixels, not
            // bytes, since it indexes a uint32_t pointer.
            const uint32_t p = pixels[y * pitch + x];
            const int a = p >> 24, r = p >> 16 & 0xFF;
            if (a == 0)
                continue;
            // The text is white and its shadow dark, so red alone serves as brightness. Blended
            // edge pixels from 60 to 200 count as other.
            if (r > 200)
                ++white;
            else if (r < 60)
                ++shadow;
            else
                ++other;
        }
    baked->Unlock();
    EXPECT_GT(white, 20);
    EXPECT_GT(shadow, 10);

    // Baked again without keeping: the live text comes back first.
    text->BakeToTexture(false);
    // The local pointer still holds the old texture, so a new one cannot reuse its address and
    // make this comparison misleading.
    EXPECT_NE(text->TSprite::GetTexture(), baked);
    EXPECT_STREQ(text->GetCopy()->GetText().CStr(), "Key");
}
