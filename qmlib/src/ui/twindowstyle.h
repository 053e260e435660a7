// Typed reads of a window's style table. A key the table does not hold is looked
// up in the global "gCurrentDefaultStyle" and then along that table's "parent"
// chain, so scripts set defaults for whole groups of windows; the style table's
// own "parent" is not consulted. Every read leaves the script stack as it found it.
#pragma once

#include "base/tstring.h"
#include "base/tvec.h"

#include <memory>

class TLuaFunction;
class TLuaTable;

class TWindowStyle
{
public:
    // The table handle is not owned; its owner outlives the style.
    explicit TWindowStyle(TLuaTable* table) : mTable(table) {}
    virtual ~TWindowStyle() = default;

    double GetNumber(const char* key, double def) const;
    // The number truncated toward zero.
    int GetInt(const char* key, int def) const;
    // Numbers converted; other types give "".
    TString GetString(const char* key, const TString& def) const;
    // Nil false, numbers true unless 0; strings and other types false with a log line.
    bool GetBool(const char* key, bool def) const;
    // Elements 1 to 4 (r, g, b, a), a missing one 0; a value that is not a table
    // gives the default.
    TVec4 GetColor(const char* key, const TVec4& def) const;
    // New handles for the caller, whatever the value's type; null when absent.
    std::unique_ptr<TLuaTable> GetTable(const char* key) const;
    std::unique_ptr<TLuaFunction> GetFunction(const char* key) const;

    TLuaTable* GetLuaTable() const { return mTable; }

private:
    // Pushes the value of the key and returns true, or pushes nothing and returns false.
    bool PushValue(const char* key) const;

    TLuaTable* mTable;
};
