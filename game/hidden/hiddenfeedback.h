// HiddenFeedback: the tutorial overlay of the hidden-object scenes. In every
// scene it teaches the patrol and the light switch as the patrol comes and
// goes, and makes the inventory sparkle while only puzzles are left; the
// first scenes of the game add their own lessons, chosen by the level's
// name. Its sentinels come back with a restored scene, so a lesson shown
// before a save is not shown again.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/framework/feedback.h"

class HiddenGame;
class HiddenView;
class Popup;

class HiddenFeedback : public Feedback
{
public:
    static const TClassId ClassId;

    // The level whose first-scene lessons open the game.
    static constexpr const char* kFirstScene = "hog_ginjointalley01";
    // The only patrol scene that points at its light switch.
    static constexpr const char* kStoreroom = "hog_ginjointstoreroom01";
    static constexpr const char* kSparkle = "ui/anim/sparkle/sparkle";
    static constexpr const char* kPopupFont = "fonts/gilsans.mvec";
    static constexpr int kPopupFontSize = 19;
    // The first scene wants long chains.
    static constexpr int kFirstSceneChain = 7;
    // Around a point of the chain lesson, what its popup leaves in sight:
    // the object and the arrow over it.
    static constexpr int kChainMarkHalfWidth = 24;
    static constexpr int kChainMarkAbove = 64;
    static constexpr int kChainMarkBelow = 24;

    static std::shared_ptr<HiddenFeedback> Create(int layer);
    explicit HiddenFeedback(int layer);
    ~HiddenFeedback() override;

    const char* GetClassName() const override { return "HiddenFeedback"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || Feedback::IsKindOf(id); }

    void Update() override;
    void CheckTriggers() override;

    // Not owned; null until the scene view sets it.
    void SetGame(HiddenGame* game) { mGame = game; }
    HiddenGame* GetGame() const { return mGame; }

    // A popup of the given size at the point with the label's text, and the
    // picture at its left when one is named.
    void ShowStandardPopup(const TString& label, int width, int height, const TVec2& at,
                           const TString& picture = TString(), const TString& a1 = TString(),
                           const TString& a2 = TString());

    // A standard popup, built but not shown.
    std::shared_ptr<Popup> MakeStandardPopup(const TString& label, int width, int height, const TVec2& at,
                                             const TString& picture = TString(), const TString& a1 = TString(),
                                             const TString& a2 = TString());
    // The chain lesson's popup, where it covers none of the points and
    // leaves the thought corner free.
    void ShowChainLesson(const std::vector<TVec2>& points);

    // Where the chain lesson points: the unfound namesakes, in the room on
    // screen, of the group with the most of them (at most one per pointer,
    // in the order of the scene's objects); none when no chain is left.
    std::vector<TVec2> ChainTargets() const;

private:
    HiddenView* View() const;
    void UpdateFirstScene();
    void Sparkle(int duration, const TVec2& at);

    HiddenGame* mGame = nullptr;
};
