// The engine's script: a script state plus a timed task that resumes the script's
// coroutine when due, so scripts can wait across frames without blocking the loop.
#pragma once

#include "base/tstring.h"
#include "base/ttask.h"
#include "base/tvec.h"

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

    // The script named by the state's "_SCRIPT", or null.
    static TScript* FromState(lua_State* L);

    // Resumes the coroutine when the task falls due; unschedules it for good once
    // the coroutine failed or is no longer suspended.
    bool Animate() override;
    // Offered a closure (on top of the stack) while suspended; the base declines it.
    virtual bool ResumeWithCall();

    lua_State* GetState() const { return mState; }

    // Deletes the handles given out since the last resume, then resumes; returns
    // the error code.
    int Resume(int nargs);
    // True while the state's current call is suspended in a yield.
    bool IsYielded() const;
    // A script on a new coroutine of this state; the caller owns it.
    TScript* NewThread();
    // Calls the function below its nargs arguments; a call into a suspended
    // script is wrapped and offered to the coroutine. Returns the error code.
    int RunFunction(int nargs, int nresults);
    // Compiles and runs a text (length -1 for all of it); returns the error state.
    int DoLuaString(const char* text, int length, int nresults);
    // Runs a script file through its compiled-code cache; false, with a log
    // line, when the file is missing or fails to compile or run.
    bool DoLuaFile(const TString& file);
    void SetGlobalString(const char* name, const TString& value);

    // Takes a handle of a script value into the list deleted before the next resume.
    void AutoRelease(TLuaObjectWrapper* handle);
    // While a native call that was handed listed handles runs, the list is kept,
    // even through scripts that the call itself runs; it is deleted at the first
    // resume or run after the last such call returned.
    void PinReleaseList() { ++mReleasePins; }
    void UnpinReleaseList() { --mReleasePins; }

    // Pop the value on top of the stack as a number (0 for non-numbers), a string
    // (numbers converted; other types give ""), a truth value (nil false, numbers
    // true unless 0; strings and other types false with a log line), or a colour
    // (elements 1 to 4 of a table, missing ones 0).
    static double PopNumber(lua_State* L);
    static TString PopString(lua_State* L);
    static bool PopBool(lua_State* L);
    static TVec4 PopColor(lua_State* L);

    // The value as a script string literal that reads back as the same bytes, for
    // the places that put a value into the text of a script.
    static TString QuoteString(const TString& value);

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
    int mReleasePins = 0;
};
