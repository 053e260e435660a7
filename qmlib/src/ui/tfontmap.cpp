#include "ui/tfontmap.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "render/tminivecfont.h"

TMiniVecFont* TFontMap::GetFont(const TString& name)
{
    const auto it = mFonts.find(name);
    if (it != mFonts.end())
        return it->second;
    // Load logs "Font not found" itself when no font object can be made.
    TMiniVecFont* font = TMiniVecFont::Load(name);
    mFonts.emplace(name, font);
    return font;
}

void TFontMap::Clear()
{
    for (auto& [name, font] : mFonts)
        delete font;
    mFonts.clear();
}

TFontMap* TFontMap::Get()
{
    static TFontMap spare;
    TPlatform* platform = TPlatform::Get();
    if (platform)
        return &platform->GetFontMap();
    return &spare;
}
