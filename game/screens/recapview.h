// The case file's page: for one chapter at a time the places visited and the
// mini-games played (past scenes) as framed thumbnails, the evidence found
// and the characters met, with section titles, the chapter's title and the
// chapter's or the whole game's statistics. It carries its own HUD (pause
// button, two statistics tabs, portrait), a tutorial overlay that shows the
// hover texts, and a picture popup that opens on a click of a past scene or
// an evidence item; a click on a character opens that character's dossier.
// Everything it shows is one sprite tree under its root.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/framework/feedback.h"
#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class GameHud;
class HudButton;
class HudPopup;
class TAnimatedSprite;
class TClock;
class TSprite;
class TTextSprite;

// The overlay of the case file: its play time runs by the game frame time
// once more on top of the base's count.
class RecapFeedback : public Feedback
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<RecapFeedback> Create(int layer);

    explicit RecapFeedback(int layer) : Feedback(layer) {}
    ~RecapFeedback() override = default;

    const char* GetClassName() const override { return "RecapFeedback"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || Feedback::IsKindOf(id); }
    // Adds the game frame time to the play time.
    void CheckTriggers() override { AdvancePlayTime(); }
    void AdvancePlayTime();
};

// The icon of a hidden-object room: every scene of a room shows the icon of
// the room's first scene ("hog_terrysoffice03b" gives "hog_terrysoffice01").
TString RoomIconName(const TString& name);

class RecapView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kMaxPastScenes = 15;
    static constexpr int kMaxEvidence = 8;
    static constexpr int kMaxProfiles = 15;
    static constexpr int kMaxTextLines = 4;
    static constexpr int kEvidenceShown = 6;
    static constexpr int kProfilesShown = 2;
    static constexpr int kLastChapter = 11;
    // A popup closes no sooner than this after it opened, and no sooner than
    // the second time after the release that arms it.
    static constexpr int kPopupShortestMs = 2000;
    static constexpr int kPopupAfterReleaseMs = 500;

    struct PastSceneEntry
    {
        TString level;
        TString description;
        std::shared_ptr<TSprite> icon;
        std::shared_ptr<HudButton> button;
        TString picture;
        TString caption;
        bool completed = false;
        std::shared_ptr<TTextSprite> lines[kMaxTextLines];
        int lineCount = 0;
    };
    struct EvidenceEntry
    {
        TString description;
        TString picture;
        TString caption;
        std::shared_ptr<HudButton> button;
    };
    struct ProfileEntry
    {
        TString description;
        TString icon;
        TString character;
        std::shared_ptr<HudButton> button;
    };

    RecapView();
    ~RecapView() override;

    const char* GetClassName() const override { return "RecapView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;

    // The HUD, the statistics, the page of the player's current chapter and
    // the portrait; called once by the controller.
    void Build();
    void StartTutorial(int unused);
    // One tick of the controller: the popup's timers, the overlay and the
    // HUD.
    void Step();
    // The hint fill level and battery count of the scene the case file was
    // opened over, for show only.
    void SetHudState(float hintCharge, int batteries);
    // Fills and lays out the page of a chapter; outside 0 to 11 the page is
    // empty.
    void ShowChapter(int chapter);

    // The chapter content's builders.
    int AddPastScene(const TString& level, const TString& descriptionLabel, const TString& picture,
                     const TString& captionLabel);
    void AddEvidence(const TString& key, const TString& captionLabel, const TString& descriptionLabel);
    void AddProfile(const TString& metKey, const TString& icon, const TString& character);
    void AddMetProfiles();
    void AddNewspaperText(int entry, int left, int top, int right, int bottom, int alignment, const TString& font,
                          int size, const TVec4& color, int layer, const TString& label);
    void FillChapter(int chapter);

    void NextChapter();
    void PreviousChapter();
    void NextEvidence();
    void PreviousEvidence();
    void NextProfiles();
    void PreviousProfiles();

    // The picture (with the text lines printed over it) and its caption's
    // label; nothing for an empty or unloadable picture.
    void ShowPopup(const TString& picture, const std::shared_ptr<TTextSprite>* lines, int lineCount,
                   const TString& captionLabel);
    void ClosePopup();
    void OpenDossier(int index);

    int GetShownChapter() const { return mChapter; }
    int GetPastSceneCount() const { return mPastSceneCount; }
    const PastSceneEntry& GetPastScene(int index) const { return mPastScenes[index]; }
    int GetEvidenceCount() const { return mEvidenceCount; }
    int GetEvidenceStart() const { return mEvidenceStart; }
    const EvidenceEntry& GetEvidence(int index) const { return mEvidence[index]; }
    int GetProfileCount() const { return mProfileCount; }
    int GetProfileStart() const { return mProfileStart; }
    const ProfileEntry& GetProfile(int index) const { return mProfiles[index]; }
    int GetHoveredPastScene() const { return mHoveredPastScene; }
    int GetHoveredEvidence() const { return mHoveredEvidence; }
    int GetHoveredProfile() const { return mHoveredProfile; }
    bool IsPopupShown() const { return mPopupShown; }
    bool IsPopupArmed() const { return mPopupArmed; }
    const std::shared_ptr<HudPopup>& GetPopup() const { return mPopup; }
    const std::shared_ptr<TTextSprite>& GetChapterTitle() const { return mChapterTitle; }
    const std::shared_ptr<TSprite>& GetStatsLayer() const { return mStats; }
    const std::shared_ptr<RecapFeedback>& GetOverlay() const { return mOverlay; }
    const std::shared_ptr<GameHud>& GetHud() const { return mHud; }
    const std::shared_ptr<TSprite>& GetPortrait() const { return mPortrait; }
    const std::shared_ptr<TAnimatedSprite>& GetEyes() const { return mEyes; }
    TSprite* GetRoot() const { return mRoot.get(); }

private:
    void AddSectionHeader(const TString& label, int left, int top, int right, int bottom, int alignment,
                          int size);
    void ClearLists();
    void ShowChapterLabel();
    void ShowChapterArrows();
    void LayoutPastScenes();
    void LayoutEvidence();
    void LayoutProfiles();
    void CreateStatsLayer();
    void ShowChapterStats();
    void ShowGameStats();
    void AddStat(int width, int height, int x, int y, const TString& title, const TString& value);
    bool PressStatsTab(const TVec2& point);
    bool HoverStatsTab(const TVec2& point);
    bool ReleaseStatsTab(const TVec2& point);
    bool HoverEntry(const TVec2& point);
    void HoverPastScene(int index, int x, int y);
    void HoverEvidence(int index, int x, int y);
    void HoverProfile(int index, int x, int y);
    void ShowHover(int* hovered, int index, const TString& text, int x, int y);
    bool OnEntryClick(const TVec2& point);
    // Shows or hides a paging button of the screen, when it exists.
    void ShowArrow(const char* name, bool shown);
    TClock* Clock();

    ScreenGlobals mGlobals;
    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    int mChapter = -1;
    PastSceneEntry mPastScenes[kMaxPastScenes];
    int mPastSceneCount = 0;
    EvidenceEntry mEvidence[kMaxEvidence];
    int mEvidenceCount = 0;
    int mEvidenceStart = 0;
    ProfileEntry mProfiles[kMaxProfiles];
    int mProfileCount = 0;
    int mProfileStart = 0;
    int mHoveredPastScene = -1;
    int mHoveredEvidence = -1;
    int mHoveredProfile = -1;
    std::shared_ptr<TTextSprite> mChapterTitle;
    std::shared_ptr<TSprite> mStats;
    std::shared_ptr<RecapFeedback> mOverlay;
    std::shared_ptr<HudPopup> mPopup;
    bool mPopupShown = false;
    bool mPopupArmed = false;
    int mPopupTime = 0;
    int mPopupCountdown = 0;
    std::shared_ptr<TSprite> mPortrait;
    std::shared_ptr<TAnimatedSprite> mEyes;
};
