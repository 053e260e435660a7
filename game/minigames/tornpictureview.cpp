/*
 * Scatters the pieces of a picture from the level table and lets the player carry them, one at a
 * time, back to their places. Build makes the sprite tree under mRoot; the mouse handlers, UseHint
 * and SolveAll all move pieces through Carry and Drop and so share one snap test and one
 * completion test. Drop sets mCompleted and opens the popup, Update times the popup's closing, and
 * CheckWon then moves mState from 0 to 1. In state 1 the mouse no longer reaches the pieces, and
 * Update only runs the countdown that IsFinished waits for.
 */
#include "game/minigames/tornpictureview.h"

#include <cmath>

#include "base/log.h"
#include "game/framework/contentvalues.h"
#include "game/framework/extendedtext.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudpopup.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigamefeedback.h"
#include "game/minigames/minigameplay.h"
#include "game/minigames/puzzlesupport.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"

using namespace PuzzleSupport;

namespace
{
const char* const kPickupSound = "audio/sound/jigsawpiece_pickup.ogg";
const char* const kPlaceSound = "audio/sound/jigsawpiece_place.ogg";
const char* const kResetSound = "audio/sound/jigsawpiece_reset.ogg";
const char* const kHintSound = "audio/sound/click_hint.ogg";
const char* const kWinSound = "audio/sound/congratulation2.ogg";
const char* const kBackground = "minigames/tornpicture/tpg_bg";
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

TVec2 PositionOf(const TSprite& sprite)
{
    const TVec3& row = sprite.GetSpec().mMatrix[2];
    return TVec2(row.x, row.y);
}

// At the point, turned by the angle in degrees (0: upright).
void Place(TSprite& sprite, const TVec2& point, float angle)
{
    // The identity clears any earlier turn, so angles do not add up over calls. It clears the
    // position as well, which is why the position is set last.
    TMat3& matrix = sprite.GetSpec().mMatrix;
    matrix.SetIdentity();
    if (angle != 0.0f)
        matrix.Rotate(angle * kDegreesToRadians);
    sprite.SetPosition(point.x, point.y);
}
} // namespace

// The address of Create serves as the type's id, which IsKindOf compares.
const TClassId TornPictureView::ClassId = reinterpret_cast<TClassId>(&TornPictureView::Create);

TWindow* TornPictureView::Create()
{
    return new TornPictureView;
}

TornPictureView::TornPictureView() : mRoot(TSprite::Create(0)) {}

TornPictureView::~TornPictureView() = default;

void TornPictureView::Build(const TLuaTable* level)
{
    // Without a modal parent the HUD and the feedback are built with a null clock.
    TModalWindow* layer = GetModalParent();
    TClock* clock = layer ? &layer->GetClock() : nullptr;
    mHud = MakeHud(kHudLayer, clock, level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);

    mBackground = TSprite::Create(-1, TTexture::Get(kBackground, 0));
    mBackground->SetPosition(400, 300);
    mRoot->AddChild(mBackground);

    BuildPieces(level);

    mFeedback = TornPictureFeedback::Create(MiniGameFeedbackLayer::kTornPicture);
    mFeedback->SetClock(clock);
    mFeedback->Start(level ? ContentInt(*level, "tutorialid") : 0, true);
    mRoot->AddChild(mFeedback);

    ReadTriggers(level);
    mState = 0;
    // A level without pieces could never be completed, and a skip would hand
    // it back to this view: it counts as complete from the start.
    if (mPieces.empty())
    {
        WriteLog("TornPictureView: the level has no pieces; the puzzle finishes at once");
        mCompleted = true;
    }
}

void TornPictureView::BuildPieces(const TLuaTable* level)
{
    const TString folder = level ? level->GetString("folder") : TString();
    std::unique_ptr<TLuaTable> objects = level ? level->GetTable("objects") : nullptr;
    // Without a folder or an object list no piece is made, and Build then marks the puzzle
    // complete.
    if (folder.Length() == 0 || !objects)
        return;
    const int count = MiniGameListCount(objects.get(), kContentListLimit, "objects");
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> entry = objects->GetTableAt(i);
        if (!entry || !(entry->GetString("type") == "scenery"))
            continue;
        // Entries count from 1 and layers from 0: the scenery of entry 3 lies on layer 2.
        std::shared_ptr<TSprite> scenery =
            TSprite::Create(i - 1, TTexture::Get(folder + entry->GetString("image"), 0));
        scenery->SetPosition(ContentCoord(*entry, "imageX"), ContentCoord(*entry, "imageY"));
        mRoot->AddChild(scenery);
    }
    // Only "item" entries make pieces: an entry of another type would leave
    // a piece that can never be put in.
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> entry = objects->GetTableAt(i);
        if (!entry || !(entry->GetString("type") == "item"))
            continue;
        Piece piece;
        piece.whole = TVec2(ContentCoord(*entry, "wholeX"), ContentCoord(*entry, "wholeY"));
        // Each piece starts on a layer of its own, counted up from 1, so that one of two
        // overlapping pieces is clearly on top. NextLooseLayer goes on from the same counter.
        piece.sprite = TSprite::Create(mLayerCounter++, TTexture::Get(folder + entry->GetString("whole"), 0));
        // Turned by a whole angle, 200 to 300 px left or right of the centre
        // and up to 200 px above or below it.
        piece.angle = static_cast<float>(RandomBelow(361) - 180);
        const int side = RandomBelow(2) == 0 ? 1 : -1;
        // A draw of 50 with side -1 gives dx = -250, so the piece starts at x = 150.
        const int dx = (RandomBelow(101) + 200) * side;
        const int side2 = RandomBelow(2) == 0 ? 1 : -1;
        const int dy = RandomBelow(201) * side2;
        Place(*piece.sprite, TVec2(static_cast<float>(400 + dx), static_cast<float>(300 + dy)), piece.angle);
        mRoot->AddChild(piece.sprite);
        mPieces.push_back(piece);
    }
}

void TornPictureView::ReadTriggers(const TLuaTable* level)
{
    mTriggers = ReadPopupTriggers(level);
}

void TornPictureView::ShowTrigger(int index)
{
    // With no trigger at the index mPopupShown stays false, and a completed picture is won without
    // a popup.
    if (index < 0 || index >= static_cast<int>(mTriggers.size()))
        return;
    const Trigger& trigger = mTriggers[index];
    mPopup = MakeTriggerPopup(trigger, kPopupLayer);
    mRoot->AddChild(mPopup);
    if (trigger.speech.Length() > 0 && mFeedback)
        mFeedback->ShowMessage(trigger.speech, true, true);
    mPopupShown = true;
}

void TornPictureView::Draw()
{
    DrawSpriteTree(*mRoot);
}

int TornPictureView::NextLooseLayer()
{
    // Returns the present counter and then moves it on, so the piece put down last lies on top.
    // The wrap keeps loose pieces below kPopupLayer and the counter from overflowing.
    const int layer = mLayerCounter;
    mLayerCounter = mLayerCounter >= kLastLooseLayer ? 1 : mLayerCounter + 1;
    return layer;
}

// Takes a piece in hand, upright at the point. A piece already in hand, as when a hint picks
// another one, is let go where it is and only gets a loose layer; without that it would stay on
// kCarriedLayer.
void TornPictureView::Carry(int index, const TVec2& point)
{
    if (mCarried >= 0 && mCarried != index)
        mPieces[mCarried].sprite->SetLayer(NextLooseLayer());
    mCarried = index;
    Piece& piece = mPieces[index];
    piece.sprite->SetLayer(kCarriedLayer);
    Place(*piece.sprite, point, 0.0f);
    piece.placed = false;
}

// Tests where the sprite itself stands, not the point, against the piece's place; the point only
// says where a piece that misses is laid. For a click the two agree, while OnMouseLeave and the
// hint choose the point themselves.
bool TornPictureView::Drop(const TVec2& point)
{
    if (mCarried < 0)
        return false;
    Piece& piece = mPieces[mCarried];
    piece.sprite->SetLayer(NextLooseLayer());
    mCarried = -1;
    const TVec2 at = PositionOf(*piece.sprite);
    const float dx = at.x - piece.whole.x;
    const float dy = at.y - piece.whole.y;
    // An offset of 18 and 24 px gives 324 + 576 = 900 and misses; 17 and 24 px gives 865 and
    // snaps. A piece that misses gets back the angle that Carry had taken off.
    if (dx * dx + dy * dy >= kSnapDistanceSquared)
    {
        Place(*piece.sprite, point, piece.angle);
        PlayWidgetSound(kResetSound);
        return false;
    }
    Place(*piece.sprite, piece.whole, 0.0f);
    piece.placed = true;
    // Loose layers start at 1, so a piece in place does not cover one that is still loose.
    piece.sprite->SetLayer(0);
    bool complete = true;
    for (const Piece& other : mPieces)
        complete = complete && other.placed;
    if (complete)
    {
        // With the popup up, CheckWon holds the win back although mCompleted is set. The skip goes
        // at once, since there is nothing left to skip.
        ShowTrigger(0);
        mCompleted = true;
        HideSkip(this);
    }
    PlayWidgetSound(kPlaceSound);
    return true;
}

bool TornPictureView::OnMouseDown(const TWindowPoint& p)
{
    // After the win the state test keeps the press from HandleMouseDown, and it counts as not
    // useful.
    const bool taken = mState == 0 && HandleMouseDown(Point(p));
    CountKey(taken ? "RegularClicksUseful" : "RegularClicksNotUseful");
    return taken;
}

// Offers the press in a fixed order: popup, skip, feedback, HUD, pieces. The popup comes before
// the skip test because a skip opens it too, and it still needs a press to close. The result also
// sorts the click for the statistics, so laying a piece down loose returns false.
bool TornPictureView::HandleMouseDown(const TVec2& point)
{
    SetKey("minigame_idletime", 0);
    if (mPopupShown)
    {
        if (mClosingArmed)
        {
            if (mPopup)
                mPopup->OnMouseDown(point);
            return false;
        }
        // A popup up for 1200 ms closes 800 ms later; one up for 2600 ms closes after 500 ms.
        mCloseDelay = mPopupShownTime < kPopupMinimumTime ? kPopupMinimumTime - mPopupShownTime : kPopupLateDelay;
        mClosingArmed = true;
        return true;
    }
    if (IsSkipping())
        return true;
    if (mFeedback && (mFeedback->OnMouseDown(point) || mFeedback->IsPopupShown()))
        return true;
    if (mHud)
    {
        mHud->OnMouseDown(point);
        // A press on the HUD must not also pick up or put down a piece at the same point.
        if (mHud->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mHud), 1, -1))
            return true;
    }
    if (mCarried >= 0)
        return Drop(point);
    int picked = -1;
    // Of the loose pieces under the point, the one on the highest layer is taken. Pieces in place
    // are passed over, so the player cannot take them out again.
    for (int i = 0; i < static_cast<int>(mPieces.size()); ++i)
    {
        const Piece& piece = mPieces[i];
        if (piece.placed || !piece.sprite->HitTest(static_cast<int>(point.x), static_cast<int>(point.y),
                                                   ParentSpec(*piece.sprite), 1, -1))
            continue;
        if (picked < 0 || piece.sprite->GetLayer() > mPieces[picked].sprite->GetLayer())
            picked = i;
    }
    if (picked < 0)
        return false;
    Carry(picked, point);
    PlayWidgetSound(kPickupSound);
    return true;
}

bool TornPictureView::OnMouseMove(const TWindowPoint& p)
{
    if (mState != 0)
        return false;
    const TVec2 point = Point(p);
    if (mPopupShown)
    {
        if (mPopup)
            mPopup->OnMouseMove(point);
        return true;
    }
    if (IsSkipping() || (mFeedback && mFeedback->IsPopupShown()))
        return true;
    // The HUD follows the pointer only while the hand is empty; otherwise the move belongs to the
    // piece.
    if (mCarried < 0)
    {
        if (mHud)
            mHud->OnMouseMove(point);
        return false;
    }
    mPieces[mCarried].sprite->SetPosition(point.x, point.y);
    return true;
}

void TornPictureView::OnViewUncovered(const TVec2& point)
{
    if (mState == 0)
        BringBackCarried(mCarried >= 0 ? mPieces[mCarried].sprite.get() : nullptr, point, false);
}

bool TornPictureView::OnMouseLeave()
{
    if (mState != 0)
        return false;
    if (IsSkipping())
        return true;
    if (mCarried < 0)
        return false;
    // When the pointer leaves, the carried piece is laid at the centre of the table, where it
    // stays in reach. If it already hangs close enough to its place, it snaps in instead.
    Drop(TVec2(400, 300));
    return true;
}

bool TornPictureView::OnMouseUp(const TWindowPoint& p)
{
    if (mState != 0)
        return false;
    const TVec2 point = Point(p);
    if (mPopupShown)
    {
        // The popup's buttons have no action of their own.
        if (mPopup)
            mPopup->OnMouseUp(point);
        return true;
    }
    if (IsSkipping() || (mFeedback && mFeedback->IsPopupShown()))
        return true;
    // The release is where a HUD button takes effect: its code is run here, and the hint button
    // comes back to UseHint.
    if (mHud)
        RunHudCode(this, *mHud, mFeedback.get(), mHud->OnMouseUp(point), [this] { UseHint(); });
    return false;
}

// Puts in the first piece in list order that is still out, by the same Carry and Drop as the
// player's clicks, so a hint can also complete the picture.
void TornPictureView::UseHint()
{
    ++mHintsUsed;
    SetKey("HintsUsed", mHintsUsed);
    PlayWidgetSound(kHintSound);
    for (int i = 0; i < static_cast<int>(mPieces.size()); ++i)
    {
        if (mPieces[i].placed)
            continue;
        // Fractions are cut: 312.7 becomes 312. This shifts the piece by less than 1 px on each
        // axis, well within the snap distance, and Drop then sets the exact place.
        const TVec2 whole(std::trunc(mPieces[i].whole.x), std::trunc(mPieces[i].whole.y));
        Carry(i, whole);
        PlayWidgetSound(kPickupSound);
        Drop(whole);
        return;
    }
}

void TornPictureView::SolveAll()
{
    for (int i = 0; i < static_cast<int>(mPieces.size()); ++i)
    {
        if (mPieces[i].placed)
            continue;
        // The piece is carried exactly onto its place, so Drop finds distance 0 and snaps it. The
        // last one opens the popup just as in play.
        Carry(i, mPieces[i].whole);
        PlayWidgetSound(kPickupSound);
        Drop(mPieces[i].whole);
    }
}

bool TornPictureView::CheckWon()
{
    if (mPopupShown || !mCompleted)
        return false;
    // For a level without pieces this loop passes, and the flag set in Build is enough to win.
    for (const Piece& piece : mPieces)
        if (!piece.placed)
            return false;
    SetKey("minigame_won", 1);
    mState = 1;
    AnnounceWin();
    return true;
}

void TornPictureView::AnnounceWin()
{
    mBanner = MakeWinBanner(kBannerLayer);
    mRoot->AddChild(mBanner);
    // The short delay is the default; an unskipped win replaces it below.
    mFinishCountdown = kSkippedFinishDelay;
    // A skipped puzzle ends quietly and sooner.
    if (GetKey("minigame_skip").ToInt() == 0)
    {
        mBanner->BakeToTexture(true);
        PlayWidgetSound(kWinSound);
        mFinishCountdown = kFinishDelay;
    }
    HideSkip(this);
}

bool TornPictureView::Update()
{
    if (mState == 1)
    {
        const int ms = static_cast<int>(RealFrameTime());
        // Stopping at 0 keeps the countdown from going negative, and the banner stops zooming with
        // it.
        if (mFinishCountdown > 0)
        {
            mFinishCountdown = mFinishCountdown > ms ? mFinishCountdown - ms : 0;
            if (mBanner)
                ZoomBanner(*mBanner, ms);
        }
        return true;
    }
    const int ms = static_cast<int>(GameFrameTime());
    if (mPopupShown)
    {
        mPopupShownTime += ms;
        if (mClosingArmed)
        {
            mCloseDelay -= ms;
            if (mCloseDelay <= 0)
            {
                // Flag and time are reset for the next popup. The win follows on the next update,
                // once CheckWon sees mPopupShown cleared.
                mClosingArmed = false;
                mPopupShownTime = 0;
                if (mPopup)
                {
                    mPopup->Clear();
                    mRoot->RemoveChild(mPopup);
                    mPopup.reset();
                }
                mPopupShown = false;
                // The trigger's speech was shown through the feedback, which is sent a press at a
                // point off the table.
                if (mFeedback)
                    mFeedback->OnMouseDown(TVec2(-1, -1));
                return true;
            }
        }
    }
    if (CheckWon())
        return true;
    // This branch returns on each update of a skip, so the popup's timing and CheckWon have to
    // stand above it or a skipped puzzle would not end.
    if (IsSkipping())
    {
        SolveAll();
        return true;
    }
    AddIdleTime();
    if (mFeedback)
    {
        mFeedback->Update();
        if (!mFeedback->IsPopupShown() && mHud)
            mHud->Update();
    }
    return true;
}

bool TornPictureView::IsFinished() const
{
    // The countdown is 0 during play as well, so the state has to be tested with it.
    return mState == 1 && mFinishCountdown <= 0;
}
