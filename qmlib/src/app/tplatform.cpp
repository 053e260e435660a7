#include "app/tplatform.h"

#include "data/cipher.h"

namespace
{

// Process-wide state of the settings map. Main thread only, as the map has
// no lock; kept in functions so it is ready for writes made before main.
struct TSettingsState
{
    TStringMap map;
    bool legacyLineWrap = false;
    TPlatform::TCheatCodeCheck cheatCheck = &TPlatform::CheckDeveloperCheatCode;
    TPlatform::TSettingChanged changed = nullptr;
    uint64_t generation = 0;
};

TSettingsState& State()
{
    static TSettingsState state;
    return state;
}

// Length of a developer cheat code: 96 bits of the enciphered id.
constexpr int kCheatCodeLength = 16;

} // namespace

void TPlatform::SetSetting(const TString& key, const TString& value)
{
    TSettingsState& state = State();
    state.map[key] = value;
    ++state.generation;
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
    ++State().generation;
}

bool TPlatform::IsLegacyLineWrap()
{
    return State().legacyLineWrap;
}

void TPlatform::SetCheatCodeCheck(TCheatCodeCheck check)
{
    State().cheatCheck = check;
}

uint64_t TPlatform::GetSettingsGeneration()
{
    return State().generation;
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

TString TPlatform::MakeDeveloperCheatCode(const TString& computerId, const TString& encryptionKey)
{
    TCipher cipher(encryptionKey);
    TString text = cipher.EncryptString(computerId);
    return text.Length() >= kCheatCodeLength ? TString(text.CStr(), kCheatCodeLength) : TString();
}

bool TPlatform::CheckDeveloperCheatCode(const TString& code, const TString& computerId,
                                        const TString& encryptionKey)
{
    TString expected = MakeDeveloperCheatCode(computerId, encryptionKey);
    if (expected.Length() != kCheatCodeLength)
    {
        return false;
    }
    // Every character is looked at whatever the code holds; only the length,
    // which is public, ends the comparison early.
    unsigned diff = code.Length() == kCheatCodeLength ? 0u : 1u;
    const char* given = code.CStr();
    const char* wanted = expected.CStr();
    int givenLength = code.Length();
    for (int i = 0; i < kCheatCodeLength; ++i)
    {
        unsigned char c = i < givenLength ? static_cast<unsigned char>(given[i]) : 0;
        diff |= c ^ static_cast<unsigned char>(wanted[i]);
    }
    return diff == 0;
}
