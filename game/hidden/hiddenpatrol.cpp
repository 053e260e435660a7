#include "game/hidden/hiddenpatrol.h"

#include <algorithm>
#include <cstdint>

#include "app/tgamestate.h"
#include "game/framework/contentvalues.h"
#include "game/framework/curprofile.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "sound/tsound.h"
#include "ui/tluaobject.h"
#include "ui/ttextlayout.h"

namespace
{
const char kPatrolClass = 0;

const char kStartedKey[] = "patrol_started";
const char kApproachSound[] = "audio/sound/approachdoor.ogg";
const char kWalkAwaySound[] = "audio/sound/walkaway.ogg";
const char kAlertSound[] = "audio/sound/alert.ogg";
const char kKnockSound[] = "audio/sound/doorknock1.ogg";
const char* const kFootstepAnimations[3] = {"minigames/hidden/anim/anim_klak01",
                                            "minigames/hidden/anim/anim_klak02",
                                            "minigames/hidden/anim/anim_klak03"};
const char kBubbleFont[] = "fonts/dialogfont.mvec";
constexpr int kBubbleFontSize = 16;
// Each fade completes within one frame.
constexpr float kFadePerMs = 0.5f;

void SetStarted(int value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(kStartedKey, value);
}

int IntState(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key).ToInt() : 0;
}

void PlayUiSound(const char* name)
{
    if (Settings* settings = Settings::Get())
        settings->PlaySound(name);
}

int FrameTime()
{
    Settings* settings = Settings::Get();
    return settings ? static_cast<int>(settings->GetFrameTime(false)) : 0;
}

bool IsLive(const std::shared_ptr<TSoundInstance>& instance)
{
    return instance && instance->GetStream();
}

constexpr int kLongestPatrolTime = 24 * 60 * 60 * 1000;

// The first two {x, y} entries of an array become the two rooms' positions.
void ReadPositions(const TLuaTable& table, const char* key, TVec2 positions[2])
{
    std::unique_ptr<TLuaTable> list(table.GetTable(key));
    if (!list)
        return;
    LevelManager* levels = LevelManager::Get();
    const int count = ContentCount(list.get(), 2, levels ? levels->GetCurrentLevel() : TString(), key);
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<TLuaTable> entry(list->GetTableAt(i + 1));
        if (entry)
            positions[i] = TVec2(ContentCoord(*entry, "x"), ContentCoord(*entry, "y"));
    }
}

float Towards(float alpha, bool up, int dt)
{
    const float step = kFadePerMs * static_cast<float>(dt);
    return std::clamp(up ? alpha + step : alpha - step, 0.0f, 1.0f);
}

} // namespace

const TClassId HiddenPatrol::ClassId = &kPatrolClass;

std::shared_ptr<HiddenPatrol> HiddenPatrol::Create(int layer, const TLuaTable& table)
{
    std::shared_ptr<HiddenPatrol> patrol = std::make_shared<HiddenPatrol>(layer);
    patrol->Load(table);
    return patrol;
}

HiddenPatrol::HiddenPatrol(int layer) : TSprite(layer)
{
    for (int i = 0; i < 2; ++i)
        mFootPositions[i] = mChallengePositions[i] = TVec2(400, 300);
    mFootsteps = TAnimatedSprite::Create(0);
    mFootsteps->SetAlpha(0);
    AddChild(mFootsteps);
}

HiddenPatrol::~HiddenPatrol()
{
    SetStarted(0);
    StopSounds();
}

void HiddenPatrol::Load(const TLuaTable& table)
{
    // Times are held to a day, so the interval's draw (max - min + 1) and
    // the countdowns stay within an int.
    mFirstVisitCount = ContentInt(table, "initialwait");
    mIntervalMin = ContentIntIn(table, "intervalmin", 0, kLongestPatrolTime);
    mIntervalMax = ContentIntIn(table, "intervalmax", 0, kLongestPatrolTime);
    mApproachTime = ContentIntIn(table, "eta", 0, kLongestPatrolTime);
    ReadPositions(table, "footpos", mFootPositions);
    ReadPositions(table, "challengepos", mChallengePositions);
    const TString label = table.GetString("challengetext");
    BuildBubble(label.Length() > 0 ? GameText(label) : TString());
    SetRoom(0);
    SetStarted(0);
    mState = kWaitingFirstVisit;
}

void HiddenPatrol::BuildBubble(const TString& text)
{
    // The narrowest of three square boxes that holds the text on one line
    // decides the width; a longer text takes the widest frame and rows for
    // its lines, two to a row.
    static const int kBoxes[3] = {96, 128, 160};
    int columns = 6;
    int lines = 0;
    for (int i = 0; i < 3; ++i)
    {
        lines = SpeechBubble::CountTextLines(text, kBoxes[i], kBoxes[i],
                                             TTextLayout::kCenter | TTextLayout::kCenterVertical, kBubbleFont,
                                             kBubbleFontSize);
        if (lines <= 1)
        {
            columns = 3 + i;
            break;
        }
    }
    // An empty text still gets a frame of one row.
    const int rows = std::max(1, (lines + 1) / 2);
    if (mBubble)
        RemoveChild(mBubble);
    mBubble = SpeechBubble::Create(0, columns, rows, TString(), TString(), TString(), true);
    mBubble->SetText(text);
    mBubble->CompleteText();
    mBubble->SetAlpha(0);
    AddChild(mBubble);
}

void HiddenPatrol::SetRoom(int index)
{
    if (index < 0 || index > 1)
        return;
    mFootsteps->SetPosition(mFootPositions[index].x, mFootPositions[index].y);
    if (mBubble)
        mBubble->SetPosition(mChallengePositions[index].x, mChallengePositions[index].y);
}

void HiddenPatrol::SetState(int state)
{
    switch (state)
    {
    case kWaitingFirstVisit:
        SetStarted(0);
        mState = kWaitingFirstVisit;
        break;
    case kBetweenVisits:
    {
        SetStarted(0);
        mState = kBetweenVisits;
        Settings* settings = Settings::Get();
        const double r = settings ? settings->GetRandom(false).NextDouble() : 0.0;
        mCountdown = mIntervalMin + static_cast<int>(r * (mIntervalMax - mIntervalMin + 1));
        // The next approach starts a fresh loop from its beginning.
        if (mApproachInstance)
            mApproachInstance->Stop();
        mApproachInstance.reset();
        PlayWalkAway(false);
        break;
    }
    case kApproaching:
        SetStarted(1);
        mCountdown = mApproachTime;
        mState = kApproaching;
        mDarkTime = 0;
        mFootsteps->SetTexture(TAnimatedTexture::Get(kFootstepAnimations[0]));
        mFootsteps->Play("DoAnim");
        mFootstepStage = 0;
        StartApproachSound();
        PlayUiSound(kAlertSound);
        break;
    case kAtDoor:
        mState = kAtDoor;
        PauseApproachSound();
        PlayWalkAway(false);
        PlayUiSound(kKnockSound);
        break;
    default:
        PauseApproachSound();
        PlayWalkAway(false);
        SetStarted(0);
        mState = kIdle;
        break;
    }
}

void HiddenPatrol::Update()
{
    const int dt = FrameTime();
    switch (mState)
    {
    case kWaitingFirstVisit:
        if (IntState("num_found") >= mFirstVisitCount && IntState("room_id") == 0)
            SetState(kApproaching);
        break;
    case kBetweenVisits:
        // The time to the next visit stands still while the light is off.
        if (!mDark)
        {
            mCountdown = SaturatingAdd(mCountdown, -dt);
            if (mCountdown <= 0)
                SetState(kApproaching);
        }
        break;
    case kApproaching:
        if (mDark)
        {
            mFootsteps->SetVisible(false);
            PauseApproachSound();
            PlayWalkAway(true);
            mDarkTime = SaturatingAdd(mDarkTime, dt);
            FallBack();
            if (mDarkTime > kLeaveTime)
                SetState(kBetweenVisits);
        }
        else
        {
            mFootsteps->SetVisible(true);
            mDarkTime = 0;
            PlayWalkAway(false);
            ResumeApproachSound();
            mCountdown = SaturatingAdd(mCountdown, -dt);
            if (mCountdown <= 0)
                SetState(kAtDoor);
            AdvanceFootsteps();
        }
        break;
    default:
        break;
    }
    Fade(dt);
}

void HiddenPatrol::SetFootstepAnimation(int stage)
{
    // The running animation carries on in the new pictures.
    mFootstepStage = stage;
    mFootsteps->SetTexture(TAnimatedTexture::Get(kFootstepAnimations[stage]));
}

void HiddenPatrol::AdvanceFootsteps()
{
    // Twice a long approach time is beyond an int.
    const int64_t approach = mApproachTime;
    if (mFootstepStage == 0 && mCountdown < (2 * approach) / 3)
        SetFootstepAnimation(1);
    if (mFootstepStage == 1 && mCountdown < approach / 3)
        SetFootstepAnimation(2);
}

void HiddenPatrol::FallBack()
{
    if (mFootstepStage == 2 && mDarkTime > kFallBackTime)
        SetFootstepAnimation(1);
    if (mFootstepStage == 1 && mDarkTime > kFallBackFurtherTime)
        SetFootstepAnimation(0);
}

void HiddenPatrol::Fade(int dt)
{
    mFootsteps->SetAlpha(Towards(mFootsteps->GetSpec().mAlpha, mState == kApproaching, dt));
    if (mBubble)
        mBubble->SetAlpha(Towards(mBubble->GetSpec().mAlpha, mState == kAtDoor, dt));
}

void HiddenPatrol::StartApproachSound()
{
    if (IsLive(mApproachInstance))
    {
        mApproachInstance->Seek(0);
        mApproachInstance->SetPaused(false);
        return;
    }
    if (!mApproachSound)
        mApproachSound = TSound::Get(kApproachSound, 0, 1);
    if (mApproachSound)
        mApproachInstance = mApproachSound->Play(true);
    if (!IsLive(mWalkAwayInstance))
    {
        // Made with the approach and kept paused until footsteps fall back.
        if (!mWalkAwaySound)
            mWalkAwaySound = TSound::Get(kWalkAwaySound, 0, 1);
        if (mWalkAwaySound)
            mWalkAwayInstance = mWalkAwaySound->Play(true);
        if (mWalkAwayInstance)
            mWalkAwayInstance->SetPaused(true);
    }
}

void HiddenPatrol::PauseApproachSound()
{
    if (IsLive(mApproachInstance))
        mApproachInstance->SetPaused(true);
}

void HiddenPatrol::ResumeApproachSound()
{
    if (IsLive(mApproachInstance))
        mApproachInstance->SetPaused(false);
}

void HiddenPatrol::PlayWalkAway(bool play)
{
    if (!IsLive(mWalkAwayInstance))
        return;
    // Paused it waits at its start, so falling back always begins with the
    // first steps away.
    if (!play)
        mWalkAwayInstance->Seek(0);
    mWalkAwayInstance->SetPaused(!play);
}

void HiddenPatrol::StopSounds()
{
    if (mApproachInstance)
        mApproachInstance->Stop();
    if (mWalkAwayInstance)
        mWalkAwayInstance->Stop();
}

void HiddenPatrol::Save(const TString& level)
{
    CurProfile* profile = CurProfile::Get();
    if (!profile)
        return;
    profile->SetInt(level + "_state", mState, true);
    profile->SetInt(level + "_wait", mCountdown, true);
    profile->SetInt(level + "_eta", mApproachTime, true);
    profile->SetInt(level + "_darktime", mDarkTime, true);
    profile->SetInt(level + "_animstep", mFootstepStage, true);
}

void HiddenPatrol::Restore(const TString& level)
{
    CurProfile* profile = CurProfile::Get();
    if (!profile)
        return;
    SetState(profile->GetInt(level + "_state"));
    // Any number may come back from a damaged store; the sums that use these
    // saturate instead of wrapping.
    mCountdown = profile->GetInt(level + "_wait");
    mApproachTime = profile->GetInt(level + "_eta");
    mDarkTime = profile->GetInt(level + "_darktime");
    // The footsteps keep the pictures the restored state chose.
    mFootstepStage = profile->GetInt(level + "_animstep");
}
