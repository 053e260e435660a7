#include "game/hidden/hiddenpuzzle.h"

#include <algorithm>
#include <memory>

#include "game/framework/contentvalues.h"
#include "game/framework/levelmanager.h"
#include "ui/tluaobject.h"

namespace
{
// How many entries of a puzzle's array to read: at most its slots.
int SlotCount(const TLuaTable* list, const char* key)
{
    LevelManager* levels = LevelManager::Get();
    return ContentCount(list, HiddenPuzzle::kSlots, levels ? levels->GetCurrentLevel() : TString(), key);
}

// Reads up to kSlots names of an array into the slots, counting them; an
// absent array leaves what is there.
void ReadNames(const TLuaTable& record, const char* key, TString* slots, int* count)
{
    std::unique_ptr<TLuaTable> names(record.GetTable(key));
    if (!names)
        return;
    const int n = SlotCount(names.get(), key);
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
        const int n = SlotCount(required.get(), "require");
        for (int i = 0; i < n; ++i)
        {
            std::unique_ptr<TLuaTable> entry(required->GetTableAt(i + 1));
            require[i] = Requirement();
            if (entry)
            {
                require[i].name = entry->GetString("name");
                require[i].num = ContentInt(*entry, "num");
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
