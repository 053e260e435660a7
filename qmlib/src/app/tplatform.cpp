#include "app/tplatform.h"

#include "base/tsettings.h"
#include "data/cipher.h"

namespace
{

// What the facade adds to the settings store: the cheat-mode check and the
// line-wrap switch. Kept in a function so it is ready for writes made
// before main.
struct TSettingsSideEffects
{
    bool legacyLineWrap = false;
    TPlatform::TCheatCodeCheck cheatCheck = &TPlatform::CheckDeveloperCheatCode;
};

TSettingsSideEffects& State()
{
    static TSettingsSideEffects state;
    return state;
}

// Length of a developer cheat code: 96 bits of the enciphered id.
constexpr int kCheatCodeLength = 16;

} // namespace

void TPlatform::SetSetting(const TString& key, const TString& value)
{
    // The side effects run before the store tells the back end, as they
    // always have: the store's hook sees the derived "cheatmode" already set.
    TSettingsStore::SetQuietly(key, value);
    if (key == "encryptionkey" || key == "cheatcode")
    {
        RunCheatModeCheck();
    }
    if (key == "legacylinewrap")
    {
        State().legacyLineWrap = true;
    }
    TSettingsStore::Set(key, value);
}

TString TPlatform::GetSetting(const TString& key, const TString& defaultValue)
{
    return TSettingsStore::Get(key, defaultValue);
}

const TStringMap& TPlatform::GetSettings()
{
    return TSettingsStore::GetAll();
}

void TPlatform::ClearSettings()
{
    TSettingsStore::Clear();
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
    return TSettingsStore::Generation();
}

void TPlatform::SetSettingChangedHook(TSettingChanged hook)
{
    TSettingsStore::SetChangeHook(hook);
}

void TPlatform::RunCheatModeCheck()
{
    TString code = GetSetting("cheatcode");
    TString key = GetSetting("encryptionkey");
    if (code.Length() == 0 || key.Length() == 0)
    {
        return;
    }
    TCheatCodeCheck check = State().cheatCheck;
    bool match = check && check(code, GetSetting("computerid"), key);
    // Stored directly: this is not a setting write with side effects.
    TSettingsStore::SetQuietly("cheatmode", match ? "1" : "0");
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
