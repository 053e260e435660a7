// Animated sprites playing their scripts on the platform's task list under the
// manual test clock.
#include "render/tanimatedsprite.h"

#include <set>

#include "lua/lua.h"
#include "render/tanimatedtexture.h"
#include "tests/render/animdisplayfixture.h"
#include "ui/tscript.h"

namespace
{

// Scripts of their own for the sprite tests, over the fixture sheet.
const char kScripted[] = R"(<sequence name="scripted">
  <img name="sheet.png"/>
  <framelist>
    <frame x="0" w="16" h="16" regx="8" regy="8"/><frame x="16" w="16" h="16"/>
    <frame x="32" w="16" h="16"/><frame x="48" w="16" h="16"/>
  </framelist>
  <script luascript="
function Back() delay(10); frames{3,1}; end
function Fade() delay(10); setAlpha(1); fadeout(4); frames{1,1,1,1,1,1}; end
function Kill() die(); die(); end
function Leave() delay(10); RemoveSprite(); frames{2,3}; end
function LeaveLater() delay(10); showFrame(); RemoveSprite(); die(); showFrame(); end
function Sleep() SetCurrentFrame(1); WaitLuaNextFrame(); SetCurrentFrame(2); end
function Roll() gRolls = {} for i = 1, 200 do gRolls[i] = random(5, 10) end gSame = random(7, 7) end
function Other() delay(10); run{ 'anim/blink.xml', anim = 'Back' } end
function Vocab() delay(5); loop(2, {2,1}); setAlpha(0.2); fadein(2); frames{3,4}; end
function Nap() SetCurrentFrame(1); pause(); SetCurrentFrame(2); pause(30); SetCurrentFrame(3); end
"/>
</sequence>)";

// Each test builds a sprite with Sprite, starts one function of a script with Play, then moves
// time by hand with Step. What the script did is read back from the sprite's frame and alpha or,
// through Global, from the Lua state it ran in.
class AnimatedSpriteTest : public AnimationDisplayTest
{
protected:
    void SetUp() override
    {
        AnimationDisplayTest::SetUp();
        mFiles.AddText("anim/scripted.xml", kScripted);
        // The same animation in a second folder, with its sheet beside it, lets the search path
        // test tell one folder from the other.
        mFiles.AddText("other/plain.xml", AnimationFiles::ReadFixture("anim/plain.xml"));
        mFiles.AddBytes("other/sheet.png", AnimationFiles::ReadFixture("anim/sheet.png"));
    }

    // Gives a sprite that stands still: no function of the script runs until the test calls Play.
    std::shared_ptr<TAnimatedSprite> Sprite(const char* animation)
    {
        std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(0);
        sprite->SetTexture(TAnimatedTexture::Get(animation));
        return sprite;
    }
    // Moves the clock on and runs the task pass.
    void Step(uint32_t ms)
    {
        // The clock must move before the pass, since the pass resumes the scripts whose wait is
        // over at the time it finds. The other way round, each step would show its effect one pass
        // late.
        StepManualTime(ms);
        TPlatform::Get()->GetTaskList().Update(0);
    }
    // Needs a live script state, so it can't be used after the script has called die(). A global
    // that was never set reads as 0, because lua_tonumber turns nil into 0. The value takes the
    // key's place on the stack, so one pop leaves the stack as it was.
    double Global(const std::shared_ptr<TAnimatedSprite>& sprite, const char* name)
    {
        lua_State* L = sprite->GetScriptState();
        lua_pushstring(L, name);
        lua_gettable(L, LUA_GLOBALSINDEX);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
};

} // namespace

TEST_F(AnimatedSpriteTest, TheDefaultScriptShowsEachFrameFor60Ms)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/plain.xml");
    ASSERT_TRUE(sprite->GetAnimation());
    EXPECT_EQ(sprite->GetFrameCount(), 3);
    // Play runs the script at once up to its first wait, so frame 0 shows before any task pass.
    sprite->Play("DoAnim");
    EXPECT_EQ(sprite->GetCurrentFrame(), 0);
    EXPECT_TRUE(sprite->IsPlaying(0));
    Step(59);
    EXPECT_EQ(sprite->GetCurrentFrame(), 0);
    Step(1);
    EXPECT_EQ(sprite->GetCurrentFrame(), 1);
    Step(60);
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
    EXPECT_TRUE(sprite->IsPlaying(0));
    // The third frame gets its full 60 ms too. The coroutine ends at 180 ms, and the last frame
    // stays in view.
    Step(60);
    EXPECT_FALSE(sprite->IsPlaying(0));
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
}

TEST_F(AnimatedSpriteTest, FrameTablesAreOneBased)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/scripted.xml");
    sprite->Play("Back");
    // The script's frames{3,1} counts from 1 while GetCurrentFrame counts from 0, so entry 3 shows
    // as 2 and entry 1 as 0. The globals keep the script's own numbers: two entries, the first of
    // them 3.
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
    EXPECT_EQ(Global(sprite, "count"), 2);
    EXPECT_EQ(Global(sprite, "frame"), 3);
    Step(10);
    EXPECT_EQ(sprite->GetCurrentFrame(), 0);
}

TEST_F(AnimatedSpriteTest, FadeoutStepsAlphaOverTheNextFrames)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/scripted.xml");
    sprite->Play("Fade");
    // fadeout(4) from alpha 1 takes off 1/4 with each frame, starting with the first one shown.
    // Four frames reach 0, and the last two of the six must stay there and not go below it.
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f};
    for (float alpha : expected)
    {
        EXPECT_NEAR(sprite->GetSpec().mAlpha, alpha, 1e-6);
        Step(10);
    }
    EXPECT_EQ(Global(sprite, "alphadelta"), 0);
}

TEST_F(AnimatedSpriteTest, LoopsFadeInsAndNaps)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/scripted.xml");
    sprite->Play("Vocab");
    // loop(2, {2,1}) gives frames 1, 0, 1, 0 at full alpha. Then fadein(2) climbs from 0.2 to 1 in
    // two steps of (1 - 0.2) / 2 = 0.4, so frames 2 and 3 show at 0.6 and 1.0. The first row is
    // checked before any time has passed.
    const struct
    {
        int frame;
        float alpha;
    } steps[] = {{1, 1.0f}, {0, 1.0f}, {1, 1.0f}, {0, 1.0f}, {2, 0.6f}, {3, 1.0f}};
    for (const auto& step : steps)
    {
        EXPECT_EQ(sprite->GetCurrentFrame(), step.frame);
        EXPECT_NEAR(sprite->GetSpec().mAlpha, step.alpha, 1e-6);
        Step(5);
    }
    EXPECT_FALSE(sprite->IsPlaying(0));

    // pause() with no value sleeps 0 ms: the next task pass goes on.
    sprite->Play("Nap");
    // SetCurrentFrame takes numbers from 0, unlike frames{}, so the script's 1 is read back as 1.
    EXPECT_EQ(sprite->GetCurrentFrame(), 1);
    Step(0);
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
    // One millisecond short of pause(30): the frame must hold here and change with the next step.
    Step(29);
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
    Step(1);
    EXPECT_EQ(sprite->GetCurrentFrame(), 3);
}

TEST_F(AnimatedSpriteTest, PauseKeepsPlayingAndFreezesTheFrame)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/plain.xml");
    sprite->Play("DoAnim");
    sprite->Pause(true, 0);
    EXPECT_TRUE(sprite->IsPlaying(0));
    Step(500);
    EXPECT_EQ(sprite->GetCurrentFrame(), 0);
    // Ending the pause does not wait out what was left of the 60 ms: the script goes on at the
    // next pass, here 1 ms later.
    sprite->Pause(false, 0);
    Step(1);
    EXPECT_EQ(sprite->GetCurrentFrame(), 1);
    // The script sets its own delay again.
    Step(59);
    EXPECT_EQ(sprite->GetCurrentFrame(), 1);
    Step(1);
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
}

TEST_F(AnimatedSpriteTest, PauseDepthReachesTheAnimatedDescendants)
{
    // Depth 1 reaches the sprite and its children, while -1 reaches the whole tree below it.
    for (int depth : {1, -1})
    {
        SCOPED_TRACE(depth);
        std::shared_ptr<TAnimatedSprite> root = Sprite("anim/plain.xml");
        std::shared_ptr<TAnimatedSprite> child = Sprite("anim/plain.xml");
        std::shared_ptr<TAnimatedSprite> grandchild = Sprite("anim/plain.xml");
        root->AddChild(child);
        child->AddChild(grandchild);
        for (auto* s : {root.get(), child.get(), grandchild.get()})
            s->Play("DoAnim");
        root->Pause(true, depth);
        Step(60);
        EXPECT_EQ(root->GetCurrentFrame(), 0);
        EXPECT_EQ(child->GetCurrentFrame(), 0);
        // At depth 1 the grandchild is out of reach, so its 60 ms run out and it moves on to frame
        // 1.
        EXPECT_EQ(grandchild->GetCurrentFrame(), depth < 0 ? 0 : 1);
    }
}

TEST_F(AnimatedSpriteTest, PlayingAnEmptyNameOnlyReplacesTheCoroutine)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/plain.xml");
    sprite->Play("DoAnim");
    // The empty name drops the running coroutine and starts none, but the Lua state stays for the
    // next Play.
    sprite->Play("");
    EXPECT_FALSE(sprite->IsPlaying(0));
    EXPECT_NE(sprite->GetScriptState(), nullptr);
    // Without an animation nothing is built.
    std::shared_ptr<TAnimatedSprite> bare = TAnimatedSprite::Create(0);
    bare->Play("DoAnim");
    EXPECT_EQ(bare->GetScriptState(), nullptr);
    EXPECT_EQ(bare->GetFrameCount(), 1);
}

TEST_F(AnimatedSpriteTest, IsPlayingAsksTheChildrenByDepth)
{
    std::shared_ptr<TAnimatedSprite> root = Sprite("anim/plain.xml");
    std::shared_ptr<TAnimatedSprite> child = Sprite("anim/plain.xml");
    root->AddChild(child);
    child->Play("DoAnim");
    // The root itself never played. Depth 0 asks only the root, so the playing child counts from
    // depth 1 on.
    EXPECT_FALSE(root->IsPlaying(0));
    EXPECT_TRUE(root->IsPlaying(1));
    EXPECT_TRUE(root->IsPlaying(-1));
}

TEST_F(AnimatedSpriteTest, AnUndefinedFunctionIsLogged)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/plain.xml");
    // The name is looked up only when the coroutine is resumed, so the failure comes back as a
    // resume error, which Play logs, and the sprite is left not playing.
    sprite->Play("NoSuchFunction");
    EXPECT_FALSE(sprite->IsPlaying(0));
    EXPECT_TRUE(mFiles.LogHas("TAnimatedSprite::Play: lua_resume error:"));
}

TEST_F(AnimatedSpriteTest, WaitWithoutDelaySleepsUntilResumed)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/scripted.xml");
    sprite->Play("Sleep");
    // The script waits without having set a delay, so no amount of time wakes it.
    Step(5000);
    EXPECT_EQ(sprite->GetCurrentFrame(), 1);
    // The sprite was never paused, yet Pause(false) also wakes a sleeping script. The next pass
    // then runs it to its end.
    sprite->Pause(false, 0);
    Step(1);
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
    EXPECT_FALSE(sprite->IsPlaying(0));
}

TEST_F(AnimatedSpriteTest, RandomStaysInItsRangeAndEqualBoundsGiveTheBound)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/scripted.xml");
    // Roll has no wait in it, so all 200 numbers are there when Play returns.
    sprite->Play("Roll");
    lua_State* L = sprite->GetScriptState();
    std::set<int> seen;
    lua_pushstring(L, "gRolls");
    lua_gettable(L, LUA_GLOBALSINDEX);
    for (int i = 1; i <= 200; ++i)
    {
        // Lua tables count from 1. Each value is popped again so that the table is back on top for
        // the next read.
        lua_rawgeti(L, -1, i);
        seen.insert(static_cast<int>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // The upper bound is left out: random(5, 10) gives 5 to 9. With 200 draws over five values, it
    // is next to impossible for one of them not to turn up.
    EXPECT_EQ(seen, (std::set<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(Global(sprite, "gSame"), 7);
}

TEST_F(AnimatedSpriteTest, DyingTwiceInsideTheScriptIsSafe)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/scripted.xml");
    // The script calls die() while it is itself running in the state that die() ends. The second
    // call must do no harm, and the state must be gone once Play has returned.
    sprite->Play("Kill");
    EXPECT_EQ(sprite->GetScriptState(), nullptr);
    EXPECT_FALSE(sprite->IsPlaying(0));
    // The next Play builds a fresh state.
    sprite->Play("Back");
    EXPECT_NE(sprite->GetScriptState(), nullptr);
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
    Step(10);
    EXPECT_EQ(sprite->GetCurrentFrame(), 0);
}

TEST_F(AnimatedSpriteTest, ASpriteRemovedByItsOwnScriptLivesUntilTheScriptReturned)
{
    // "Leave" removes the sprite while Play is still on the stack. "LeaveLater" first waits in
    // showFrame(), so its removal comes from inside the task pass.
    for (const char* function : {"Leave", "LeaveLater"})
    {
        SCOPED_TRACE(function);
        std::shared_ptr<TSprite> parent = TSprite::Create(0);
        std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/scripted.xml");
        parent->AddChild(sprite);
        std::weak_ptr<TAnimatedSprite> weak = sprite;
        sprite->Play(function);
        // With the test's own pointer gone, only the parent and the running script can keep the
        // sprite alive, so the weak pointer shows when the last of them lets go.
        sprite.reset();
        if (std::string(function) == "LeaveLater")
        {
            // Removed, and stopped, from the task pass's resume.
            ASSERT_FALSE(weak.expired());
            Step(10);
        }
        else
        {
            // Removed during Play; the script went on to its next frame.
            EXPECT_TRUE(parent->GetChildren().empty());
            ASSERT_FALSE(weak.expired());
            EXPECT_EQ(weak.lock()->GetCurrentFrame(), 1);
            // No time has passed, so this pass resumes no frame. It only lets go of the removed
            // sprite, which must then be gone.
            TPlatform::Get()->GetTaskList().Update(0);
        }
        EXPECT_TRUE(parent->GetChildren().empty());
        EXPECT_TRUE(weak.expired());
        // A later pass must find no task left that still points to the destroyed sprite.
        Step(100);
    }
}

TEST_F(AnimatedSpriteTest, RunPlaysAnotherAnimationsFunctionInTheSameCoroutine)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/scripted.xml");
    std::shared_ptr<TTexture> drawable = sprite->GetTexture();
    sprite->Play("Other");
    EXPECT_EQ(sprite->GetAnimation(), TAnimatedTexture::Get("anim/blink.xml"));
    // run{} changes the animation that the script works with, but the texture the sprite draws
    // stays the one it was given.
    EXPECT_EQ(sprite->GetTexture(), drawable);
    EXPECT_EQ(sprite->GetCurrentFrame(), 2);
    Step(10);
    EXPECT_EQ(sprite->GetCurrentFrame(), 0);
    Step(10);
    EXPECT_FALSE(sprite->IsPlaying(0));
}

TEST_F(AnimatedSpriteTest, TheSearchPathIsTheLastBuiltStatesFolder)
{
    std::shared_ptr<TAnimatedSprite> a = Sprite("anim/plain.xml");
    std::shared_ptr<TAnimatedSprite> b = Sprite("other/plain.xml");
    a->Play("DoAnim");
    b->Play("DoAnim");
    // The path is shared by all scripts, and building a state sets it. The state of b was built
    // last, so its folder stands at the end.
    EXPECT_EQ(TScript::GetSearchPath(), TString("?;?.lua;scripts/?;scripts/?.lua;other/?;other/?.lua"));
    a->Play("DoAnim"); // the state exists already
    EXPECT_EQ(TScript::GetSearchPath(), TString("?;?.lua;scripts/?;scripts/?.lua;other/?;other/?.lua"));
    // The path outlasts the test, so a fixed one is set for whatever runs next.
    TScript::SetSearchPath("assets/?;?;../?;../../?");
}

TEST_F(AnimatedSpriteTest, APausedClockHoldsTheAnimation)
{
    // Declared before the sprite, which gets only its address, so that the clock is destroyed
    // after it.
    TClock clock;
    clock.Start();
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/plain.xml");
    sprite->SetClock(&clock);
    sprite->Play("DoAnim");
    Step(30);
    clock.Pause();
    Step(100);
    EXPECT_EQ(sprite->GetCurrentFrame(), 0);
    clock.Start();
    // The 30 ms from before the pause still count: 30 + 29 is one short of the 60 ms delay, and
    // the 100 ms under the pause add nothing.
    Step(29);
    EXPECT_EQ(sprite->GetCurrentFrame(), 0);
    Step(1);
    EXPECT_EQ(sprite->GetCurrentFrame(), 1);
}

TEST_F(AnimatedSpriteTest, BoundsUseTheFramesRegistrationPoint)
{
    std::shared_ptr<TAnimatedSprite> sprite = Sprite("anim/blink.xml");
    sprite->SetPosition(100, 50);
    TRect out;
    sprite->GetBounds(out, TDrawSpec(), -1);
    // The registration point (8, 8) lies on the sprite's position: 100 - 8 = 92 and 50 - 8 = 42,
    // and the 16 pixel width ends at 108.
    EXPECT_EQ(out.left, 92);
    EXPECT_EQ(out.top, 42);
    EXPECT_EQ(out.right, 108);
    // Mirrored inside the frame by a flip; the own spec is left as it was.
    mFiles.AddText("anim/offset.xml", R"(<sequence><img name="sheet.png"/><framelist>
        <frame w="16" h="16" regx="4" regy="2"/></framelist></sequence>)");
    sprite->SetTexture(TAnimatedTexture::Get("anim/offset.xml"));
    sprite->GetSpec().mFlags = TDrawSpec::kFlipX;
    sprite->GetBounds(out, TDrawSpec(), -1);
    // The flip mirrors the registration point within the frame: 16 - 4 = 12, so the left edge is
    // 100 - 12 = 88. The vertical one is untouched: 50 - 2 = 48.
    EXPECT_EQ(out.left, 88);
    EXPECT_EQ(out.top, 48);
    EXPECT_EQ(sprite->GetSpec().mFlags, TDrawSpec::kFlipX);
}
