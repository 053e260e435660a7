// Feedback: the tutorial overlay of a level. A sprite layer that shows
// tutorial messages in a speech bubble (remembering the last twenty for the
// player to step back through), short thought bubbles, modal popups, pointer
// and highlight animations, timed pictures and effects, and remembers per
// level which tutorial steps it has shown. The base class holds the
// machinery; each level's tutorial is a subclass that overrides Update and
// CheckTriggers. The owner sets the clock, starts it, adds it to its scene,
// forwards mouse events and ticks it once per frame.
#pragma once

#include <memory>

#include "base/trect.h"
#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tsprite.h"

class Popup;
class SpeechBubble;
class TAnimatedSprite;
class TClock;
class TSound;

class Feedback : public TSprite
{
public:
    static const TClassId ClassId;

    static constexpr int kHistorySize = 20;
    static constexpr int kSentinels = 20;
    static constexpr int kTimers = 20;
    static constexpr int kPointers = 7;
    static constexpr int kImages = 10;
    static constexpr int kEffects = 7;
    // Play time stops counting here (one day).
    static constexpr int kMaxPlayTime = 86400000;
    // The flags mirrored between the game state and the player profile.
    static const char* const kTutorialFlags[9];

    // Fade and popup states.
    enum
    {
        kSteady = 0,
        kFadingIn = 1,
        kFadingOut = 2,
        kPopupWaiting = 3
    };

    static std::shared_ptr<Feedback> Create(int layer);

    // Resets the tutorial flags in the game state.
    explicit Feedback(int layer);
    ~Feedback() override;

    const char* GetClassName() const override { return "Feedback"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }
    // The popup, the popup bubble or its rectangle, or the message bubble.
    bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth) override;

    // A timed animation, recycling the slot nearest its end when all seven
    // are in use.
    virtual void PlayEffect(const TString& name, int duration, const TVec2& position, const TVec2& scale);
    virtual void ShowPopup(const std::shared_ptr<Popup>& popup);
    virtual void ShowMessage(const TString& label, bool addToHistory, bool showAtOnce);
    virtual void ShowThought(const TVec2& position, const TString& text, const TString& secondText);
    virtual void ShowImage(const TString& name, int duration, const TVec2& position);
    // The per-frame tick; subclasses call it first.
    virtual void Update();
    virtual void UpdateMessageBubble();
    virtual void UpdateThoughtBubble();
    virtual void Start(int tutorialId, bool showLevelThought);
    virtual bool IsPopupShown() const;
    virtual bool HitTestPopupBubble(const TVec2& point);
    virtual void LoadProgress(const TString& level);
    // Points in screen space; true when the overlay takes the event.
    virtual bool OnMouseDown(const TVec2& point);
    virtual bool OnMouseMove(const TVec2& point);
    virtual bool OnMouseUp(const TVec2& point);
    virtual void RestartThoughtTimer();
    virtual void DismissPopup();
    virtual void HideMessage();
    virtual void HideThought();
    virtual void SaveProgress(const TString& level);
    // Before Start: the pointers and the highlight take the clock when made.
    virtual void SetClock(TClock* clock);
    virtual void ShowPreviousMessage();
    // Index 0 to 6; the angle in degrees.
    virtual void ShowPointer(const TVec2& point, float angle, bool hold, int index);
    virtual void ShowHighlight(const TVec2& point, bool hold);
    virtual void HidePointers();
    virtual void HideHighlight();
    virtual void EstimateBubbleSize(const TString& text, int* columns, int* rows);
    virtual void GetBubblePosition(TVec2* position, int columns, int rows);
    virtual void UpdateEffects();
    virtual void UpdatePointers();
    virtual void UpdatePopup();
    // The subclass's step logic, once per frame.
    virtual void CheckTriggers() {}
    virtual void UpdateImages();
    // Shows the message once: unless the step is done, the play time is
    // short of the minimum, or the game-state key is below the minimum value.
    virtual void TryStep(const TString& label, int index, int minimumPlayTime, const TString& stateKey,
                         int minimumValue, bool addToHistory);
    virtual void UpdateHighlight();
    virtual void CreatePointers();
    virtual void OnStart() {}
    virtual void CreateHighlight();

    // The message "thought_<level>_00" when the string table has its text.
    void ShowLevelThought();
    // The label "thought_<level>_00" of the current level, empty when the
    // string table has no text for it.
    static TString LevelThoughtLabel();

    int GetPlayTime() const { return mPlayTime; }
    int GetTutorialId() const { return mTutorialId; }
    int GetPopupState() const { return mPopupState; }
    int GetHistoryCount() const { return mHistoryCount; }
    int GetHistoryCursor() const { return mHistoryCursor; }
    const TString& GetHistory(int index) const { return mHistory[index]; }
    int GetSentinel(int index) const { return mSentinels[index]; }
    void SetSentinel(int index, int value) { mSentinels[index] = value; }
    int GetTimer(int index) const { return mTimers[index]; }
    void SetTimer(int index, int value) { mTimers[index] = value; }
    // A point inside also hits the popup bubble.
    void SetPopupBubbleRect(const TRect& rect) { mPopupBubbleRect = rect; }

    const std::shared_ptr<SpeechBubble>& GetPopupBubble() const { return mPopupBubble; }
    const std::shared_ptr<SpeechBubble>& GetMessageBubble() const { return mMessageBubble; }
    const std::shared_ptr<SpeechBubble>& GetThoughtBubble() const { return mThoughtBubble; }
    const std::shared_ptr<Popup>& GetPopup() const { return mPopup; }
    const std::shared_ptr<TAnimatedSprite>& GetPointer(int index) const { return mPointers[index]; }
    const std::shared_ptr<TAnimatedSprite>& GetHighlight() const { return mHighlight; }
    const std::shared_ptr<TSprite>& GetImage(int slot) const { return mImages[slot].sprite; }
    const std::shared_ptr<TAnimatedSprite>& GetEffect(int slot) const { return mEffects[slot].sprite; }
    int GetEffectTimeLeft(int slot) const { return mEffects[slot].left; }

protected:
    TClock* mClock = nullptr;
    std::shared_ptr<SpeechBubble> mPopupBubble;
    std::shared_ptr<SpeechBubble> mMessageBubble;
    int mPlayTime = 0;
    int mTutorialId = -1;
    int mPopupState = kSteady;
    int mMessageFade = kSteady;
    TString mHistory[kHistorySize];
    int mHistoryCount = 0;
    int mHistoryCursor = 0;
    int mSentinels[kSentinels] = {};
    int mTimers[kTimers] = {};
    std::shared_ptr<TAnimatedSprite> mPointers[kPointers];
    bool mPointerHold = false;
    std::shared_ptr<TAnimatedSprite> mHighlight;
    bool mHighlightHold = false;
    std::shared_ptr<TSound> mPopupSound;
    TRect mPopupBubbleRect;
    int mThoughtFade = kSteady;
    int mThoughtTime = 0;
    std::shared_ptr<SpeechBubble> mThoughtBubble;
    template <class T> struct TimedSlot
    {
        std::shared_ptr<T> sprite;
        int left = 0; // milliseconds
    };
    TimedSlot<TSprite> mImages[kImages];
    TimedSlot<TAnimatedSprite> mEffects[kEffects];
    std::shared_ptr<Popup> mPopup;

private:
    // The first empty slot, else the one nearest its end (the lowest on
    // ties), whose sprite leaves the overlay.
    template <class T, int N> TimedSlot<T>& ChooseSlot(TimedSlot<T> (&slots)[N]);
    template <class T, int N> void UpdateSlots(TimedSlot<T> (&slots)[N]);
    // One fade step by the state; true when a fade-out ended and hid the
    // sprite.
    bool Fade(TSprite& sprite, int& state);
    static void StopAnimation(TAnimatedSprite& sprite);
    void UpdateAnimation(TAnimatedSprite& sprite, bool hold);
    std::shared_ptr<TAnimatedSprite> MakeAnimation(const TString& name, int layer);
};
