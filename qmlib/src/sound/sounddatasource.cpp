#include "sound/sounddatasource.h"

#include <set>

namespace
{
std::set<TString>& Builders()
{
    static std::set<TString> builders;
    return builders;
}
} // namespace

void RegisterOggDataSourceBuilder()
{
    Builders().insert("ogg");
}

bool HasDataSourceBuilder(const TString& extension)
{
    return Builders().count(extension) != 0;
}
