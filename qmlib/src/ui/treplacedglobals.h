// Script globals that a native object replaces for as long as it lives. The
// values they held before are kept and put back when the object goes, so a
// window that borrows a name another part of the engine owns (the game
// state's "GetState", say) leaves that reader working once it has closed.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "ui/tluaobject.h"

struct lua_State;

class TReplacedGlobals
{
public:
    TReplacedGlobals() = default;
    // Restores whatever is still kept.
    ~TReplacedGlobals();
    TReplacedGlobals(const TReplacedGlobals&) = delete;
    TReplacedGlobals& operator=(const TReplacedGlobals&) = delete;

    // Keeps the global's current value (nil included); call it before the
    // replacement is registered. A name kept twice keeps its first value.
    void Keep(lua_State* L, const char* name);
    // Puts every kept value back, the last kept first, and forgets them.
    void Restore();
    bool IsKeeping() const { return !mKept.empty(); }

private:
    struct Kept
    {
        TString name;
        std::unique_ptr<TLuaObjectWrapper> value;
    };
    lua_State* mState = nullptr;
    std::vector<Kept> mKept;
};
