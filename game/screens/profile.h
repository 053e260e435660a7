// The character dossiers, opened from the case file: a grid of tabs, one per
// character the heroine knows by the chapters finished, and the chosen
// character's dossier (portrait, name, age, job and the facts learnt so far)
// in ten lines a page, paged by the buttons "buttonleft" and "buttonright".
// "scripts/profile.lua" builds the controller Profile with its child "view",
// a ProfileView; the case file names the character to show first in the
// game state "recapprofile_id".
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class HudButton;
class TSprite;
class TTextSprite;
class TTexture;

class ProfileView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kMaxDossiers = 11;
    static constexpr int kMaxLines = 20;
    static constexpr int kLinesPerPage = 10;

    struct Dossier
    {
        std::shared_ptr<HudButton> tab;
        std::shared_ptr<TTexture> portrait;
        TString id;
        TString lines[kMaxLines];
        int lineCount = 0;
        int page = 0;
        int pageCount = 0;
    };

    ProfileView();
    ~ProfileView() override;

    const char* GetClassName() const override { return "ProfileView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;

    // Reads the player's progress and builds the tabs and the first dossier.
    void Load();
    void ShowDossier(int index);
    void OnLeftClick();
    void OnRightClick();

    int GetChaptersDone() const { return mChaptersDone; }
    int GetDossierCount() const { return mCount; }
    const Dossier& GetDossier(int index) const { return mDossiers[index]; }
    int GetSelected() const { return mSelected; }
    const std::shared_ptr<TSprite>& GetPortrait() const { return mPortrait; }
    const std::shared_ptr<TTextSprite>& GetLine(int index) const { return mLines[index]; }
    TSprite* GetRoot() const { return mRoot.get(); }

private:
    void Build();
    void AddDossier(int index, int spec);
    int FindRequestedDossier() const;
    void ShowButton(const char* name, bool shown);

    ScreenGlobals mGlobals;
    std::shared_ptr<TSprite> mRoot;
    Dossier mDossiers[kMaxDossiers];
    int mCount = 0;
    int mSelected = 0;
    int mChaptersDone = 0;
    std::shared_ptr<TSprite> mPortrait;
    std::shared_ptr<TTextSprite> mLines[kLinesPerPage];
};

class Profile : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    Profile();

    const char* GetClassName() const override { return "Profile"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    // Bound to "ProfileOnBtnQuitClick"; the screen's script closes the layer.
    void OnQuitClick() {}

    ProfileView* GetView() const { return mView; }

private:
    ProfileView* mView = nullptr;
    ScreenGlobals mGlobals;
};
