// TFontMap: the process's cache of vector fonts by name. A font is loaded on
// its first request and shared by every text until Clear; a missing file
// falls back to "fonts/default.mvec", then to the built-in font. Every name
// that falls back shares that one font, so text naming endless unknown faces
// costs a map entry per name, not a font. Main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "base/tstring.h"

class TMiniVecFont;

class TFontMap
{
public:
    TFontMap() = default;
    ~TFontMap() { Clear(); }
    TFontMap(const TFontMap&) = delete;
    TFontMap& operator=(const TFontMap&) = delete;

    // The font for the name, loaded on the first request. Null only when no
    // font object could be made at all (remembered like any other answer).
    TMiniVecFont* GetFont(const TString& name);
    // Deletes every font; pointers handed out before become invalid.
    void Clear();

    // The platform object's map while there is one, else a process-wide map
    // for the texts laid out without a platform (tools, tests).
    static TFontMap* Get();

    // Changes whenever any map learns a name or lets its fonts go, so that a
    // layout can tell whether laying out again could give other lines.
    static uint64_t Generation();

    // Distinct font objects held, for tests.
    size_t GetLoadedFontCount() const { return mLoaded.size(); }

private:
    TMiniVecFont* Remember(const TString& name, TMiniVecFont* font);

    std::map<TString, TMiniVecFont*> mFonts; // names to fonts; fallbacks share
    std::vector<TMiniVecFont*> mLoaded;      // each font once, owned
};
