// HiddenPatrol: someone walking the corridor outside the room. After the
// player has found enough objects, and then again at random intervals,
// footsteps approach the door; arriving while the room is lit, the patrol
// shows its challenge bubble and stands at the door (state 4), which the scene
// view turns into its caught sequence. Darkness freezes the time to the next
// visit, stops an approach and sends the footsteps back; 30 s of it and the
// patrol leaves until its next visit.
//
// The scene view owns it and drives it: Create from the level's patrol table,
// SetRoom on every room change, SetDark on every light switch, Update once per
// frame (then reads GetState), Save and Restore with the scene's progress.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tsprite.h"

class SpeechBubble;
class TAnimatedSprite;
class TLuaTable;
class TSound;
class TSoundInstance;

class HiddenPatrol : public TSprite
{
public:
    static const TClassId ClassId;

    enum
    {
        kIdle = 0,
        kWaitingFirstVisit = 1,
        kBetweenVisits = 2,
        kApproaching = 3,
        kAtDoor = 4
    };
    // Darkness during an approach: the footsteps fall back a stage after 10 s
    // and another after 20 s; after 30 s the patrol goes away.
    static constexpr int kFallBackTime = 10000;
    static constexpr int kFallBackFurtherTime = 20000;
    static constexpr int kLeaveTime = 30000;

    // A patrol of the layer loaded from the level's patrol table; the view
    // uses layer 1500.
    static std::shared_ptr<HiddenPatrol> Create(int layer, const TLuaTable& table);

    explicit HiddenPatrol(int layer);
    ~HiddenPatrol() override;

    const char* GetClassName() const override { return "HiddenPatrol"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // Keys "initialwait", "intervalmin", "intervalmax", "eta", "footpos",
    // "challengepos" and "challengetext" (a label); leaves the patrol
    // waiting for its first visit, placed for room 0.
    void Load(const TLuaTable& table);
    // Once per frame, on the game's frame time.
    void Update();
    void SetState(int state);
    int GetState() const { return mState; }
    // The room's light is off.
    void SetDark(bool dark) { mDark = dark; }
    // Rooms 0 and 1 have positions of their own; other indexes change nothing.
    void SetRoom(int index);

    // Under the level's name: "_state", "_wait", "_eta", "_darktime" and
    // "_animstep" in the player's profile.
    void Save(const TString& level);
    void Restore(const TString& level);

    int GetCountdown() const { return mCountdown; }
    int GetFirstVisitCount() const { return mFirstVisitCount; }
    int GetIntervalMin() const { return mIntervalMin; }
    int GetIntervalMax() const { return mIntervalMax; }
    int GetApproachTime() const { return mApproachTime; }
    bool IsDark() const { return mDark; }
    int GetDarkTime() const { return mDarkTime; }
    int GetFootstepStage() const { return mFootstepStage; }
    const std::shared_ptr<TAnimatedSprite>& GetFootsteps() const { return mFootsteps; }
    const std::shared_ptr<SpeechBubble>& GetBubble() const { return mBubble; }
    const std::shared_ptr<TSoundInstance>& GetApproachInstance() const { return mApproachInstance; }
    const std::shared_ptr<TSoundInstance>& GetWalkAwayInstance() const { return mWalkAwayInstance; }

private:
    void BuildBubble(const TString& text);
    void SetFootstepAnimation(int stage);
    void AdvanceFootsteps();
    void FallBack();
    void Fade(int dt);
    // The approach and walk-away loops, both made on the first approach.
    void StartApproachSound();
    void PauseApproachSound();
    void ResumeApproachSound();
    void StopSounds();
    void PlayWalkAway(bool play);

    int mState = kIdle;
    int mCountdown = -1;
    int mFirstVisitCount = 0;
    int mIntervalMin = -1;
    int mIntervalMax = -1;
    int mApproachTime = -1;
    bool mDark = false;
    int mDarkTime = 0;
    int mFootstepStage = 0;
    TVec2 mFootPositions[2];
    TVec2 mChallengePositions[2];
    std::shared_ptr<TAnimatedSprite> mFootsteps;
    std::shared_ptr<SpeechBubble> mBubble;
    std::shared_ptr<TSound> mApproachSound;
    std::shared_ptr<TSoundInstance> mApproachInstance;
    std::shared_ptr<TSound> mWalkAwaySound;
    std::shared_ptr<TSoundInstance> mWalkAwayInstance;
};
