/*
 * Drops a text field's preset text at the first click or edit attempt, and shows or hides a
 * companion window as the field fills or empties. Init reads both settings from the style.
 * AllowEdit judges an edit before the text holds it, so it hands UpdateEnableWindow the pending
 * difference in characters.
 */
#include "game/framework/customtextedit.h"

#include "base/tstring.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{
const int kBackspace = 8;
} // namespace

const TClassId CustomTextEdit::ClassId = reinterpret_cast<TClassId>(&CustomTextEdit::Create);

TWindow* CustomTextEdit::Create()
{
    return new CustomTextEdit;
}

CustomTextEdit::CustomTextEdit() = default;

void CustomTextEdit::Init(TWindowStyle& style)
{
    // Stored inverted: without the key nothing waits to be cleared, so the first click already
    // goes to the normal handler.
    mInitialCleared = !style.GetBool("clearinitial", false);
    mEnableWindow = style.GetString("enablewindow", TString());
    TTextEdit::Init(style);
}

void CustomTextEdit::ClearInitialText()
{
    mInitialCleared = true;
    SetText(TString());
}

bool CustomTextEdit::OnMouseUp(const TWindowPoint& p)
{
    if (!mInitialCleared)
    {
        ClearInitialText();
        return true;
    }
    return TText::OnMouseUp(p);
}

bool CustomTextEdit::AllowEdit(int kind, int character)
{
    if (!mInitialCleared)
        ClearInitialText();
    if (kind == kEditInsert)
    {
        const bool allowed = TTextEdit::AllowEdit(kind, character);
        if (allowed)
            UpdateEnableWindow(+1);
        return allowed;
    }
    if (!TTextEdit::AllowEdit(kind, character))
        return false;
    if (kind == kEditDelete && character == kBackspace)
        UpdateEnableWindow(-1);
    return true;
}

void CustomTextEdit::UpdateEnableWindow(int pendingChange)
{
    if (mEnableWindow.Length() == 0)
        return;
    TModalWindow* layer = GetModalParent();
    TWindow* target = layer ? layer->FindChild(mEnableWindow, -1) : nullptr;
    if (!target)
        return;
    // With an empty field an accepted letter gives 0 + 1, so the window shows; backspacing the
    // last letter gives 1 - 1 and hides it.
    const uint32_t flags = target->GetFlags();
    // Characters, not bytes: a field of one accented letter holds two bytes.
    if (Utf8Length(GetText().CStr()) + pendingChange > 0)
        target->SetFlags(flags | kWindowShown);
    else
        target->SetFlags(flags & ~kWindowShown);
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
}
