// The text edit field made by script and driven by key and character events
// as the event loop sends them: length limits, password and UTF-8 modes,
// ignored characters, the blinking cursor, the tab order of a layer, the
// editing keys, paste, and the change messages.
#include "app/tplatform.h"
#include "render/tminivecfont.h"
#include "tests/ui/windowscriptfixture.h"
#include "ui/tfontmap.h"
#include "ui/ttextedit.h"
#include "ui/ttextlayout.h"

namespace
{

// The key codes are negative because OnKeyDown takes a char: -126 comes through the cast unchanged
// where char is signed.
constexpr int kLeft = -126;
constexpr int kRight = -125;
constexpr int kInsert = -124;
constexpr int kDelete = -1;

// A field that records what it is asked and can refuse deletions.
class RecordingEdit : public TTextEdit
{
public:
    // Has the shape DefineWindowType wants, so a script can make this field by its type name.
    static TWindow* Create() { return new RecordingEdit; }
    // Logs before it decides, so a refused request shows up in Asked too. Kinds other than
    // kEditDelete go to the base class even while deletions are refused.
    bool AllowEdit(int kind, int character) override
    {
        // Asked finds these lines by the prefix "f:", so a test that reads them has to name its
        // field f, as Field does.
        Note(this, "edit " + std::to_string(kind) + " " + std::to_string(character));
        if (kind == kEditDelete && sRefuseDeletes)
            return false;
        return TTextEdit::AllowEdit(kind, character);
    }
    bool AllowCharacter(int kind, uint32_t codePoint) override
    {
        // The code point is written in decimal: U+4E2D appears as 20013 and U+00E9 as 233.
        Note(this, "char " + std::to_string(kind) + " " + std::to_string(codePoint));
        return TTextEdit::AllowCharacter(kind, codePoint);
    }
    // Static, since tests hold the field as a plain TTextEdit pointer and the script makes the
    // object. The value outlives a test, which is why SetUp resets it.
    static inline bool sRefuseDeletes = false;
};

class TextEditTest : public ScreenScriptTest
{
protected:
    void SetUp() override
    {
        // The base goes first: the script, the screen and the manager used below belong to it.
        ScreenScriptTest::SetUp();
        RecordingEdit::sRefuseDeletes = false;
        mScript->DefineWindowType("RecordingEdit", &RecordingEdit::Create);
        mParent = new Probe("parent", TRect(0, 0, 400, 300));
        // Changes counts the message lines this window logs, so it has to accept messages.
        mParent->mTakesMessages = true;
        mScreen->AddChild(mParent, true);
    }
    void TearDown() override
    {
        // Settings belong to the process, not to the fixture, so they are dropped here before the
        // next test can see them.
        TPlatform::ClearSettings();
        ScreenScriptTest::TearDown();
    }

    // Builds the windows of the script into the recording parent.
    void Build(const std::string& script)
    {
        // The pushed window is the one the script's windows are built into. The pop has to follow,
        // or later scripts would build into it as well.
        mScript->PushWindow(mParent);
        Run(script.c_str());
        mScript->PopWindow();
        // Lines logged while the windows are built would otherwise mix with those a test expects.
        ProbeLog().clear();
    }
    // A focused field "f" of the given extra style keys.
    TTextEdit* Field(const std::string& style, const char* type = "TextEdit")
    {
        // The style goes last in the table, after a comma. An empty style just leaves a trailing
        // comma, which the script accepts.
        Build(std::string("MakeDialog{ ") + type + "{ name = 'f', w = 200, h = 30, " + style + " } }");
        TTextEdit* field = Find("f");
        // Sent key and character events go to the focused window. What the focus change logs is
        // cleared next.
        mManager->TakeFocus(field);
        ProbeLog().clear();
        return field;
    }
    TTextEdit* Find(const char* name)
    {
        TWindow* w = mScreen->FindChild(name, -1);
        // Gives null for an unknown name and for a window of another class. The class check is
        // what makes the static_cast valid.
        return w && w->IsKindOf(TTextEdit::ClassId) ? static_cast<TTextEdit*>(w) : nullptr;
    }
    // Types UTF-8 text: ASCII as character events, the rest as Unicode ones.
    void Type(const std::string& text)
    {
        for (size_t i = 0; i < text.size();)
        {
            // The byte length picks the event and the step. For "a" followed by C3 A9, the first
            // pass sends character 97 and moves one byte, the second sends Unicode character 233
            // and moves two.
            int n = Utf8CharLength(text.c_str() + i);
            if (n == 1)
                Send(kEventChar, 0, 0, static_cast<unsigned char>(text[i]));
            else
                Send(kEventUnicodeChar, 0, 0, static_cast<int>(Utf8Decode(text.c_str() + i)));
            i += static_cast<size_t>(n);
        }
    }
    void Key(int key, int modifiers = 0) { Send(kEventKeyDown, 0, 0, key, modifiers); }
    // The change messages delivered since the last call.
    int Changes()
    {
        // Runs the event loop without moving the clock, so that waiting messages arrive before
        // they are counted and the cursor's phase stays put.
        Step(0);
        int n = 0;
        for (const std::string& line : ProbeLog())
            if (line == "parent:message 7 f")
                ++n;
        // This throws away the edit and char lines too, so a test that needs both calls Asked or
        // Logged first.
        ProbeLog().clear();
        return n;
    }
    // The text as handed to the layout, with escapes, stars and the cursor tag. It is as fresh as
    // the last display update, whereas Text below reads the edited string itself.
    static std::string Shown(TTextEdit* field) { return field->GetLayout()->GetText().CStr(); }
    static std::string Text(TTextEdit* field) { return field->GetText().CStr(); }
    std::vector<std::string> Asked()
    {
        std::vector<std::string> lines;
        // Searching backwards from position 0 tests for a prefix: "f:edit 1 8" is kept as "edit 1
        // 8", while the parent's lines are passed over.
        for (const std::string& line : ProbeLog())
            if (line.rfind("f:", 0) == 0)
                lines.push_back(line.substr(2));
        ProbeLog().clear();
        return lines;
    }

    // A child of the screen from SetUp on, and not deleted by the fixture.
    Probe* mParent = nullptr;
};

} // namespace

TEST_F(TextEditTest, TypingStopsAtTheMaximumLength)
{
    // In UTF-8 mode the limit counts characters: length 3 keeps three two-byte letters, six bytes.
    // The last case gives no length and stops at nine, just like length 10.
    struct Case
    {
        const char* style;
        std::string typed;
        std::string kept;
    } cases[] = {
        // Without UTF-8 mode the limit counts the byte about to be added.
        {"length = 10", "abcdefghijkl", "abcdefghi"},
        {"length = 10, utf8 = true", "abcdefghijkl", "abcdefghij"},
        {"length = 3, utf8 = true", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"", "abcdefghijkl", "abcdefghi"},
    };
    for (const Case& c : cases)
    {
        TTextEdit* field = Field(c.style);
        Type(c.typed);
        EXPECT_EQ(Text(field), c.kept) << c.style;
        // The caret is a byte offset, so after three two-byte letters it stands at 6, not 3.
        EXPECT_EQ(field->GetCaret(), c.kept.size()) << c.style;
        // The next pass makes another field named f, so the old one has to be gone before Find
        // looks for the name.
        mParent->ClearChildren();
        mManager->FlushClosedWindows();
    }
}

TEST_F(TextEditTest, LabelIsTheInitialTextInFullAndUntranslated)
{
    mManager->SetTranslateLabels(true);
    TTextEdit* field = Field("length = 5, label = '#much longer than five'");
    EXPECT_EQ(Text(field), "#much longer than five");
    // All 22 bytes of the label are kept although the limit is 5: the limit holds for typing and
    // pasting, not for the initial text.
    EXPECT_EQ(field->GetCaret(), 22u);
    // The setter returns the previous value. True here means that building the field left the
    // switch on, as the test had set it.
    EXPECT_TRUE(mManager->SetTranslateLabels(true)) << "the translation switch is restored";
}

TEST_F(TextEditTest, PasswordModeShowsOneStarPerByte)
{
    TTextEdit* field = Field("password = true, utf8 = true");
    Type("\xC3\xA9");
    EXPECT_EQ(Text(field), "\xC3\xA9");
    // Without the focus no cursor tag is mixed into the stars. The letter is one character of two
    // bytes, hence two stars even in UTF-8 mode.
    mManager->TakeFocus(nullptr);
    field->UpdateDisplay();
    EXPECT_EQ(Shown(field), "**");
}

TEST_F(TextEditTest, CursorBlinksInTheSecondHalfOfEach800ms)
{
    uint32_t start = mHost.now;
    TTextEdit* field = Field("label = 'ab'");
    // Puts the caret between the two letters, so the cursor tag has to appear inside the text and
    // not at its end.
    Key(kLeft);
    // Times are offsets from the start. The cursor is hidden up to and including 400 and shown
    // from 401 to 799; 1201 is 800 + 401, the same phase one period later. That time comes twice,
    // to show that losing the focus hides a cursor that would be visible.
    struct Case
    {
        uint32_t t;
        bool focused;
        const char* shown;
    } cases[] = {
        {0, true, "ab"},   {400, true, "ab"},          {401, true, "a<cursor>b"}, {799, true, "a<cursor>b"},
        {800, true, "ab"}, {1201, true, "a<cursor>b"}, {1201, false, "ab"},
    };
    for (const Case& c : cases)
    {
        mHost.now = start + c.t;
        mManager->TakeFocus(c.focused ? field : nullptr);
        field->UpdateDisplay();
        EXPECT_EQ(Shown(field), c.shown) << c.t << (c.focused ? " focused" : " unfocused");
    }
}

// What is typed shows as typed: the mark-up's own characters are escaped in
// the display, the cursor tag alone is mark-up.
TEST_F(TextEditTest, TypedMarkupShowsLiterally)
{
    // Just the opening angle bracket and the backslash gain a backslash; closing brackets,
    // ampersands and percent signs stay. The caret moves over the text, not its escaped form: one
    // step left in the second case puts the cursor behind both backslashes of the pair.
    struct Case
    {
        const char* typed;
        int lefts; // caret moves back from the end
        const char* unfocused;
        const char* withCursor;
    } cases[] = {
        {"<b>x", 0, "\\<b>x", "\\<b>x<cursor>"},
        {"a\\b", 1, "a\\\\b", "a\\\\<cursor>b"},
        {"<font size=\"90\">", 2, "\\<font size=\"90\">", "\\<font size=\"90<cursor>\">"},
        {"&amp; %1%", 0, "&amp; %1%", "&amp; %1%<cursor>"},
    };
    for (const Case& c : cases)
    {
        const uint32_t start = mHost.now;
        // The default limit would keep nine characters, too few for the font tag's sixteen.
        TTextEdit* field = Field("length = 30");
        Type(c.typed);
        for (int i = 0; i < c.lefts; ++i)
            Key(kLeft);
        // Escaping belongs to the display; the stored text stays as typed.
        EXPECT_EQ(Text(field), c.typed);
        // An offset of 401 lies in the visible half of the blink period.
        mHost.now = start + 401;
        field->UpdateDisplay();
        EXPECT_EQ(Shown(field), c.withCursor) << c.typed;
        mManager->TakeFocus(nullptr);
        field->UpdateDisplay();
        EXPECT_EQ(Shown(field), c.unfocused) << c.typed;
        mParent->ClearChildren();
        mManager->FlushClosedWindows();
    }
}

// The field is one line: while the text fits, the style's size; past that,
// smaller type that keeps it on one line inside the box, and the style's
// size again once it is short enough. The blinking cursor never changes it.
TEST_F(TextEditTest, ALongTextStaysOnOneLineInSmallerType)
{
    uint32_t start = mHost.now;
    // Without UTF-8 mode length 40 keeps 39 bytes, so the 38 letters below stay clear of the limit
    // and overflow of the box is all that is tested.
    TTextEdit* field = Field("length = 40, font = { '', 20 }");
    TTextLayout* layout = field->GetLayout();
    ASSERT_EQ(layout->GetFontSize(), 20);
    std::vector<int> sizes;
    for (int i = 0; i < 38; ++i)
    {
        Type("W");
        // Time 0 comes first, without the cursor, and stores the size; time 401 then compares
        // against it with the cursor shown. Swapping the two would read sizes.back() from an empty
        // vector on the first letter.
        for (uint32_t t : {0u, 401u})
        {
            mHost.now = start + t;
            field->UpdateDisplay();
            ASSERT_TRUE(layout->FitsOneLine()) << i + 1 << " letters at " << t;
            ASSERT_EQ(layout->GetLineCount(), 1) << i + 1 << " letters at " << t;
            if (t == 0)
            {
                sizes.push_back(layout->GetFontSize());
                continue;
            }
            EXPECT_EQ(layout->GetFontSize(), sizes.back()) << "the cursor changes the type";
            // The largest size that fits: one step more spills over.
            const int size = layout->GetFontSize();
            // At 20 the type is already the style's own size, the most the field uses, so no
            // larger one is tried.
            if (size < 20)
            {
                layout->SetFontSize(size + 1);
                EXPECT_FALSE(layout->FitsOneLine()) << i + 1 << " letters";
                // Puts back the size the field chose, since the probe changed the layout behind
                // its back.
                layout->SetFontSize(size);
            }
        }
    }
    // Makes sure the loop saw both situations: one letter fits at full size and 38 do not.
    EXPECT_EQ(sizes.front(), 20);
    EXPECT_LT(sizes.back(), 20);
    // Ends as the number of letters that fit at size 20. If that were 10, the loop below would
    // send 38 - 10 = 28 Backspaces and leave exactly those 10.
    size_t first = 0;
    while (first < sizes.size() && sizes[first] == 20)
        ++first;
    // Shortened again, the text is back in the style's size.
    for (size_t i = 0; i < sizes.size() - first; ++i)
        Send(kEventChar, 0, 0, 8);
    field->UpdateDisplay();
    EXPECT_EQ(layout->GetFontSize(), 20);
    EXPECT_TRUE(layout->FitsOneLine());
}

TEST_F(TextEditTest, TheFieldsAnimationKeepsTheCursorBlinking)
{
    TTextEdit* field = Field("label = 'ab'");
    std::string seen;
    for (int i = 0; i < 8; ++i)
    {
        // Eight steps of 100 ms span one whole blink period. UpdateDisplay is not called here, so
        // a change in what is shown has to come from the field's own animation.
        Step(100);
        seen += Shown(field).find("<cursor>") != std::string::npos ? '|' : '.';
    }
    EXPECT_NE(seen.find('|'), std::string::npos) << seen;
    EXPECT_NE(seen.find('.'), std::string::npos) << seen;
}

TEST_F(TextEditTest, IgnoredCharactersAreSwallowedButReported)
{
    TTextEdit* field = Field("ignore = 'x-'");
    Type("ax-b");
    EXPECT_EQ(Text(field), "ab");
    // Two of the four characters are kept, yet four changes are reported: an ignored character
    // sends the message as well.
    EXPECT_EQ(Changes(), 4);
}

TEST_F(TextEditTest, ControlAndHighBytesAreNotTyped)
{
    // The byte comes as a plain character event. 0xE9 is turned down by an ordinary field but
    // taken in password and UTF-8 mode, where it is stored as the single byte it is.
    struct Case
    {
        const char* style;
        int byte;
        bool typed;
    } cases[] = {
        {"", 7, false},  {"", 0xE9, false}, {"password = true", 0xE9, true}, {"utf8 = true", 0xE9, true},
        {"", ' ', true},
    };
    for (const Case& c : cases)
    {
        TTextEdit* field = Field(c.style);
        Send(kEventChar, 0, 0, c.byte);
        EXPECT_EQ(field->GetText().Length() == 1, c.typed) << c.style << " byte " << c.byte;
        EXPECT_EQ(field->GetCaret(), static_cast<unsigned>(field->GetText().Length()));
        mParent->ClearChildren();
        mManager->FlushClosedWindows();
    }
}

TEST_F(TextEditTest, CharactersNoFontCanShowAreRefusedWithANotice)
{
    TMiniVecFont* fallback = TFontMap::Get()->GetFont("fonts/default.mvec");
    ASSERT_TRUE(fallback);
    // U+4E2D is the character typed below. If the font had it, nothing would be refused and the
    // test would prove nothing.
    ASSERT_LT(fallback->FindGlyph(0x4E2D), 0) << "the test needs a character the fonts lack";
    TTextEdit* field = Field("utf8 = true", "RecordingEdit");
    Type("\xE4\xB8\xAD");
    EXPECT_EQ(Text(field), "");
    // The character is first asked for with kind 0, then the notice of kind 5 goes to both hooks.
    // AllowEdit is given 32 instead of the code point, here as for the accepted letter further
    // down.
    EXPECT_EQ(Asked(), (std::vector<std::string>{"char 0 20013", "char 5 20013", "edit 5 32"}));
    Type("\xC3\xA9");
    EXPECT_EQ(Text(field), "\xC3\xA9");
    EXPECT_EQ(Asked(), (std::vector<std::string>{"char 0 233", "edit 0 32"}));
}

TEST_F(TextEditTest, TabMovesTheFocusToTheNextShownFieldInJoiningOrder)
{
    // C sits one window deeper than A and B, so the order has to be gathered across nesting
    // levels.
    Build("MakeDialog{\n"
          "  TextEdit{ name = 'A', x = 10, y = 10, w = 50, h = 20 },\n"
          "  TextEdit{ name = 'B', x = 70, y = 10, w = 50, h = 20 },\n"
          "  Window{ name = 'group', x = 130, y = 10, TextEdit{ name = 'C', w = 50, h = 20 } } }");
    TTextEdit* a = Find("A");
    TTextEdit* b = Find("B");
    TTextEdit* c = Find("C");
    ASSERT_TRUE(a->GetTabOrder());
    EXPECT_EQ(*a->GetTabOrder(), (TTextEdit::TabOrder{a, b, c}));
    // Compares the pointers, not the contents: the fields share one order object.
    EXPECT_EQ(b->GetTabOrder(), a->GetTabOrder());
    EXPECT_EQ(c->GetTabOrder(), a->GetTabOrder());

    // The order goes round: from C the next is A, which is hidden, so the focus lands on B, and
    // the second Tab leads on to C.
    a->SetFlags(a->GetFlags() & ~kWindowShown);
    mManager->TakeFocus(c);
    Send(kEventChar, 0, 0, 9);
    EXPECT_EQ(mManager->GetFocus(), b) << "the hidden first field is skipped";
    Send(kEventChar, 0, 0, 9);
    EXPECT_EQ(mManager->GetFocus(), c);

    TWindow* group = mScreen->FindChild("group", -1);
    // C keeps its own shown flag and is out of reach through its group alone. With B hidden too,
    // the search from A comes back to A.
    group->SetFlags(group->GetFlags() & ~kWindowShown);
    b->SetFlags(b->GetFlags() & ~kWindowShown);
    a->SetFlags(a->GetFlags() | kWindowShown);
    mManager->TakeFocus(a);
    Send(kEventChar, 0, 0, 9);
    EXPECT_EQ(mManager->GetFocus(), a) << "a field under a hidden window is skipped too; the focus stays";

    // A removed child is no longer the parent's to delete, so the test deletes it. C stays in the
    // order though it can't be seen: visibility is looked at when Tab is pressed, not when the
    // order is kept.
    mParent->RemoveChild(b);
    delete b;
    EXPECT_EQ(*a->GetTabOrder(), (TTextEdit::TabOrder{a, c})) << "a deleted field leaves the order";
}

TEST_F(TextEditTest, FieldsOfOtherLayersKeepTheirOwnOrder)
{
    // The layer above is a child of the screen, yet a field that joins the
    // screen later does not take the order of the field above.
    ProbeLayer* above = new ProbeLayer("above", TRect(0, 0, 800, 600));
    mManager->PushModal(above);
    // Made without a script: joining a tab order comes with being added to a window, not with the
    // script's constructor.
    auto* high = new TTextEdit;
    above->AddChild(high, true);
    auto* low = new TTextEdit;
    mScreen->AddChild(low, true);
    EXPECT_EQ(*high->GetTabOrder(), (TTextEdit::TabOrder{high}));
    EXPECT_EQ(*low->GetTabOrder(), (TTextEdit::TabOrder{low}));
}

TEST_F(TextEditTest, EditingKeysWorkOnWholeUtf8Characters)
{
    // The literal is split because b and c are hex digits and would be read as part of the escape
    // before them.
    TTextEdit* field = Field("utf8 = true, label = 'a\xC3\xA9"
                             "bc'");
    Key(kLeft);
    Key(kLeft);
    // The text is 1 + 2 + 1 + 1 = 5 bytes, and two steps left over c and b lead to 3, right behind
    // the two-byte letter.
    EXPECT_EQ(field->GetCaret(), 3u);
    Send(kEventChar, 0, 0, 8);
    EXPECT_EQ(Text(field), "abc") << "Backspace removes both bytes";
    EXPECT_EQ(field->GetCaret(), 1u);
    EXPECT_EQ(Changes(), 1);

    // SetText puts the caret at the end, byte 5; the three steps go to 4, 3 and 1, the last one
    // across two bytes. It sends no change message itself, so the count of 1 below comes from
    // Delete alone.
    field->SetText("a\xC3\xA9"
                   "bc");
    Key(kLeft);
    Key(kLeft);
    Key(kLeft);
    EXPECT_EQ(field->GetCaret(), 1u);
    Key(kDelete);
    EXPECT_EQ(Text(field), "abc") << "Delete removes both bytes";
    EXPECT_EQ(field->GetCaret(), 1u);
    EXPECT_EQ(Changes(), 1) << "Delete reports its change like Backspace";
    Key(kRight);
    Key(kRight);
    EXPECT_EQ(field->GetCaret(), 3u);
    Key(kDelete);
    EXPECT_EQ(Text(field), "abc") << "nothing after the caret";
    EXPECT_EQ(Changes(), 0);
}

TEST_F(TextEditTest, DeleteAsksLikeBackspace)
{
    TTextEdit* field = Field("label = 'abc'", "RecordingEdit");
    Key(kLeft);
    // Drops what the Left key asked, so that the next list holds Delete's question alone.
    Asked();
    Key(kDelete);
    EXPECT_EQ(Text(field), "ab");
    // Delete asks with the deletion kind and character 8, the same as Backspace, so an override
    // needs one rule for both.
    EXPECT_EQ(Asked(), (std::vector<std::string>{"edit 1 8"}));
    Key(kDelete);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"edit 5 -1"})) << "at the end only the notice";
    // Clears the message of the successful deletion, or the count at the end would not be 0.
    Changes();

    field->SetText("abc");
    Key(kLeft);
    // The Left key is bound by the same refusal as the deletions, so the first step left, from 3
    // to 2, has to come before this.
    RecordingEdit::sRefuseDeletes = true;
    Key(kLeft);
    EXPECT_EQ(field->GetCaret(), 2u) << "a refused move stays";
    Key(kDelete);
    Send(kEventChar, 0, 0, 8);
    EXPECT_EQ(Text(field), "abc") << "refused deletions change nothing";
    EXPECT_EQ(Changes(), 0);
}

TEST_F(TextEditTest, BackspaceAtTheStartSendsTheNotice)
{
    TTextEdit* field = Field("", "RecordingEdit");
    Send(kEventChar, 0, 0, 8);
    EXPECT_EQ(Text(field), "");
    // Checked before Asked, which clears the log this line reads.
    EXPECT_TRUE(Logged("parent:char 8")) << "the refused Backspace goes on to the parent";
    // With nothing to delete there is no request of kind 1, just the notice to both hooks.
    EXPECT_EQ(Asked(), (std::vector<std::string>{"char 5 8", "edit 5 8"}));
    EXPECT_EQ(Changes(), 0);
}

TEST_F(TextEditTest, EnterAndTabAreNotTakenByThePlainField)
{
    Field("");
    Send(kEventChar, 0, 0, 13);
    // A character the field does not handle is passed on to its parent, whose log line proves it.
    EXPECT_TRUE(Logged("parent:char 13"));
    EXPECT_EQ(Changes(), 0);
}

TEST_F(TextEditTest, KeysWithoutAnEditAreTakenOnlyWithoutModifiers)
{
    TTextEdit* field = Field("");
    // A letter counts as taken although the key edits nothing. The extended flag does not spoil
    // the arrow or Delete, but it does for -128, which is taken without it.
    struct Case
    {
        int key;
        int modifiers;
        bool handled;
    } cases[] = {
        {'A', 0, true},
        {'A', kModCtrl, false},
        {'A', kModAlt, false},
        {'[', 0, false},
        {kLeft, 0, true},
        {kRight, kModExtended, true},
        {kDelete, kModExtended, true},
        {-128, kModExtended, false},
        {-128, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(field->OnKeyDown(static_cast<char>(c.key), c.modifiers), c.handled)
            << c.key << " " << c.modifiers;
}

TEST_F(TextEditTest, PasteReplacesTheTextWithTheCleanedClipboard)
{
    // Cleaning comes before the limit: "abc", a tab and "def" lose the tab and stop at four
    // letters under length 5. A clipboard of control characters alone still counts as handled and
    // empties the field, while an empty one, or an accented letter outside UTF-8 mode, is not
    // handled and leaves the old text.
    struct Case
    {
        const char* style;
        std::string clipboard;
        int key;
        int modifiers;
        std::string text;
        bool handled;
    } cases[] = {
        {"length = 5, label = 'old'", "abc\tdef", 'V', kModCtrl, "abcd", true},
        {"length = 9, ignore = 'b'", "abcbd", kInsert, kModShift | kModExtended, "acd", true},
        {"length = 9, label = 'old'", "\x01\x02", 'V', kModCtrl, "", true},
        {"length = 9, label = 'old'", "", 'V', kModCtrl, "old", false},
        {"length = 9, label = 'old'", "\xC3\xA9", 'V', kModCtrl, "old", false},
        {"length = 2, utf8 = true", "\xC3\xA9\xC3\xA9\xC3\xA9", 'V', kModCtrl, "\xC3\xA9\xC3\xA9", true},
    };
    for (const Case& c : cases)
    {
        TTextEdit* field = Field(c.style);
        mHost.clipboard = c.clipboard;
        EXPECT_EQ(field->OnKeyDown(static_cast<char>(c.key), c.modifiers), c.handled) << c.style;
        EXPECT_EQ(Text(field), c.text) << c.style;
        // Again a byte offset: two pasted two-byte letters put the caret at 4.
        EXPECT_EQ(field->GetCaret(), c.text.size()) << c.style;
        mParent->ClearChildren();
        mManager->FlushClosedWindows();
    }
}

TEST_F(TextEditTest, APasteThatChangesTheTextReportsIt)
{
    TTextEdit* field = Field("label = 'same'");
    // Pasting the text already there is compared by result, so no message is sent although the key
    // did its work.
    mHost.clipboard = "same";
    Key('V', kModCtrl);
    EXPECT_EQ(Changes(), 0) << "the text did not change";
    mHost.clipboard = "new";
    Key('V', kModCtrl);
    EXPECT_EQ(Text(field), "new");
    EXPECT_EQ(Changes(), 1);
}
