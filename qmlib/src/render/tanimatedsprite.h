// TAnimatedSprite: a sprite that plays an animated texture under a script
// state of its own. The built-in chunk "ganimationscript" gives each state the
// animation vocabulary (delay, frames, loop, fadein, run ...), eleven native
// functions give it the sprite, and the animation's own text defines functions
// such as "DoAnim". Play runs one of them on a fresh coroutine: synchronously
// up to its first wait, then from the platform's task list whenever its
// delay is due. Main thread only.
#pragma once

#include <memory>

#include "render/tsprite.h"

class TAnimatedTexture;
class TClock;
class TScript;
struct lua_State;

// A script object and the one a stop retired. A stop from inside the running
// script only retires the object; it is deleted at the next stop, at the
// sprite's end, or, when that happens inside a script call, once the script
// has returned to the engine.
struct TScriptSlot
{
    TScript* mCurrent = nullptr;
    bool mListed = false; // on the platform's task list (which owns it while there)
    TScript* mRetired = nullptr;

    void Stop();
};

struct TAnimationState
{
    int32_t mFrame = 0; // -1 = none
    std::shared_ptr<TAnimatedTexture> mTexture;
    TClock* mClock = nullptr; // not owned; none = the engine clock
    TScriptSlot mScript;      // the sprite's own script state
    TScriptSlot mThread;      // the coroutine playing the current function

    // Stops the coroutine, then the script state.
    void StopScripts();
};

class TAnimatedSprite : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<TAnimatedSprite> Create(int layer);

    explicit TAnimatedSprite(int layer);
    ~TAnimatedSprite() override;

    const char* GetClassName() const override { return "TAnimatedSprite"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }
    void Draw(const TDrawSpec& parent, int depth) override;
    // Without a registration point of its own the sprite is measured around
    // its frame's registration point, mirrored by its flips.
    void GetBounds(TRect& out, const TDrawSpec& parent, int depth) override;
    bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth) override;
    // The animation becomes the drawable when it is an animated texture.
    void SetTexture(const std::shared_ptr<TTexture>& drawable) override;

    // Plays a global function of the script state on a new coroutine (the
    // state is built on the first call); an empty name only replaces the
    // coroutine.
    void Play(const TString& name);
    // Stops the coroutine; the script state stays.
    void Stop();
    // Pausing unschedules the coroutine; resuming runs it about 1 ms later.
    // Depth reaches animated children as in drawing.
    void Pause(bool pause, int depth);
    // True while the coroutine waits in a yield, paused or not.
    bool IsPlaying(int depth) const;

    // Index < -1 is ignored.
    void SetCurrentFrame(int32_t index);
    int32_t GetCurrentFrame() const { return mState->mFrame; }
    // 1 without an animated texture.
    int32_t GetFrameCount() const;
    // Moves the coroutine's wait to the clock, keeping its remaining delay.
    void SetClock(TClock* clock);

    void SetupScriptState();
    void RestartScriptThread();

    std::shared_ptr<TAnimatedTexture> GetAnimation() const { return mState->mTexture; }
    // The sprite's script state, or null before the first Play.
    lua_State* GetScriptState() const;

private:
    void SelectFrame();
    void RegisterNatives(lua_State* L);

    // The native functions of the script state.
    int LuaSetCurrentFrame(lua_State* L);
    int LuaWaitLuaNextFrame(lua_State* L);
    int LuaDie(lua_State* L);
    int LuaPause(lua_State* L);
    int LuaIsPlaying(lua_State* L);
    int LuaLoad(lua_State* L);
    int LuaGetScript(lua_State* L);
    int LuaSetAlpha(lua_State* L);
    int LuaSetLayer(lua_State* L);
    int LuaRemoveSprite(lua_State* L);
    int LuaRandom(lua_State* L);

    std::unique_ptr<TAnimationState> mState;
};
