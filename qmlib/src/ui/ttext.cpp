/*
 * Builds a text layout from a script style and forwards drawing, scrolling and mouse input to it.
 * Init reads the style, lets the base class take its share, and then makes the layout through
 * CreateLayout, which needs a box of non-zero size. Without that, mLayout stays null, so the
 * methods that use it test it first. A click on a link spans two events: OnMouseDown keeps the
 * link in mPressedLink, and OnMouseUp presses the button of that name when the release is on the
 * same link.
 */
#include "ui/ttext.h"

#include "base/log.h"
#include "data/stringtable.h"
#include "render/trenderer.h"
#include "ui/tbutton.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextlayout.h"
#include "ui/twindowhost.h"
#include "ui/twindowlayout.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "ui/twindowstyle.h"

#include <memory>

namespace
{

const char kDefaultFace[] = "__DEFAULT";
constexpr int kDefaultSize = 16;
constexpr int kZeroSizeFallback = 12;

void MarkDirty()
{
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetDirty();
}

// Buttons and the window script reach a text window's text through these.
void InstallTextLabelHooks()
{
    // Every constructor comes through here, but the hooks are global, so the first text window
    // installs them for all.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    TTextLabelHooks hooks;
    hooks.isText = [](TWindow* window) { return window->IsKindOf(TText::ClassId); };
    // The casts in getText and setText are unchecked, so a caller must first have had isText
    // answer true for the same window. The calls are virtual: a TTextEdit answers with its typed
    // text, not with the mark-up it displays.
    hooks.getText = [](TWindow* window) { return static_cast<TText*>(window)->GetText(); };
    hooks.setText = [](TWindow* window, const TString& text) { static_cast<TText*>(window)->SetText(text); };
    SetTextLabelHooks(hooks);
}

bool TranslateLabelsOn()
{
    TWindowManager* manager = TWindowManager::Get();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    return script && script->GetTranslateLabels();
}

// True for digits and dots in any arrangement, so "1.2.3" counts and so does an empty text. "-5"
// or "1,000" does not and is looked up as a label.
bool IsNumberText(const TString& text)
{
    for (int i = 0; i < text.Length(); ++i)
    {
        char c = text.At(i);
        if (!((c >= '0' && c <= '9') || c == '.'))
            return false;
    }
    return true;
}

// "#text" shows "text"; numbers show as they are; anything else is a label
// of the string table.
TString TranslateLabel(const TString& label)
{
    // Init calls this for non-empty labels only, so there is a first character to read.
    if (label.At(0) == '#')
        return label.Substr(1);
    if (IsNumberText(label))
        return label;
    TStringTable* table = GetWindowHost().GetStringTable();
    return table ? table->GetString(label) : label;
}

} // namespace

// The address of the class's own creator serves as its id; IsKindOf compares these addresses up
// the chain of base classes.
const TClassId TText::ClassId = reinterpret_cast<TClassId>(&TText::Create);

TWindow* TText::Create()
{
    return new TText(false);
}

TText::TText(bool isStatic) : mLayout(nullptr), mScale(1.0f), mAlpha(1.0f), mPadding(0), mScrollMargin(0.5f)
{
    if (isStatic)
        AddConstructorFlags(kWindowStatic);
    InstallTextLabelHooks();
}

TText::~TText()
{
    TTextLayout::Delete(mLayout);
    mLayout = nullptr;
}

void TText::Init(TWindowStyle& style)
{
    TString face(kDefaultFace);
    int size = kDefaultSize;
    TVec4 colour(0.0f, 1.0f, 0.0f, 1.0f);
    // The table is owned here and released at the end of the block. Its entries go by position:
    // face, size, colour; a missing one keeps the default set above.
    if (std::unique_ptr<TLuaTable> font{style.GetTable("font")})
    {
        face = font->GetStringAt(1, face);
        size = TextTrunc(font->GetNumberAt(2, size));
        colour = font->GetVec4At(3, colour);
    }
    // A missing size has already become 16 by now; this catches a size given as 0, which becomes
    // 12.
    if (size == 0)
        size = kZeroSizeFallback;

    TString name = style.GetString("name", TString());
    TString label = style.GetString("label", TString());
    if (label.Length() > 0 && TranslateLabelsOn())
        label = TranslateLabel(label);

    int defFlags = style.GetInt("defflags", 0);
    // "flags" replaces "defflags" as a whole; the two are not combined.
    int flags = style.GetInt("flags", defFlags);
    int padding = style.GetInt("padding", 0);
    double rotation = style.GetNumber("rotation", 0);
    int originX = style.GetInt("rotationOriginX", 0);
    int originY = style.GetInt("rotationOriginY", 0);
    int rotationAlign = style.GetInt("rotationAlign", 0);

    TWindow::Init(style);

    // Read only after the base class's Init, which works from the same style.
    int width = GetWidth();
    int height = GetHeight();
    if (width == 0 || height == 0)
    {
        WriteLog("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'", name.CStr(),
                 label.CStr());
        // The window stays alive without a layout: it draws nothing and takes no clicks.
        return;
    }
    mPadding = padding;
    CreateLayout(label, width, height, flags, face, size, colour);
    // Has to follow CreateLayout, because the rotation is kept in the layout and SetRotation does
    // nothing without one.
    if (rotation != 0)
    {
        // The origin is placed within the text box as a window's position is
        // within its parent, so layout codes such as kCenter work here too.
        int zero = 0;
        ResolveLayoutAxis(originX, zero, true, width, (rotationAlign & kAlignHCenter) != 0,
                          (rotationAlign & kAlignRight) != 0, false);
        // Set again because the call above may have written to it.
        zero = 0;
        ResolveLayoutAxis(originY, zero, true, height, (rotationAlign & kAlignVCenter) != 0,
                          (rotationAlign & kAlignBottom) != 0, false);
        SetRotation(static_cast<float>(rotation), originX, originY);
    }
}

bool TText::CreateLayout(const TString& text, int width, int height, int flags, const TString& fontName,
                         int size, const TVec4& colour)
{
    // Tested before the old layout is deleted, so a refused call leaves the existing layout in
    // place.
    if (width == 0 || height == 0)
        return false;
    TTextLayout::Delete(mLayout);
    mLayout = TTextLayout::Create(TString(), width, height, flags, fontName.CStr(), size, colour);
    SetSize(width, height);
    // The layout is made empty and filled through the virtual SetText. In a TTextEdit this stores
    // the initial text in the field, which then shows it with TText::SetText.
    SetText(text);
    return true;
}

void TText::SetText(const TString& text)
{
    if (!mLayout)
        return;
    TString old = mLayout->GetText();
    // An unchanged text costs neither a new layout nor a redraw; TTextEdit relies on this, as it
    // sets its display text at every update.
    if (old == text)
        return;
    // A text that appears where there was none is drawn with the next frame
    // that something else asks for.
    if (old.Length() > 0)
        MarkDirty();
    mLayout->SetText(text);
}

TString TText::GetText() const
{
    return mLayout ? mLayout->GetText() : TString();
}

void TText::SetRotation(float degrees, int originX, int originY)
{
    if (mLayout)
        mLayout->SetRotation(degrees, originX, originY);
}

void TText::GetTextBounds(TRect& out) const
{
    // Without a layout the caller's rectangle is left as it was.
    if (mLayout)
        mLayout->GetBounds(out, 1.0f);
}

void TText::Draw()
{
    if (!mLayout)
        return;
    TRenderer* renderer = TRenderer::Peek();
    // Begins 2D mode only if it is not already on, and ends it only if begun here, so a caller
    // that is drawing in 2D keeps its mode.
    bool entered = renderer && !renderer->Is2d() && renderer->Begin2d();
    mLayout->DrawInRect(GetLocalRect(), mScale, mPadding, mAlpha);
    if (entered)
        renderer->End2d();
}

void TText::ScrollTo(float fraction)
{
    if (!mLayout)
        return;
    float line = (static_cast<float>(mLayout->GetMaxFirstLine(mScale, mPadding)) + mScrollMargin) * fraction;
    if (line == static_cast<float>(mLayout->GetLineCount()))
        return;
    mLayout->SetFirstLine(line);
    MarkDirty();
}

bool TText::OnMouseDown(const TWindowPoint& p)
{
    if (!mLayout)
        return false;
    // A press beside any link stores an empty text, which also clears an earlier press, and the
    // event is reported as not handled.
    mPressedLink = mLayout->LinkAt(TVec2(static_cast<float>(p.x), static_cast<float>(p.y)), mPadding);
    return mPressedLink.Length() > 0;
}

bool TText::OnMouseUp(const TWindowPoint& p)
{
    if (!mLayout || mPressedLink.Length() == 0)
        return false;
    // The press may run a script that changes this window; the link is
    // taken first.
    TString link = mPressedLink;
    mPressedLink = TString();
    // Released away from the pressed link: the click is dropped, but the event still counts as
    // handled because the press was.
    if (mLayout->LinkAt(TVec2(static_cast<float>(p.x), static_cast<float>(p.y)), mPadding) != link)
        return true;
    TModalWindow* layer = GetModalParent();
    TWindow* target = layer ? layer->FindChild(link, -1) : nullptr;
    if (!target)
        WriteLog("ERROR: Command window %s not found", link.CStr());
    else if (!target->IsKindOf(TButton::ClassId))
        WriteLog("ERROR: Command window %s not a derived class of TButton", link.CStr());
    else
        static_cast<TButton*>(target)->Press();
    return true;
}

bool TText::OnMouseMove(const TWindowPoint& p)
{
    if (!mLayout)
        return false;
    TVec2 point(static_cast<float>(p.x), static_cast<float>(p.y));
    if (!mLayout->SetHoverLink(&point, mPadding))
        return false;
    if (TWindowManager* manager = TWindowManager::Get())
    {
        manager->SetDirty();
        // The manager tells this window when the mouse leaves it.
        manager->AddMouseOver(this);
    }
    return true;
}

bool TText::OnMouseLeave()
{
    if (!mLayout)
        return false;
    // The null point stands for a mouse that is nowhere, so no link stays lit.
    mLayout->SetHoverLink(nullptr, mPadding);
    if (TWindowManager* manager = TWindowManager::Get())
    {
        manager->SetDirty();
        // Undoes the AddMouseOver of OnMouseMove.
        manager->RemoveMouseOver(this);
    }
    return true;
}
