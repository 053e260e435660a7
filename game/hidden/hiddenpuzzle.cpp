#include "game/hidden/hiddenpuzzle.h"

#include <algorithm>
#include <memory>

#include "ui/tluaobject.h"

namespace
{
// Reads up to kSlots names of an array into the slots, counting them; an
// absent array leaves what is there.
void ReadNames(const TLuaTable& record, const char* key, TString* slots, int* count)
{
    std::unique_ptr<TLuaTable> names(record.GetTable(key));
    if (!names)
        return;
    const int n = std::min(names->GetCount(), HiddenPuzzle::kSlots);
    for (int i = 0; i < n; ++i)
        slots[i] = names->GetStringAt(i + 1);
    *count = n;
}

// A string key overrides an earlier record's value only when present.
void ReadString(const TLuaTable& record, const char* key, TString* out)
{
    *out = record.GetString(key, *out);
}
} // namespace

void HiddenPuzzle::Load(const TLuaTable* record)
{
    if (!record)
        return;
    std::unique_ptr<TLuaTable> required(record->GetTable("require"));
    if (required)
    {
        const int n = std::min(required->GetCount(), kSlots);
        for (int i = 0; i < n; ++i)
        {
            std::unique_ptr<TLuaTable> entry(required->GetTableAt(i + 1));
            require[i] = Requirement();
            if (entry)
            {
                require[i].name = entry->GetString("name");
                require[i].num = static_cast<int>(entry->GetNumber("num"));
            }
        }
        requireCount = n;
    }
    ReadNames(*record, "activate", activate, &activateCount);
    ReadNames(*record, "find", find, &findCount);
    ReadString(*record, "mouse_ready", &mouseReady);
    ReadString(*record, "mouse_unready", &mouseUnready);
    ReadString(*record, "prompt_unready", &promptUnready);
    ReadString(*record, "prompt_use", &promptUse);
    ReadString(*record, "prompt_solved", &promptSolved);
    ReadString(*record, "initialstate", &initialState);
    ReadString(*record, "sfx", &sfx);
}

bool HiddenPuzzle::Fits(const TString& selectedName, int selectedCount, bool anySelected) const
{
    if (!anySelected)
        return false;
    for (int i = 0; i < requireCount; ++i)
        if (require[i].name != selectedName || selectedCount < require[i].num)
            return false;
    return true;
}

bool HiddenPuzzle::ItemsIn(const std::vector<TString>& inventoryNames) const
{
    for (int i = 0; i < requireCount; ++i)
        if (std::find(inventoryNames.begin(), inventoryNames.end(), require[i].name) == inventoryNames.end())
            return false;
    return true;
}
