// HiddenList: the panel at the bottom of a hidden-object scene that names the
// objects still to be found. One entry per distinct name (with " x n" while
// several objects share it) sits in a grid of at most three visible rows;
// entries that do not fit wait, and each one crossed out with the pencil
// gives its place to the next waiting entry. Clicking an entry shows the
// silhouette of one of its objects at the left of the panel and makes that
// object the scene's hint target; entries whose objects a puzzle still hides
// are red and only answer with the error sound.
//
// The entries are sprites in the scene view's tree; the window itself only
// takes the mouse. It must sit 502 pixels below the top of the screen: the
// hit rectangles are the entries' cells moved up by that much.
#pragma once

#include <memory>
#include <vector>

#include "base/tclock.h"
#include "base/tstring.h"
#include "base/tvec.h"
#include "game/framework/extendedtext.h"
#include "game/hidden/hiddenseams.h"
#include "render/tsprite.h"
#include "ui/twindow.h"

class GameHud;
class HiddenObject;
class TAnimatedSprite;
class TLuaTable;
class TTexture;

// What the list asks of the scene controller.
class HiddenListGame
{
public:
    virtual ~HiddenListGame() = default;
    // The scene view is in its search mode.
    virtual bool IsSearching() const = 0;
    // -1 for none.
    virtual void SetHintedObject(int index) = 0;
    // Either may be null.
    virtual GameHud* GetHud() const = 0;
    virtual TSprite* GetViewSprite() const = 0;
};

class HiddenListItem : public ExtendedText
{
public:
    static const TClassId ClassId;
    static constexpr int kMaxObjects = 20;

    enum
    {
        kStateDone = 0,
        kStateActive = 1,
        kStateWaiting = 2,
        kStateCrossed = 3,
        kStateCrossedWaiting = 4
    };
    // Chosen for the entries: the panel's sans font, centred in the cell.
    static constexpr const char* kFont = "fonts/gilsans.mvec";
    static constexpr int kFontSize = 16;
    static constexpr int kAlignment = 5;

    static std::shared_ptr<HiddenListItem> Create();
    HiddenListItem();

    const char* GetClassName() const override { return "HiddenListItem"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || ExtendedText::IsKindOf(id); }

    void SetState(int state);
    int GetState() const { return mState; }
    // An entry holds at most kMaxObjects objects; it ignores further ones
    // (the list gives them an entry of their own).
    void AddObject(const std::shared_ptr<HiddenObject>& object);
    // Takes the other entry's objects, colour and text.
    void CopyFrom(const HiddenListItem& other);
    // The object under the cursor; with advance the cursor then moves on to
    // the next one, wrapping. Null without objects.
    std::shared_ptr<HiddenObject> NextObject(bool advance);
    bool NothingToFind() const;
    bool IsRed() const;
    TString GetName() const;
    // The cell's top-left corner; the text is centred in the cell.
    void SetPosition(int x, int y);
    void SetCell(int width, int height);
    int GetX() const { return mX; }
    int GetY() const { return mY; }
    int GetCellWidth() const { return mCellWidth; }
    int GetCellHeight() const { return mCellHeight; }
    void Update();
    void RefreshText();

    int GetObjectCount() const { return static_cast<int>(mObjects.size()); }
    const std::shared_ptr<HiddenObject>& GetListedObject(int index) const { return mObjects[index]; }
    const std::shared_ptr<TAnimatedSprite>& GetCrossOut() const { return mCrossOut; }
    int GetStopFrame() const { return mStopFrame; }
    float GetAlpha() const { return GetSpec().mAlpha; }
    const TVec4& GetTextColor() const { return mColor; }
    // The point (in the list window's coordinates) lies strictly inside
    // the cell.
    bool Contains(int x, int y) const;

private:
    void Tick(uint32_t ms);
    void ApplyColor(const TVec4& color);

    std::vector<std::shared_ptr<HiddenObject>> mObjects;
    int mCursor = 0;
    std::shared_ptr<TAnimatedSprite> mCrossOut;
    bool mCrossing = false;
    int mStopFrame = 15;
    int mState = kStateActive;
    TVec4 mColor{0, 0, 0, 1};
    int mX = 0;
    int mY = 0;
    int mCellWidth = 0;
    int mCellHeight = 0;
};

class HiddenHintItem : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<HiddenHintItem> Create(int layer);
    explicit HiddenHintItem(int layer);

    const char* GetClassName() const override { return "HiddenHintItem"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    bool SetPicture(const std::shared_ptr<TTexture>& texture);
    void SetShown(bool shown);
    void Update();
    const std::shared_ptr<TSprite>& GetPicture() const { return mPicture; }

private:
    enum
    {
        kFadeIn = 0,
        kFadeOut = 1
    };
    std::shared_ptr<TSprite> mPicture;
    int mDirection = kFadeIn;
    TClock mClock;
    uint32_t mFadeStart = 0;
};

class HiddenList : public TWindow, public HiddenViewList
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Where the list window sits: the entries' cells, moved up by this,
    // are their rectangles in the window.
    static constexpr int kWindowTop = 502;

    HiddenList();
    ~HiddenList() override;

    const char* GetClassName() const override { return "HiddenList"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    // The entries and the hint picture are sprites of the scene view.
    void Draw() override {}
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;

    void SetGame(HiddenListGame* game) { mGame = game; }
    void ReadGrid(const TLuaTable& level);
    void Setup(const std::vector<std::shared_ptr<HiddenObject>>& objects, int count, const TLuaTable& level);
    // Once a frame, from the controller (the list starts no task of its own).
    bool Update() override;
    void SelectFirstAvailable() override;

    // The scene view's questions.
    bool IsActiveItemName(const TString& name) override;
    bool AllItemsDone() override;
    void Select(int index) override;
    void SetItemsVisible(bool visible) override;
    void MouseMovedTo(int screenX, int screenY) override;

    int GetRows() const { return mRows; }
    int GetColumns() const { return mColumns; }
    int GetItemCount() const { return static_cast<int>(mItems.size()); }
    const std::shared_ptr<HiddenListItem>& GetItem(int index) const { return mItems[index]; }
    const std::shared_ptr<HiddenHintItem>& GetHint() const { return mHint; }
    const std::shared_ptr<TSprite>& GetListSprite() const { return mListSprite; }
    int GetSelectedItem() const { return mSelectedItem; }
    int GetSelectedObject() const { return mSelectedObject; }

private:
    void BuildItems(const std::vector<std::shared_ptr<HiddenObject>>& objects, int count);
    void ApplyOrder(const TLuaTable& level);
    void Layout();
    // Shows the entry's next object as the hint target.
    std::shared_ptr<HiddenObject> ShowHint(int index);
    TClock* AnimationClock() const;

    HiddenListGame* mGame = nullptr;
    int mRows = 3;
    int mColumns = 4;
    std::vector<std::shared_ptr<HiddenListItem>> mItems;
    std::shared_ptr<HiddenHintItem> mHint;
    std::shared_ptr<TSprite> mListSprite;
    int mReportedDone = 0;
    int mSelectedItem = -1;
    int mSelectedObject = -1;
};
