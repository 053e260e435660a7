#include "ui/ttextedit.h"

#include "app/tplatformevent.h"
#include "render/tminivecfont.h"
#include "ui/tfontmap.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextlayout.h"
#include "ui/twindowhost.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

#include <algorithm>

namespace
{

// Key codes of key-down events.
constexpr char kKeyLeft = -126;
constexpr char kKeyRight = -125;
constexpr char kKeyInsert = -124;
constexpr char kKeyDelete = -1;

constexpr int kDefaultMaxLength = 10;
constexpr uint32_t kBlinkPeriod = 800; // ms; the cursor shows in the second half
constexpr uint32_t kBlinkOffTime = 400;
constexpr uint32_t kUpdateInterval = 200;
const char kCursorTag[] = "<cursor>";
const char kFallbackFont[] = "fonts/default.mvec";

// The byte length of the character at the offset, never past the text's end.
int CharLengthAt(const TString& text, unsigned at)
{
    int left = text.Length() - static_cast<int>(at);
    if (left <= 0)
        return 0;
    return std::min(Utf8CharLength(text.CStr() + at), left);
}

// The first `count` characters of the text.
TString FirstCharacters(const TString& text, int count)
{
    unsigned at = 0;
    for (int i = 0; i < count && static_cast<int>(at) < text.Length(); ++i)
        at += static_cast<unsigned>(CharLengthAt(text, at));
    return text.Substr(0, static_cast<int>(at));
}

bool FontHasGlyph(const TString& fontName, uint32_t codePoint)
{
    TMiniVecFont* font = TFontMap::Get()->GetFont(fontName);
    return font && font->FindGlyph(codePoint) >= 0;
}

} // namespace

const TClassId TTextEdit::ClassId = reinterpret_cast<TClassId>(&TTextEdit::Create);

TWindow* TTextEdit::Create()
{
    return new TTextEdit;
}

TTextEdit::TTextEdit()
    : TText(false), mEditable(true), mMaxLength(kDefaultMaxLength), mCaret(0), mUtf8(false), mPassword(false),
      mBlinkOn(false)
{
    AddConstructorFlags(kWindowTakesFocus);
    mCaretClock.Reset();
    mCaretClock.Start();
}

TTextEdit::~TTextEdit()
{
    if (mTabOrder)
    {
        mTabOrder->erase(std::remove(mTabOrder->begin(), mTabOrder->end(), this), mTabOrder->end());
        mTabOrder.reset();
    }
    StopAnimation();
}

// ---------------------------------------------------------------------------
// Joining the layer and showing the text

void TTextEdit::JoinLayer()
{
    if (mTabOrder)
        return;
    TModalWindow* layer = GetModalParent();
    if (!layer)
        return;
    StartAnimation(kUpdateInterval, true, true, false);
    TextSpider spider(this);
    layer->VisitChildren(spider, true);
    if (!spider.mFound)
        mTabOrder = std::make_shared<TabOrder>(1, this);
}

bool TextSpider::Visit(TWindow* window)
{
    if (window->IsKindOf(TTextEdit::ClassId) && window != mJoining)
    {
        auto* field = static_cast<TTextEdit*>(window);
        // A field that has not joined yet finds this one's order when it does.
        if (!field->mTabOrder)
            return true;
        TTextEdit::TabOrder& order = *field->mTabOrder;
        if (std::find(order.begin(), order.end(), mJoining) != order.end())
            return true;
        mJoining->mTabOrder = field->mTabOrder;
        order.push_back(mJoining);
        mFound = true;
        return false;
    }
    // The layers above are children of this one; their fields are not in its order.
    if (window->GetFlags() & kWindowModal)
        return true;
    window->VisitChildren(*this, true);
    return !mFound;
}

void TTextEdit::UpdateDisplay()
{
    TString shown = mText;
    if (mPassword)
    {
        shown = TString();
        for (int i = 0; i < mText.Length(); ++i)
            shown += '*';
    }
    // What was typed shows as typed: mark-up characters in it are escaped.
    const int caret = std::min(static_cast<int>(mCaret), shown.Length());
    const TString before = TTextLayout::EscapeMarkup(shown.Substr(0, caret));
    const TString after = TTextLayout::EscapeMarkup(shown.Substr(caret));
    FitOneLine(before + (mEditable ? kCursorTag : "") + after);
    TString display = before + after;
    TWindowManager* manager = TWindowManager::Get();
    if (manager && manager->GetFocus() == this)
    {
        bool cursorOn = mCaretClock.GetTime() % kBlinkPeriod > kBlinkOffTime;
        if (cursorOn != mBlinkOn)
        {
            mBlinkOn = cursorOn;
            manager->SetDirty();
        }
        if (cursorOn && mEditable)
            display = before + kCursorTag + after;
    }
    TText::SetText(display);
}

// The field is one line: a text too wide for it at the style's size shows
// in smaller type. Sized for the text with its cursor, so that the type does
// not change as the cursor blinks.
void TTextEdit::FitOneLine(const TString& widest)
{
    TTextLayout* layout = GetLayout();
    if (!layout || mStyleSize <= 0 || widest == mFittedText)
        return;
    mFittedText = widest;
    const TString current = layout->GetText();
    layout->SetText(widest);
    layout->FitOneLine(mStyleSize, 1);
    layout->SetText(current);
}

// ---------------------------------------------------------------------------
// Window operations

bool TTextEdit::OnAttached()
{
    JoinLayer();
    return true;
}

void TTextEdit::Init(TWindowStyle& style)
{
    JoinLayer();
    bool password = style.GetBool("password", false);
    int length = style.GetInt("length", kDefaultMaxLength);
    TString ignore = style.GetString("ignore", TString());
    SetUtf8(style.GetBool("utf8", false));
    // The label is the initial text as it stands, never a string-table label.
    TWindowManager* manager = TWindowManager::Get();
    bool translate = manager && manager->SetTranslateLabels(false);
    if (password)
        SetPassword(true);
    TText::Init(style);
    if (manager)
        manager->SetTranslateLabels(translate);
    if (TTextLayout* layout = GetLayout())
    {
        mStyleSize = layout->GetFontSize();
        mFittedText = TString();
        UpdateDisplay();
    }
    mMaxLength = length;
    mIgnore = ignore;
}

void TTextEdit::Draw()
{
    JoinLayer();
    TText::Draw();
}

bool TTextEdit::Update()
{
    UpdateDisplay();
    return true;
}

void TTextEdit::SetText(const TString& text)
{
    mText = text;
    mCaret = static_cast<unsigned>(mText.Length());
    UpdateDisplay();
}

TString TTextEdit::GetText() const
{
    return mText;
}

void TTextEdit::SetPassword(bool on)
{
    mPassword = on;
    UpdateDisplay();
}

// ---------------------------------------------------------------------------
// Permissions

bool TTextEdit::AllowEdit(int kind, int character)
{
    switch (kind)
    {
    case kEditInsert:
        if (mUtf8)
            return true;
        if (mText.Length() + 1 >= mMaxLength)
        {
            AllowEdit(kEditRefused, character);
            return false;
        }
        return true;
    case kEditDelete:
    case kEditPaste:
        return true;
    default:
        return false;
    }
}

bool TTextEdit::AllowCharacter(int kind, uint32_t codePoint)
{
    if (kind == kEditInsert)
    {
        bool tooLong = mUtf8 && Utf8Length(mText.CStr()) >= mMaxLength;
        bool noGlyph = false;
        if (!tooLong)
        {
            TTextLayout* layout = GetLayout();
            bool inFont = layout && FontHasGlyph(layout->GetFontName(), codePoint);
            noGlyph = !inFont && !FontHasGlyph(kFallbackFont, codePoint);
        }
        if (tooLong || noGlyph)
        {
            if (codePoint > 127)
                AllowCharacter(kEditRefused, codePoint);
            else
                AllowEdit(kEditRefused, static_cast<int>(codePoint));
            return false;
        }
    }
    return AllowEdit(kind, codePoint > 127 ? ' ' : static_cast<int>(codePoint));
}

// ---------------------------------------------------------------------------
// Typing

bool TTextEdit::ReportChange()
{
    if (TWindowManager* manager = TWindowManager::Get())
        manager->PostMessage(new TMessage(kTextEditChanged, GetName()));
    return true;
}

bool TTextEdit::OnChar(char ch)
{
    return OnUnicodeChar(TString(&ch, 1));
}

bool TTextEdit::OnUnicodeChar(const TString& text)
{
    if (!mEditable || text.Length() == 0)
        return false;
    auto lead = static_cast<unsigned char>(text.At(0));
    switch (lead)
    {
    case 8: // Backspace
    {
        if (mCaret == 0)
            return AllowCharacter(kEditRefused, lead) ? ReportChange() : false;
        if (!AllowEdit(kEditDelete, lead))
            return false;
        int n = Utf8PrevCharLength(mCaret, mText.CStr());
        n = std::min(n, static_cast<int>(mCaret));
        mCaret -= static_cast<unsigned>(n);
        mText.Erase(static_cast<int>(mCaret), n);
        UpdateDisplay();
        return ReportChange();
    }
    case 9: // Tab
        if (AllowCharacter(kEditTab, lead))
            return ReportChange();
        FocusNextField();
        return false;
    case 13: // Enter
        return AllowCharacter(kEditEnter, lead) ? ReportChange() : false;
    default:
        break;
    }

    // Control characters are not typed; bytes beyond ASCII only in UTF-8 or
    // password mode.
    bool accepted = lead >= 32 && lead < 128;
    if (lead >= 128 && (mUtf8 || mPassword))
        accepted = true;
    if (!accepted)
        return false;
    if (mIgnore.Length() > 0 && mIgnore.Find(text) >= 0)
        return ReportChange();
    uint32_t codePoint = text.Length() == 1 ? lead : Utf8Decode(text.CStr());
    if (!AllowCharacter(kEditInsert, codePoint))
        return false;
    // A lone byte beyond ASCII is one byte long, whatever its lead bits say.
    int n = CharLengthAt(text, 0);
    int caret = std::min(static_cast<int>(mCaret), mText.Length());
    mText = mText.Substr(0, caret) + text.Substr(0, n) + mText.Substr(caret);
    mCaret = static_cast<unsigned>(caret + n);
    UpdateDisplay();
    return ReportChange();
}

bool TTextEdit::FocusNextField()
{
    if (!mTabOrder)
        return false;
    // A copy: a focus change may run code that leaves or joins the order.
    TabOrder order = *mTabOrder;
    auto self = std::find(order.begin(), order.end(), this);
    if (self == order.end())
        return false;
    size_t at = static_cast<size_t>(self - order.begin());
    for (size_t step = 1; step <= order.size(); ++step)
    {
        TTextEdit* field = order[(at + step) % order.size()];
        if (!field->IsShown())
            continue;
        if (TWindowManager* manager = TWindowManager::Get())
            manager->TakeFocus(field);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Keys

bool TTextEdit::OnKeyDown(char key, int modifiers)
{
    JoinLayer();
    if (key == kKeyLeft)
    {
        if (mCaret == 0)
        {
            AllowEdit(kEditRefused, key);
            return true;
        }
        if (AllowEdit(kEditDelete, key))
        {
            mCaret -= static_cast<unsigned>(std::min(Utf8PrevCharLength(mCaret, mText.CStr()), int(mCaret)));
            UpdateDisplay();
            return true;
        }
    }
    else if (key == kKeyRight)
    {
        if (static_cast<int>(mCaret) >= mText.Length())
        {
            AllowEdit(kEditRefused, key);
            return true;
        }
        if (AllowEdit(kEditDelete, key))
        {
            mCaret += static_cast<unsigned>(CharLengthAt(mText, mCaret));
            UpdateDisplay();
            return true;
        }
    }
    else if (key == kKeyDelete)
    {
        if (static_cast<int>(mCaret) >= mText.Length())
        {
            AllowEdit(kEditRefused, key);
            return true;
        }
        // Delete removes a character as Backspace does, so it asks and tells
        // the same way: windows that follow the field's text stay right.
        if (AllowEdit(kEditDelete, 8))
        {
            mText.Erase(static_cast<int>(mCaret), CharLengthAt(mText, mCaret));
            UpdateDisplay();
            ReportChange();
        }
        return true;
    }
    else if ((key == 'V' && (modifiers & kModCtrl)) || key == kKeyInsert)
    {
        if (Paste())
            return true;
    }
    else if (static_cast<signed char>(key) > 'Z')
    {
        return false;
    }
    return (modifiers & (kModCtrl | kModAlt | kModExtended)) == 0;
}

bool TTextEdit::IsAcceptableClipboardText(const TString& text) const
{
    if (mUtf8)
        return true;
    for (int i = 0; i < text.Length(); ++i)
    {
        auto byte = static_cast<unsigned char>(text.At(i));
        if (byte < 1 || byte > 191)
            return false;
    }
    return true;
}

// The clipboard's text replaces the field's: cut to the maximum length, the
// ignored characters and control bytes taken out. False when nothing was
// pasted.
bool TTextEdit::Paste()
{
    if (!AllowCharacter(kEditPaste, 0))
        return false;
    TString clip = GetWindowHost().GetClipboardText();
    if (clip.Length() == 0 || !IsAcceptableClipboardText(clip))
        return false;
    TString pasted = FirstCharacters(clip, mMaxLength);
    for (unsigned at = 0; static_cast<int>(at) < mIgnore.Length();)
    {
        int n = CharLengthAt(mIgnore, at);
        pasted.Replace(mIgnore.Substr(static_cast<int>(at), n), TString(), TString::kAll);
        at += static_cast<unsigned>(n);
    }
    TString clean;
    for (int i = 0; i < pasted.Length(); ++i)
    {
        if (static_cast<unsigned char>(pasted.At(i)) >= 32)
            clean += pasted.At(i);
    }
    TString old = mText;
    SetText(TString());
    if (clean.Length() > 0)
    {
        AllowCharacter(kEditInsert, ' ');
        SetText(clean);
    }
    // A paste changes the text as typing does; tell the windows that follow it.
    if (!(mText == old))
        ReportChange();
    return true;
}
