// The chapter title card: it records the chapter as the player's current one,
// types the chapter's title and subtitle letter by letter with typewriter
// sounds, waits and moves the level flow on. "scripts/chapter.lua" creates
// the controller Chapter with the flow in its creation table and its child
// "view", a ChapterView. The card takes no mouse input.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "ui/twindow.h"

class TLuaTable;
class TSprite;
class TTextSprite;

class ChapterView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Time between two letters.
    static constexpr uint32_t kLetterMs = 125;

    ChapterView();
    ~ChapterView() override;

    const char* GetClassName() const override { return "ChapterView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint&) override { return false; }
    bool OnMouseMove(const TWindowPoint&) override { return false; }
    bool OnMouseUp(const TWindowPoint&) override { return false; }

    // The two texts and the wait from the level table (null: empty texts).
    void Build(const TLuaTable* level);
    // One frame: a letter of the title, else of the subtitle, else the wait.
    void Advance();
    // The wait after typing is over.
    bool IsDone() const { return mElapsed > mDelay; }

    const std::shared_ptr<TTextSprite>& GetTitle() const { return mTitle; }
    const std::shared_ptr<TTextSprite>& GetSubtitle() const { return mSubtitle; }

private:
    // One step of a text; false when it is complete.
    bool Type(TTextSprite& sprite, const TString& full);
    static void PlayTypewriterSound();

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<TTextSprite> mTitle;
    std::shared_ptr<TTextSprite> mSubtitle;
    TString mFullTitle;
    TString mFullSubtitle;
    uint32_t mCountdown = kLetterMs;
    int mElapsed = 0;
    int mDelay = 0;
};

class Chapter : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    Chapter();

    const char* GetClassName() const override { return "Chapter"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    ChapterView* GetView() const { return mView; }
    bool IsDone() const { return mDone; }

private:
    ChapterView* mView = nullptr;
    bool mDone = false;
};
