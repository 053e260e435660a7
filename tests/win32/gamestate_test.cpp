// The game state against a running platform: increment keys, the handler chain,
// the four queries, the mute rule against the sound manager's volumes, and the
// five script globals on the window script's state.
#include "app/tgamestate.h"

#include "app/tgamestatehandler.h"
#include "app/tplatform.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "win32/tplatformwin32.h"
#include "sound/tsoundmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One event as a handler received it. The strings are copies, so a record stays readable after the
// call that delivered the pointers.
struct Seen
{
    std::string key, value;
};

// Stands in the handler chain as both witness and switch: it writes down each event, and the tests
// change its public fields after adding it to steer later reads and queries.
class RecordingHandler : public TGameStateHandler
{
public:
    // The vector is borrowed and must outlive the events sent to this handler. With a null takeKey
    // the handler records events but takes none.
    RecordingHandler(std::vector<Seen>* seen, const char* takeKey = nullptr) : mSeen(seen), mTakeKey(takeKey)
    {
    }
    bool HandleEvent(const char* key, const char* value) override
    {
        // Recording comes before the decision, so an event this handler takes still shows up in
        // its own list.
        mSeen->push_back({key, value});
        return mTakeKey && std::string(key) == mTakeKey;
    }
    const char* GetValue(const char* key, const char* value) override
    {
        // For any other key the incoming value goes back unchanged, which lets an earlier
        // handler's answer through. The override's pointer is into mOverrideValue and holds only
        // until that string changes.
        if (mOverrideKey == key)
            return mOverrideValue.c_str();
        return value;
    }
    bool QueryPaused() override { return paused; }
    bool QueryMuteGame() override { return muted; }
    bool QueryRestartMode() override { return restart; }
    bool QueryJumpToMenu() override { return jump; }

    std::string mOverrideKey, mOverrideValue;
    bool paused = false, muted = false, restart = false, jump = false;

private:
    std::vector<Seen>* mSeen;
    const char* mTakeKey;
};

class GameStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mPlatform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
        mPlatform->InitSound();
        // Borrowed from the platform just created: TearDown destroys only the platform, and no
        // game state is expected to exist without one.
        mState = TGameState::Get();
        ASSERT_NE(mState, nullptr);
    }
    void TearDown() override { DestroyPlatform(mPlatform); }

    lua_State* Script() { return TWindowManager::Get()->GetWindowScript()->GetState(); }
    // Runs a chunk on the window script's state and returns its top result as text. Booleans get
    // "true" or "false"; nil, a table or no result at all gives an empty string, so callers cannot
    // tell these apart.
    std::string RunLua(const char* text)
    {
        lua_State* L = Script();
        int top = lua_gettop(L);
        EXPECT_EQ(lua_dostring(L, text), 0) << text;
        std::string out;
        // lua_isstring also accepts numbers, so a numeric result comes back as its digits.
        // Booleans fail that test and need the branch below.
        if (lua_gettop(L) > top && lua_isstring(L, -1))
            out = lua_tostring(L, -1);
        else if (lua_gettop(L) > top && lua_isboolean(L, -1))
            out = lua_toboolean(L, -1) ? "true" : "false";
        // Drops whatever the chunk left, so the shared state's stack keeps its height between
        // calls. The result has to be copied into out before this, since Lua may free a string
        // once it is off the stack.
        lua_settop(L, top);
        return out;
    }

    TPlatform* mPlatform = nullptr;
    TGameState* mState = nullptr;
};

} // namespace

TEST_F(GameStateTest, IncrementKeys)
{
    struct Case
    {
        const char* before; // null: unset
        // Text without a leading number counts as 0, so "abc" becomes 1, while "7 apples" counts
        // as 7 and becomes 8.
        const char* after;
    } cases[] = {{nullptr, "1"}, {"41", "42"}, {"-3", "-2"}, {"abc", "1"}, {"7 apples", "8"}};
    for (const Case& c : cases)
    {
        // Each case gets a key of its own, such as num_41, so the unset case really starts without
        // a value.
        TString key = TString::Format("num_%s", c.before ? c.before : "unset");
        if (c.before)
            mState->SetState(key, c.before);
        mState->SetState(TString("++") + key, "ignored");
        EXPECT_STREQ(mState->GetState(key).CStr(), c.after) << (c.before ? c.before : "unset");
    }
    // "++" alone increments the empty key; a single "+" is an ordinary key.
    mState->SetState("++", "x");
    EXPECT_STREQ(mState->GetState("").CStr(), "1");
    mState->SetState("+single", "5");
    EXPECT_STREQ(mState->GetState("+single").CStr(), "5");
    EXPECT_STREQ(mState->GetState("single").CStr(), "");
    mState->SetState("num", 12);
    EXPECT_STREQ(mState->GetState("num").CStr(), "12");
}

TEST_F(GameStateTest, HandlersSeeStoresInOrderAndTheFirstTakerStopsTheChain)
{
    std::vector<Seen> first, second;
    auto* a = new RecordingHandler(&first, "taken");
    auto* b = new RecordingHandler(&second);
    TGameState::AddHandler(a);
    TGameState::AddHandler(b);

    // The key was never set, so the handlers see the finished store, num_found with 1, and neither
    // the "++" nor the 99.
    mState->SetState("++num_found", "99");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].key, "num_found");
    EXPECT_EQ(first[0].value, "1");
    ASSERT_EQ(second.size(), 1u);

    // The first handler records this and takes it, so its list grows to 2 while the second stays
    // at 1. Taking an event stops the chain but not the store.
    mState->SetState("taken", "v");
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_STREQ(mState->GetState("taken").CStr(), "v");

    // Reads pass through every handler; the increment reads through them too.
    b->mOverrideKey = "num_found";
    b->mOverrideValue = "10";
    EXPECT_STREQ(mState->GetState("num_found").CStr(), "10");
    mState->SetState("++num_found", "");
    // The override has to end before the read, or it would answer 10 again. The stored 11 shows
    // that the increment started from the handler's 10, as the stored 1 would have given 2.
    b->mOverrideKey.clear();
    EXPECT_STREQ(mState->GetState("num_found").CStr(), "11");
}

TEST_F(GameStateTest, QueriesAskTheHandlers)
{
    EXPECT_FALSE(mState->QueryPaused());
    EXPECT_FALSE(mState->QueryMuteGame());
    EXPECT_FALSE(mState->QueryRestartMode());
    EXPECT_FALSE(mState->QueryJumpToMenu());
    mState->SetState("mute", "2");
    EXPECT_TRUE(mState->QueryMuteGame());
    // Unmutes again, so that the true expected from QueryMuteGame below can come only from the
    // handler.
    mState->SetState("mute", "0");

    std::vector<Seen> seen;
    auto* h = new RecordingHandler(&seen);
    TGameState::AddHandler(h);
    h->paused = h->restart = h->jump = h->muted = true;
    EXPECT_TRUE(mState->QueryPaused());
    EXPECT_TRUE(mState->QueryRestartMode());
    EXPECT_TRUE(mState->QueryJumpToMenu());
    EXPECT_TRUE(mState->QueryMuteGame());
}

TEST_F(GameStateTest, MuteSavesAndRestoresTheMasterVolume)
{
    TSoundManager* sound = mPlatform->GetSoundManager();
    ASSERT_NE(sound, nullptr);
    sound->SetMasterVolume(0.8f);
    mState->SetState("mute", "0"); // never set before: nothing happens
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 0.8f);
    mState->SetState("mute", "1");
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 0.0f);
    // This change made while muted is lost: 0.8 was saved at the first mute, the repeated mute
    // does not save 0.3 over it, and unmuting brings back 0.8.
    sound->SetMasterVolume(0.3f);
    mState->SetState("mute", "1"); // still muted: the first saved volume stays
    mState->SetState("mute", "0");
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 0.8f);
}

TEST_F(GameStateTest, MuteTakenByAHandlerLeavesTheVolumeAlone)
{
    std::vector<Seen> seen;
    TGameState::AddHandler(new RecordingHandler(&seen, "mute"));
    TSoundManager* sound = mPlatform->GetSoundManager();
    sound->SetMasterVolume(0.5f);
    // A handler that takes "mute" also takes over its effect: the volume stays at 0.5, yet the
    // value is stored.
    mState->SetState("mute", "1");
    EXPECT_FLOAT_EQ(sound->GetGroupVolume(-1), 0.5f);
    EXPECT_STREQ(mState->GetState("mute").CStr(), "1");
}

TEST_F(GameStateTest, ScriptGlobals)
{
    mState->SetState("5", "five");
    // The script passes a number, which reaches the same entry as the text key "5".
    EXPECT_EQ(RunLua("return GetState(5)"), "five");
    EXPECT_EQ(RunLua("return GetState()"), "");
    RunLua("_SetState('lives', 3)");
    EXPECT_STREQ(mState->GetState("lives").CStr(), "3");
    RunLua("SetState('flag', true)");
    EXPECT_STREQ(mState->GetState("flag").CStr(), "1");
    // Setting nil does not remove the key; it stores the word "nil".
    RunLua("SetState('gone', nil)");
    EXPECT_STREQ(mState->GetState("gone").CStr(), "nil");
    // The value may be left out here because an increment ignores it: lives goes from 3 to 4.
    RunLua("SetState('++lives')");
    EXPECT_STREQ(mState->GetState("lives").CStr(), "4");
    EXPECT_EQ(RunLua("return QueryMuteGame()"), "false");
    mState->SetState("mute", "1");
    EXPECT_EQ(RunLua("return QueryMuteGame()"), "true");
    EXPECT_EQ(RunLua("return QueryRestartMode()"), "false");
    EXPECT_EQ(RunLua("return QueryJumpToMenu()"), "false");
}

// A plain TEST without the fixture, so no platform is created for it. It also relies on earlier
// tests in the same process having destroyed theirs.
TEST(GameStateLifetime, NoInstanceWithoutPlatform)
{
    EXPECT_EQ(TPlatform::Get(), nullptr);
    EXPECT_EQ(TGameState::Get(), nullptr);
}
