// The engine's script: a script state plus a timed task that resumes the script's
// coroutine when due, so scripts can wait across frames without blocking the loop.
#pragma once

#include "base/tstring.h"
#include "base/ttask.h"

#include <vector>

struct lua_State;
class TLuaObjectWrapper;
class TLuaThread;

class TScript : public TAnimTask
{
public:
    // With no state a new one is opened and "_SCRIPT" names this script in it.
    explicit TScript(lua_State* state = nullptr);
    ~TScript() override;
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    // Resumes the coroutine when the task falls due; unschedules it for good once
    // the coroutine failed or is no longer suspended.
    bool Animate() override;
    // Offered a closure (on top of the stack) while suspended; the base declines it.
    virtual bool ResumeWithCall();

    lua_State* GetState() const { return mState; }

    int Resume(int nargs);
    bool IsYielded() const;
    TScript* NewThread();
    int RunFunction(int nargs, int nresults);
    // Compiles and runs a text (length -1 for all of it); returns the error state.
    int DoLuaString(const char* text, int length, int nresults);

    // Takes a handle of a script value into the list deleted before the next resume.
    void AutoRelease(TLuaObjectWrapper* handle);

    static TString GetSearchPath();
    static void SetSearchPath(const TString& path);

protected:
    void InitState();
    void ClearReleaseList();

private:
    // A script made by NewThread runs on a coroutine that it keeps referenced.
    TScript(lua_State* state, TLuaThread* thread);

    lua_State* mState;
    TLuaThread* mThread;
    std::vector<TLuaObjectWrapper*> mReleaseList;
};
