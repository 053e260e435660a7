// The window that plays a dialogue: over the room its controller draws, an
// optional backdrop, a dimming overlay, a reduced HUD and the items of the
// shown step (pictures, animations, speech bubbles) while voice lines play.
// The level's "sequence" is a list of steps, each a list of up to ten items;
// the controller StoryScene asks for the next step and ticks the items'
// motions.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "ui/twindow.h"

class GameHud;
class SpeechBubble;
class TLuaTable;
class TSound;
class TSprite;

class StorySceneView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Items of a step, one sprite slot each.
    static constexpr int kMaxItems = 10;
    // The shown step's motions stop after this long on one step.
    static constexpr int kFreezeMs = 60000;
    // Bubble tiles are 32 px; a text is first laid out 256 px wide.
    static constexpr int kTile = 32;
    static constexpr int kTextWidth = 256;

    enum Kind
    {
        kImage = 0,
        kAnim = 1,
        kText = 2,
        kVoice = 3,
        kVoiceLoop = 4
    };

    struct Item
    {
        TString name;
        float x = 0;
        float y = 0;
        float sx = 0;
        float x2 = 0;
        float y2 = 0;
        TString action;
        int flip = 0;
        int kind = kImage;
        int delay = 0;
        int duration = 0;
    };
    using Step = std::vector<Item>;

    StorySceneView();
    ~StorySceneView() override;

    const char* GetClassName() const override { return "StorySceneView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    // The HUD hears the mouse; the event always passes on.
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;

    // The backdrop, the overlay, the steps and the HUD from the level table.
    void Build(const TLuaTable* level);
    // Shows the next step; false when every step has been shown.
    bool NextStep();
    // One tick of the shown step's motions, by game frame time.
    void UpdateItems();
    // Seconds of the shown step's longest voice line; -1 without one.
    float GetLongestVoice() const { return mLongestVoice; }

    // The bubble in whole tiles for a text of the dialogue font.
    static void FitTextBubble(const TString& text, int* columns, int* rows);
    static Item ReadItem(const TLuaTable& table);

    int GetStepCount() const { return static_cast<int>(mSteps.size()); }
    const Step& GetStep(int index) const { return mSteps[index]; }
    int GetNextStep() const { return mNextStep; }
    int GetElapsed() const { return mElapsed; }
    SpeechBubble* GetSlot(int index) const { return mSlots[index].get(); }
    GameHud* GetHud() const { return mHud.get(); }
    TSprite* GetRoot() const { return mRoot.get(); }
    TSprite* GetBackdrop() const { return mBackdrop.get(); }
    TSprite* GetOverlay() const { return mOverlay.get(); }
    TSound* GetVoiceSound() const { return mVoice.get(); }
    TSound* GetLoopSound() const { return mLoop.get(); }

private:
    void ShowAnimItem(int index, const Item& item);
    void ShowImageItem(int index, const Item& item);
    void ShowTextItem(int index, const Item& item);
    float PlayVoiceItem(const Item& item);
    void PlayVoiceLoopItem(const Item& item);

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<SpeechBubble> mSlots[kMaxItems];
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<TSprite> mBackdrop;
    std::shared_ptr<TSprite> mOverlay;
    std::vector<Step> mSteps;
    int mNextStep = 0;
    int mElapsed = 0;
    std::shared_ptr<TSound> mVoice;
    std::shared_ptr<TSound> mLoop;
    float mLongestVoice = -1.0f;
};
