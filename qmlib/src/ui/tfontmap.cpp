#include "ui/tfontmap.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "render/tminivecfont.h"
#include "win32/tplatformwin32.h"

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
    if (platform && platform->GetPlatformObject())
        return &platform->GetPlatformObject()->mFontMap;
    return &spare;
}
