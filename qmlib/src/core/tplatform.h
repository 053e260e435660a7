// TPlatform: the portable face of the platform. For now it holds the
// process-wide settings map, which exists for the whole process and is
// written before the facade itself is built (the game's start-up settings).
#pragma once

#include "core/tstring.h"

class TPlatform
{
public:
    // Stores a value under a key, replacing any old one, and runs the key's
    // side effects: "encryptionkey" and "cheatcode" run the cheat-mode check,
    // "legacylinewrap" switches legacy line wrapping on (whatever the value).
    static void SetSetting(const TString& key, const TString& value);
    // The stored value when the key exists (also when it is empty), else the
    // default.
    static TString GetSetting(const TString& key, const TString& defaultValue = TString());
    // The whole map, ordered by TString comparison.
    static const TStringMap& GetSettings();
    // Empties the map (the facade's shutdown).
    static void ClearSettings();
    // Read by the text layout; set by any write of "legacylinewrap", never cleared.
    static bool IsLegacyLineWrap();

    // Decides whether a developer cheat code matches this computer. Until one
    // is installed no code matches, so "cheatmode" can only become "0".
    using TCheatCodeCheck = bool (*)(const TString& code, const TString& computerId,
                                     const TString& encryptionKey);
    static void SetCheatCodeCheck(TCheatCodeCheck check);

    // Called after every write while the platform object exists (it reacts to
    // "vsync", "memorymax" and "viewportscale"); null before and after.
    using TSettingChanged = void (*)(const TString& key, const TString& value);
    static void SetSettingChangedHook(TSettingChanged hook);

private:
    static void RunCheatModeCheck();
};
