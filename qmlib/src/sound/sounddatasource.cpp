/*
 * Keeps a process-wide map from lower-cased extension to sound builder and uses it to open names.
 * A name whose own extension is registered goes straight to that builder; otherwise the registered
 * extensions are tried on disk in the map's sorted order.
 */
#include "sound/sounddatasource.h"

#include "files/assetindex.h"

#include <map>

namespace
{
std::map<TString, TSoundDataSourceBuilder*>& Builders()
{
    static std::map<TString, TSoundDataSourceBuilder*> builders;
    return builders;
}

// Extensions are registered in lower case; a name's own is matched without
// regard to case, as the file layer matches names.
TString Lowered(const TString& text)
{
    TString lower = text;
    lower.ToLower();
    return lower;
}
} // namespace

void RegisterSoundDataSourceBuilder(const TString& extension, TSoundDataSourceBuilder* builder)
{
    Builders()[Lowered(extension)] = builder;
}

bool HasDataSourceBuilder(const TString& extension)
{
    return Builders().count(Lowered(extension)) != 0;
}

std::shared_ptr<TSoundDataSource> OpenSoundDataSource(const TString& name, bool streaming)
{
    int dot = name.FindChar('.', TString::kReverse);
    if (dot >= 0)
    {
        auto it = Builders().find(Lowered(name.Substr(dot + 1)));
        if (it != Builders().end())
            return it->second->Create(name, streaming);
    }
    // Also reached by a name whose own extension is not registered: with "ogg" registered, "a.b"
    // is looked for as "a.b.ogg".
    for (const auto& [extension, builder] : Builders())
    {
        if (FileExists(name + TString(".") + extension))
            return builder->Create(name, streaming);
    }
    return std::shared_ptr<TSoundDataSource>();
}
