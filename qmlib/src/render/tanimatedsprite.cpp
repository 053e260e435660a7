/*
 * Plays Lua animation scripts on a sprite and keeps its texture on the frame the sprite remembers.
 * Play builds the script state on first use, starts a fresh coroutine and resumes it at the named
 * global function. State and coroutine each live in a slot that retires an object on one Stop and
 * releases it on the next, because a script may stop itself while it is still running. Drawing,
 * hit tests and bounds select the sprite's frame on the texture before the base class does its
 * work.
 */
#include "render/tanimatedsprite.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "lua/builtinchunks.h"
#include "lua/lua.h"
#include "render/scriptrelease.h"
#include "render/tanimatedtexture.h"
#include "ui/tscript.h"

namespace
{

// Its address is the class id.
const char kAnimatedSpriteClass = 0;

// Puts a script object on the platform's task list, which then owns it.
bool ListTask(TScript* script)
{
    TPlatform* platform = TPlatform::Get();
    // Without a platform the object stays unlisted and the slot alone owns it; the result goes
    // into mListed, which tells Stop which case it has.
    if (!platform)
    {
        return false;
    }
    platform->AddTask(script);
    return true;
}

} // namespace

const TClassId TAnimatedSprite::ClassId = &kAnimatedSpriteClass;

void TScriptSlot::Stop()
{
    // Frees what the previous Stop retired. Inside a native function ReleaseScript only queues it,
    // so the running coroutine outlives the call.
    ReleaseScript(mRetired);
    mRetired = nullptr;
    if (mCurrent)
    {
        TPlatform* platform = TPlatform::Get();
        // A listed object the list no longer has was deleted with the list.
        if (!mListed || (platform && platform->RemoveTask(mCurrent)))
        {
            mRetired = mCurrent;
            mRetired->Kill();
        }
        mCurrent = nullptr;
        mListed = false;
    }
}

void TAnimationState::StopScripts()
{
    // The coroutine goes before the state it was created from, so the release order stays right
    // when both are queued.
    mThread.Stop();
    mScript.Stop();
}

std::shared_ptr<TAnimatedSprite> TAnimatedSprite::Create(int layer)
{
    return std::make_shared<TAnimatedSprite>(layer);
}

TAnimatedSprite::TAnimatedSprite(int layer) : TSprite(layer), mState(std::make_unique<TAnimationState>()) {}

TAnimatedSprite::~TAnimatedSprite()
{
    // The second pass deletes what the first retired.
    mState->StopScripts();
    // Nothing is current any more, so this pass just hands the retired objects to ReleaseScript.
    mState->StopScripts();
    mState->mTexture.reset();
}

lua_State* TAnimatedSprite::GetScriptState() const
{
    return mState->mScript.mCurrent ? mState->mScript.mCurrent->GetState() : nullptr;
}

void TAnimatedSprite::SetTexture(const std::shared_ptr<TTexture>& drawable)
{
    TSprite::SetTexture(drawable);
    // Null for a texture of another kind: the sprite then counts one frame, and the frame calls
    // skip the texture.
    mState->mTexture = TextureCast<TAnimatedTexture>(drawable.get());
}

void TAnimatedSprite::SelectFrame()
{
    if (mState->mTexture)
    {
        // The frame is set on the texture object, which other sprites may hold too, so it is
        // selected again before each use.
        mState->mTexture->SetFrame(mState->mFrame);
    }
}

void TAnimatedSprite::Draw(const TDrawSpec& parent, int depth)
{
    SelectFrame();
    TSprite::Draw(parent, depth);
}

bool TAnimatedSprite::HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth)
{
    SelectFrame();
    return TSprite::HitTest(x, y, parent, threshold, depth);
}

void TAnimatedSprite::GetBounds(TRect& out, const TDrawSpec& parent, int depth)
{
    SelectFrame();
    const TAnimatedTexture* animation = mState->mTexture.get();
    // A sprite with no registration point of its own borrows the current frame's for this one
    // call.
    const bool borrowRegistration = animation && !(mSpec.mFlags & TDrawSpec::kRegPoint);
    if (borrowRegistration)
    {
        TVec2 reg = animation->GetFrameRegistration(mState->mFrame);
        if (mSpec.mFlags & TDrawSpec::kFlipX)
        {
            // A flipped sprite needs the mirrored point: with width 100, x 30 becomes 70.
            reg.x = static_cast<float>(animation->GetWidth()) - reg.x;
        }
        if (mSpec.mFlags & TDrawSpec::kFlipY)
        {
            reg.y = static_cast<float>(animation->GetHeight()) - reg.y;
        }
        mSpec.mFlags |= TDrawSpec::kRegPoint;
        mSpec.mRegPoint = reg;
    }
    TSprite::GetBounds(out, parent, depth);
    if (borrowRegistration)
    {
        // Clearing the flag makes the next call borrow again, from whichever frame is current
        // then.
        mSpec.mFlags &= ~TDrawSpec::kRegPoint;
    }
}

int32_t TAnimatedSprite::GetFrameCount() const
{
    return mState->mTexture ? mState->mTexture->GetFrameCount() : 1;
}

void TAnimatedSprite::SetCurrentFrame(int32_t index)
{
    // -1 is accepted as a frame; lower values change nothing.
    if (index < -1)
    {
        return;
    }
    // Remembered even with no texture or beyond its frame count, so it can apply to a texture set
    // later.
    mState->mFrame = index;
    if (mState->mTexture && index < mState->mTexture->GetFrameCount())
    {
        mState->mTexture->SetFrame(index);
    }
}

void TAnimatedSprite::SetClock(TClock* clock)
{
    mState->mClock = clock;
    if (mState->mThread.mCurrent)
    {
        mState->mThread.mCurrent->SetClock(clock);
    }
}

void TAnimatedSprite::SetupScriptState()
{
    mState->StopScripts();
    TScript* script = new TScript();
    script->SetClock(mState->mClock);
    // The slot is filled before any chunk runs, so GetScriptState already returns this state while
    // they do.
    mState->mScript.mCurrent = script;
    mState->mScript.mListed = ListTask(script);

    lua_State* L = script->GetState();
    RunBuiltinChunk(L, "ganimationscript");
    // Drops whatever the built-in chunk left, giving RegisterNatives an empty stack.
    lua_settop(L, 0);
    RegisterNatives(L);

    if (const TAnimatedTexture* animation = mState->mTexture.get())
    {
        const TString folder = animation->GetFolder();
        // The folder goes directly before the question mark: "a/" adds "a/?" and "a/?.lua". The
        // path is set before the script text runs, so that its own loads can use it.
        TScript::SetSearchPath(
            TString::Format("?;?.lua;scripts/?;scripts/?.lua;%s?;%s?.lua", folder.CStr(), folder.CStr()));
        const TString text = animation->GetScriptText();
        // Running the text defines the globals that Play later looks up by name; the natives are
        // registered by then, so top-level code can call them.
        script->DoLuaString(text.CStr(), text.Length(), 0);
    }
}

void TAnimatedSprite::RestartScriptThread()
{
    // Retires the previous coroutine, so a sprite has at most one current.
    Stop();
    TScript* script = mState->mScript.mCurrent;
    if (!script)
    {
        return;
    }
    TScript* thread = script->NewThread();
    if (mState->mClock)
    {
        thread->SetClock(mState->mClock);
    }
    mState->mThread.mCurrent = thread;
    mState->mThread.mListed = ListTask(thread);
}

void TAnimatedSprite::Play(const TString& name)
{
    // Frees objects left from earlier runs before new ones are made; it does nothing when Play is
    // itself called from a native function.
    FlushReleases();
    // The state is built once and reused by later calls, so globals set by one animation are still
    // there for the next.
    if (!mState->mScript.mCurrent)
    {
        if (!mState->mTexture)
        {
            return;
        }
        SetupScriptState();
    }
    RestartScriptThread();
    TScript* thread = mState->mThread.mCurrent;
    // An empty name therefore stops the running animation and starts none.
    if (!thread || name.Length() == 0)
    {
        return;
    }
    // The script may stop itself (retiring this coroutine) or take the
    // sprite out of its tree while it runs; both are released only after it
    // returned here.
    lua_State* L = thread->GetState();
    lua_pushstring(L, name.CStr());
    // Replaces the name on the stack with the global's value. An unknown name gives nil, and
    // resuming that fails into the log below.
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_resume(L, 0) != 0)
    {
        // Null when the error value is neither a string nor a number, hence the fallback in the
        // log call.
        const char* message = lua_tostring(L, -1);
        WriteLog("TAnimatedSprite::Play: lua_resume error: %s", message ? message : "");
        lua_settop(L, 0);
    }
}

void TAnimatedSprite::Stop()
{
    // Only the coroutine ends; the script state stays for the next Play.
    mState->mThread.Stop();
}

void TAnimatedSprite::Pause(bool pause, int depth)
{
    TScript* thread = mState->mThread.mCurrent;
    if (!thread)
    {
        return;
    }
    if (mState->mScript.mCurrent)
    {
        if (pause)
        {
            // The coroutine stays in its slot, so unpausing can schedule the same object again.
            thread->Kill();
        }
        else
        {
            thread->Schedule(1, true, true, false);
        }
    }
    // Each level passes on depth - 1: 1 reaches the direct children, and a negative depth never
    // hits 0 and so covers the whole tree.
    if (depth != 0)
    {
        // A copy: pausing runs no script, but the list is not ours to hold.
        const std::vector<std::shared_ptr<TSprite>> children = mChildren;
        for (const std::shared_ptr<TSprite>& child : children)
        {
            // Children of other kinds are skipped together with everything below them.
            if (std::shared_ptr<TAnimatedSprite> animated = SpriteCast<TAnimatedSprite>(child.get()))
            {
                animated->Pause(pause, depth - 1);
            }
        }
    }
}

bool TAnimatedSprite::IsPlaying(int depth) const
{
    // A coroutine counts while it is yielded, waiting to be resumed; having one in the slot is not
    // enough.
    if (mState->mThread.mCurrent && mState->mThread.mCurrent->IsYielded())
    {
        return true;
    }
    if (depth != 0)
    {
        // Children are searched even when this sprite is idle, and the first one playing settles
        // the answer.
        for (const std::shared_ptr<TSprite>& child : mChildren)
        {
            std::shared_ptr<TAnimatedSprite> animated = SpriteCast<TAnimatedSprite>(child.get());
            if (animated && animated->IsPlaying(depth - 1))
            {
                return true;
            }
        }
    }
    return false;
}
