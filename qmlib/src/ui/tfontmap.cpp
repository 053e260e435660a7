/*
 * Resolves font names to shared font objects through two containers: the name map may point many
 * names at one font, while the loaded list holds each font once and decides what gets deleted. A
 * lookup tries the map, then the file, then recurses to the fallback file and at last the built-in
 * font, and stores the answer even when it is null. Storing a name or clearing moves one
 * generation counter shared by all maps.
 */
#include "ui/tfontmap.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "render/tminivecfont.h"

namespace
{
const char kBuiltinName[] = "__DEFAULT";
const char kFallbackName[] = "fonts/default.mvec";
uint64_t sGeneration = 0;
} // namespace

uint64_t TFontMap::Generation()
{
    return sGeneration;
}

TMiniVecFont* TFontMap::GetFont(const TString& name)
{
    const auto it = mFonts.find(name);
    if (it != mFonts.end())
        return it->second;
    if (name == TString(kBuiltinName))
    {
        TMiniVecFont* font = TMiniVecFont::LoadBuiltin();
        if (!font)
            WriteLog("Font not found: %s", name.CStr());
        return Remember(name, font);
    }
    if (TMiniVecFont* font = TMiniVecFont::LoadFile(name))
        return Remember(name, font);
    // A name without a file shares the fallback file's font, and that one
    // the built-in font.
    TMiniVecFont* shared = GetFont(TString(name == TString(kFallbackName) ? kBuiltinName : kFallbackName));
    if (!shared)
        WriteLog("Font not found: %s", name.CStr());
    // Adds just a map entry: the font is already in mLoaded under its own name, and a second entry
    // there would make Clear delete it twice.
    mFonts.emplace(name, shared);
    ++sGeneration;
    return shared;
}

TMiniVecFont* TFontMap::Remember(const TString& name, TMiniVecFont* font)
{
    if (font)
        mLoaded.push_back(font);
    mFonts.emplace(name, font);
    ++sGeneration;
    return font;
}

void TFontMap::Clear()
{
    ++sGeneration;
    mFonts.clear();
    for (TMiniVecFont* font : mLoaded)
        delete font;
    mLoaded.clear();
}

TFontMap* TFontMap::Get()
{
    static TFontMap spare;
    TPlatform* platform = TPlatform::Get();
    if (platform)
        return &platform->GetFontMap();
    return &spare;
}
