// TSettingsStore: the process-wide settings map, kept at the bottom of the
// engine so every folder can read a setting without reaching the platform
// facade. It exists for the whole process and can be written before anything
// else is built (the game's start-up settings). Main thread only: no lock.
//
// Writers that want the platform's side effects (the cheat-mode check, the
// legacy line-wrap switch, the back end's reaction to a change) go through
// TPlatform::SetSetting, which forwards here.
#pragma once

#include "base/tstring.h"

#include <cstdint>

namespace TSettingsStore
{

// Stores a value under a key, replacing any old one, and tells the hooks.
void Set(const TString& key, const TString& value);
// Stores a value without telling anyone (values derived from other settings).
void SetQuietly(const TString& key, const TString& value);
// The stored value when the key exists (also when it is empty), else the default.
TString Get(const TString& key, const TString& defaultValue = TString());
// True when the value, read as an integer, is not 0 (absent or empty: false).
bool GetBool(const char* key);
// The whole map, ordered by TString comparison.
const TStringMap& GetAll();
// Empties the map.
void Clear();
// Changes with every write, so hot paths can keep a value they read until
// the settings change.
uint64_t Generation();

// Called after every write through Set (one hook: the platform's); null for none.
using TChangeHook = void (*)(const TString& key, const TString& value);
void SetChangeHook(TChangeHook hook);

} // namespace TSettingsStore
