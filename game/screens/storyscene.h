// The dialogue scene's controller: "scripts/storyscene.lua" builds it with
// the children "view" (a StorySceneView), "backgroundimage" and "skip". It
// draws the level's room behind the dialogue, has the view play the steps of
// the level's "sequence", each until its time is up (500 ms plus its longest
// voice line) or the player continues, then records the level as completed
// and moves the flow on. A skip asks through the mini-game result screen
// until the player has once confirmed a dialogue skip.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "game/framework/basewindow.h"
#include "game/screens/screenglobals.h"

class RoomScene;
class StorySceneView;

class StoryScene : public BaseWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // A step shows at least this long, plus its longest voice line.
    static constexpr int kStepMs = 500;

    StoryScene();
    ~StoryScene() override;

    const char* GetClassName() const override { return "StoryScene"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || BaseWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    void Draw() override;
    bool Update() override;
    void OnScreenExit() override;

    // The continue control, and the automatic continue when a step's time
    // is up: the next step, or the end of the scene.
    void OnContinueClick();
    void OnSkipClick();

    StorySceneView* GetView() const { return mView; }
    RoomScene* GetRoom() const { return mRoom.get(); }
    int GetCountdown() const { return mCountdown; }
    bool IsStarted() const { return mStarted; }
    bool IsFinished() const { return mFinished; }
    // A level the scene cannot play (a child or its sequence missing).
    bool IsRefused() const { return mRefused; }

private:
    int StepTime() const;
    void Finish();
    void AskSkipConfirmation();
    void MarkLevelCompleted();

    StorySceneView* mView = nullptr;
    bool mStarted = false;
    bool mFinished = false;
    bool mRefused = false;
    int mCountdown = kStepMs;
    std::unique_ptr<RoomScene> mRoom;
    // The level table Init reads, handed on to PostInit.
    std::unique_ptr<TLuaTable> mLevel;
    ScreenGlobals mGlobals;
};
