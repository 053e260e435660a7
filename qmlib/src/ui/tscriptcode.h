// A script file compiled once into a chunk and shared as an asset: the asset
// manager finds it again by file name while some holder keeps it, and the next
// request after the last holder let go compiles the file anew.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "data/asset.h"

class TScriptCode : public TAsset
{
public:
    static const TClassId ClassId;

    // Takes the chunk bytes (the string is used as a byte buffer).
    TScriptCode(const TString& code, int size);
    ~TScriptCode() override;

    const char* GetClassName() const override { return "TScriptCode"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TAsset::IsKindOf(id); }

    // The living code of the file, else the file compiled and registered under
    // its name. An empty path means "assets/?;../?;?". Null when the name is
    // empty or compiling fails (the compiler's message goes to error when
    // given, else to the log).
    static std::shared_ptr<TScriptCode> Get(const TString& file, const TString& path, TString* error);

    const char* GetCode() const { return mCode.CStr(); }
    int GetSize() const { return mSize; }

private:
    TString mCode;
    int mSize;
};
