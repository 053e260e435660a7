#include "game/framework/nametext.h"

#include "render/tminivecfont.h"
#include "ui/tfontmap.h"
#include "ui/ttext.h"
#include "ui/ttextlayout.h"

namespace
{

constexpr uint32_t kEllipsis = 0x2026;
const char kEllipsisText[] = "\xE2\x80\xA6";
const char kFallbackFont[] = "fonts/default.mvec";
// Smaller type than this is hard to read on the 800 x 600 screen.
constexpr int kSmallestSize = 10;

bool FontHasGlyph(const TString& fontName, uint32_t codePoint)
{
    TFontMap* fonts = TFontMap::Get();
    TMiniVecFont* font = fonts ? fonts->GetFont(fontName) : nullptr;
    return font && font->FindGlyph(codePoint) >= 0;
}

// The ellipsis character where a font of the window can draw it, else three dots.
TString Ellipsis(const TTextLayout& layout)
{
    if (FontHasGlyph(layout.GetFontName(), kEllipsis) || FontHasGlyph(kFallbackFont, kEllipsis))
        return kEllipsisText;
    return "...";
}

} // namespace

bool ShowNameOnOneLine(TText* window, int size, const TString& name, const NameComposer& compose)
{
    TTextLayout* layout = window ? window->GetLayout() : nullptr;
    if (!layout)
        return false;
    auto text = [&compose](const TString& shown)
    {
        const TString escaped = TTextLayout::EscapeMarkup(shown);
        return compose ? compose(escaped) : escaped;
    };
    const int minimum = size < kSmallestSize ? size : kSmallestSize;
    window->SetText(text(name));
    if (layout->FitOneLine(size, minimum))
        return true;
    // Whole characters come off the end until the rest and the ellipsis fit.
    const TString ellipsis = Ellipsis(*layout);
    int keep = name.Length();
    while (keep > 0)
    {
        keep -= Utf8PrevCharLength(static_cast<unsigned>(keep), name.CStr());
        if (keep < 0)
            keep = 0;
        window->SetText(text(name.Substr(0, keep) + ellipsis));
        if (layout->FitsOneLine())
            break;
    }
    return false;
}
