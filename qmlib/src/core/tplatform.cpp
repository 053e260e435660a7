#include "core/tplatform.h"

namespace
{

// Process-wide state of the settings map. Main thread only, as the map has
// no lock; kept in functions so it is ready for writes made before main.
struct TSettingsState
{
    TStringMap map;
    bool legacyLineWrap = false;
    TPlatform::TCheatCodeCheck cheatCheck = nullptr;
    TPlatform::TSettingChanged changed = nullptr;
};

TSettingsState& State()
{
    static TSettingsState state;
    return state;
}

} // namespace

void TPlatform::SetSetting(const TString& key, const TString& value)
{
    TSettingsState& state = State();
    state.map[key] = value;
    if (key == "encryptionkey" || key == "cheatcode")
    {
        RunCheatModeCheck();
    }
    if (key == "legacylinewrap")
    {
        state.legacyLineWrap = true;
    }
    if (state.changed)
    {
        state.changed(key, value);
    }
}

TString TPlatform::GetSetting(const TString& key, const TString& defaultValue)
{
    const TStringMap& map = State().map;
    auto it = map.find(key);
    return it != map.end() ? it->second : defaultValue;
}

const TStringMap& TPlatform::GetSettings()
{
    return State().map;
}

void TPlatform::ClearSettings()
{
    State().map.clear();
}

bool TPlatform::IsLegacyLineWrap()
{
    return State().legacyLineWrap;
}

void TPlatform::SetCheatCodeCheck(TCheatCodeCheck check)
{
    State().cheatCheck = check;
}

void TPlatform::SetSettingChangedHook(TSettingChanged hook)
{
    State().changed = hook;
}

void TPlatform::RunCheatModeCheck()
{
    TSettingsState& state = State();
    TString code = GetSetting("cheatcode");
    TString key = GetSetting("encryptionkey");
    if (code.Length() == 0 || key.Length() == 0)
    {
        return;
    }
    bool match = state.cheatCheck && state.cheatCheck(code, GetSetting("computerid"), key);
    // Stored directly: this is not a setting write with side effects.
    state.map["cheatmode"] = match ? "1" : "0";
}
