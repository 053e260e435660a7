/*
 * Helpers over a window tree that tolerate missing parts. A lookup that finds nothing yields null,
 * and the show, text and font helpers take that null and do nothing or return an empty value, so
 * calls can be chained without checks. The getters for shared services at the end pass on null in
 * the same way when their owner is absent.
 */
#include "game/framework/scorewindowparts.h"

#include "app/tplatform.h"
#include "data/stringtable.h"
#include "game/framework/settings.h"
#include "ui/ttext.h"
#include "ui/ttextlayout.h"
#include "ui/twindow.h"
#include "ui/twindowmanager.h"

TWindow* FindNamed(TWindow* root, const char* name)
{
    return root ? root->FindChild(name, -1) : nullptr;
}

void ShowWindow(TWindow* window, bool show)
{
    if (!window)
        return;
    uint32_t flags = window->GetFlags();
    // Only the shown bit changes; the window's other flags are written back as they were read.
    window->SetFlags(show ? flags | kWindowShown : flags & ~uint32_t(kWindowShown));
}

void ShowNamed(TWindow* root, const char* name, bool show)
{
    ShowWindow(FindNamed(root, name), show);
}

bool IsTextWindow(TWindow* window)
{
    return window && window->IsKindOf(TText::ClassId);
}

void SetWindowText(TWindow* window, const TString& text)
{
    // The kind check is what makes the cast valid, since FindNamed returns a child of whatever
    // kind bears the name.
    if (IsTextWindow(window))
        static_cast<TText*>(window)->SetText(text);
}

TString GetWindowText(TWindow* window)
{
    return IsTextWindow(window) ? static_cast<TText*>(window)->GetText() : TString();
}

namespace
{

// Null for a window of another kind as well as for a missing one, so callers need a single check.
TTextLayout* LayoutOf(TWindow* window)
{
    return IsTextWindow(window) ? static_cast<TText*>(window)->GetLayout() : nullptr;
}

} // namespace

int GetTextFontSize(TWindow* window)
{
    TTextLayout* layout = LayoutOf(window);
    return layout ? layout->GetFontSize() : 0;
}

void SetTextFontSize(TWindow* window, int size)
{
    if (TTextLayout* layout = LayoutOf(window))
        layout->SetFontSize(size);
}

bool TextExceedsBox(TWindow* window)
{
    TTextLayout* layout = LayoutOf(window);
    if (!layout)
        return false;
    TRect bounds;
    layout->GetBounds(bounds, 1.0f);
    // Only a strictly larger text counts: one 200 wide in a window 200 wide still fits.
    return bounds.right - bounds.left > window->GetWidth() ||
           bounds.bottom - bounds.top > window->GetHeight();
}

void ShowNamedText(TWindow* root, const char* name, const TString& text)
{
    TWindow* window = FindNamed(root, name);
    SetWindowText(window, text);
    ShowWindow(window, true);
}

TString GameString(const char* label, const TString& argument)
{
    TPlatform* platform = TPlatform::Get();
    TStringTable* table = platform ? platform->GetStringTable() : nullptr;
    return table ? table->GetStringLiteral(label, argument) : TString();
}

TWindowScript* GameWindowScript()
{
    TWindowManager* manager = TWindowManager::Get();
    return manager ? manager->GetWindowScript() : nullptr;
}

void MarkScreenDirty()
{
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetDirty();
}

TQmHiscores* GameHiscores()
{
    Settings* settings = Settings::Get();
    return settings ? settings->GetHiscores() : nullptr;
}
