/*
 * Holds the settings in one map with a write counter and a single change hook. Set, SetQuietly and
 * Clear each move the counter on, but only Set calls the hook.
 */
#include "base/tsettings.h"

#include <cstdlib>

namespace
{

struct TStoreState
{
    TStringMap map;
    TSettingsStore::TChangeHook changed = nullptr;
    uint64_t generation = 0;
};

// Kept in a function so the store is ready for writes made before main.
TStoreState& State()
{
    static TStoreState state;
    return state;
}

} // namespace

namespace TSettingsStore
{

void Set(const TString& key, const TString& value)
{
    TStoreState& state = State();
    state.map[key] = value;
    ++state.generation;
    // Called last, so a hook that reads the store finds the new value and the new generation.
    if (state.changed)
        state.changed(key, value);
}

void SetQuietly(const TString& key, const TString& value)
{
    TStoreState& state = State();
    state.map[key] = value;
    ++state.generation;
}

TString Get(const TString& key, const TString& defaultValue)
{
    const TStringMap& map = State().map;
    auto it = map.find(key);
    return it != map.end() ? it->second : defaultValue;
}

bool GetBool(const char* key)
{
    // A value of "2x" reads as 2 and is true; "true" has no leading digits, reads as 0 and is
    // false.
    return std::atoi(Get(key).CStr()) != 0;
}

const TStringMap& GetAll()
{
    return State().map;
}

void Clear()
{
    State().map.clear();
    ++State().generation;
}

uint64_t Generation()
{
    return State().generation;
}

void SetChangeHook(TChangeHook hook)
{
    State().changed = hook;
}

} // namespace TSettingsStore
