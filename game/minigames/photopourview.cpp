/*
 * Runs a puzzle in which bottles with signed pH changes are poured into a tank until it stands at
 * kSolvedPh. Build fills one sprite tree from the level table, and Advance then runs either the
 * game or, once it is won, only the ending. A click is offered to one piece after another in
 * HandleMouseDown, and the first that takes it ends the search. Winning has two steps: the pour
 * that sets the right target decides the outcome at once, and CheckWon records it when the display
 * has arrived. A label belongs either to the root or to one bottle, and StickLabel and Unstick
 * keep the tree and the bottle's pointer in agreement.
 */
#include "game/minigames/photopourview.h"

#include <cmath>

#include "game/framework/contentvalues.h"
#include "game/framework/gamehud.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigamefeedback.h"
#include "game/minigames/minigameplay.h"
#include "game/minigames/photopoursprites.h"
#include "game/minigames/puzzlesupport.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"

using namespace PuzzleSupport;

namespace
{
const char* const kMouseOverSound = "audio/sound/mouseover.ogg";
const char* const kPickupBottleSound = "audio/sound/pickupbottle.ogg";
const char* const kPutDownBottleSound = "audio/sound/putdownbottle.ogg";
const char* const kPickupLabelSound = "audio/sound/pickuplabel.ogg";
const char* const kStickLabelSound = "audio/sound/sticklabel.ogg";
const char* const kPourSounds[2] = {"audio/sound/pourchemical2.ogg", "audio/sound/pourchemical1.ogg"};
const char* const kHintSound = "audio/sound/click_hint.ogg";

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

TVec2 PositionOf(const TSprite& sprite)
{
    return TVec2(sprite.GetSpec().mMatrix[2].x, sprite.GetSpec().mMatrix[2].y);
}

// Inside the sprite's bounds (no pixel test) under its parent's state.
bool Within(TSprite& sprite, const TVec2& point)
{
    return sprite.HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(sprite), -1, -1);
}
} // namespace

const TClassId PhotoPourView::ClassId = reinterpret_cast<TClassId>(&PhotoPourView::Create);

TWindow* PhotoPourView::Create()
{
    return new PhotoPourView;
}

PhotoPourView::PhotoPourView() : mRoot(TSprite::Create(0)) {}

PhotoPourView::~PhotoPourView() = default;

TVec2 PhotoPourView::CellPosition(int cell)
{
    // Three cells to a row, filled from the left: cell 4 is column 1 of row 1, at (465 + 103, 210
    // + 170) = (568, 380).
    return TVec2(static_cast<float>(465 + 103 * (cell % 3)), static_cast<float>(210 + 170 * (cell / 3)));
}

TVec2 PhotoPourView::LabelHome(int index)
{
    // One column, 40 apart, in the order of the bottle list: index 3 rests at y 193. The order
    // does not reveal the bottles' places, since those are shuffled.
    return TVec2(761.0f, static_cast<float>(73 + 40 * index));
}

void PhotoPourView::Build(const TLuaTable* level)
{
    AddBackground(*mRoot, level);
    TClock* clock = LayerClock(this);
    mHud = MakeHud(kHudLayer, clock, level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);
    mFeedback = PhotoPourFeedback::Create(MiniGameFeedbackLayer::kPhotoPour);
    StartOverlay(*mRoot, mFeedback, clock, level);

    BuildCanister(level);
    BuildBottles(level);
    mState = 0;
}

void PhotoPourView::BuildCanister(const TLuaTable* level)
{
    mCanister = PhotoPourCanister::Create(0);
    mCanister->SetPosition(kCanisterX, kCanisterY);
    mRoot->AddChild(mCanister);
    // The tank's scale, its colours and its indicator run from 0 to 14.
    mCanister->SetPh(level ? ContentIntIn(*level, "initialvalue", 0, PhotoPourCanister::kMaxPh) : 0);
}

void PhotoPourView::BuildBottles(const TLuaTable* level)
{
    std::unique_ptr<TLuaTable> amounts = level ? level->GetTable("bottles") : nullptr;
    const int n = MiniGameListCount(amounts.get(), kMaxBottles, "bottles");
    // A shuffled arrangement: each bottle takes a random cell, or the next
    // free one after it.
    std::vector<int> cells(static_cast<size_t>(n), -1);
    // Fills cells with a permutation of 0..n-1. For n = 3 and draws 1, 1, 0, the second draw finds
    // 1 taken and moves to 2, leaving {2, 0, 1}: bottle 0 stands in cell 2. The inner loop ends
    // because fewer than n entries are filled when it starts.
    for (int i = 0; i < n; ++i)
    {
        int j = RandomBelow(n);
        while (cells[static_cast<size_t>(j)] >= 0)
            j = (j + 1) % n;
        cells[static_cast<size_t>(j)] = i;
    }
    for (int k = 0; k < n; ++k)
    {
        // Lua lists count from 1, the bottles here from 0.
        const int amount = ContentIntAt(*amounts, k + 1);
        std::shared_ptr<PhotoPourBottle> bottle =
            PhotoPourBottle::Create(0, CellPosition(cells[static_cast<size_t>(k)]));
        bottle->SetAmount(amount);
        mRoot->AddChild(bottle);
        mBottles.push_back(bottle);

        std::shared_ptr<PhotoPourLabel> label = PhotoPourLabel::Create(0, k, LabelHome(k));
        label->SetState(PhotoPourLabel::kAtHome);
        label->SetAmount(amount);
        // Blue for a positive amount; zero shares the red of the negative ones.
        label->SetTextColor(amount > 0 ? TVec4(0, 0, 1, 1) : TVec4(1, 0, 0, 1));
        mRoot->AddChild(label);
        mLabels.push_back(label);
    }

    std::unique_ptr<TLuaTable> labeled = level ? level->GetTable("labeled") : nullptr;
    const int count = MiniGameListCount(labeled.get(), kContentListLimit, "labeled");
    for (int e = 1; e <= count; ++e)
    {
        // The entries are bottle indices counted from 0, though the list itself is read from 1. An
        // entry outside the bottles, including the default -1, is skipped.
        const int idx = ContentIntAt(*labeled, e, -1);
        if (idx < 0 || idx >= n)
            continue;
        const PhotoPourBottle& bottle = *mBottles[static_cast<size_t>(idx)];
        // A bottle named twice keeps the right label it got the first time.
        if (bottle.GetLabel() && bottle.GetLabel()->GetAmount() == bottle.GetAmount())
            continue;
        const int label = FreeLabelFor(bottle);
        if (label < 0)
            continue;
        // StickLabel looks its bottle up by point, so the bottle's own position stands in for a
        // click. No bottle earlier in the list may cover that point, or the label would land
        // there.
        const TVec2 at = PositionOf(bottle);
        StickLabel(label, TVec2(std::trunc(at.x), std::trunc(at.y)));
    }
}

int PhotoPourView::FreeLabelFor(const PhotoPourBottle& bottle) const
{
    // Two bottles of one amount have two labels of it: the one already right
    // on the other bottle stays there, or the labels would only trade places.
    for (size_t i = 0; i < mLabels.size(); ++i)
    {
        const std::shared_ptr<PhotoPourLabel>& label = mLabels[i];
        // Matching goes by amount, not by index. A label stuck on a bottle of a different amount
        // still counts as free; StickLabel takes it off that bottle.
        if (label->GetAmount() != bottle.GetAmount())
            continue;
        bool placedRight = false;
        for (const std::shared_ptr<PhotoPourBottle>& other : mBottles)
            if (other->GetLabel() == label && other->GetAmount() == label->GetAmount())
                placedRight = true;
        if (!placedRight)
            return static_cast<int>(i);
    }
    return -1;
}

// Moves a label from its bottle back to the root, and does nothing for a label that is on no
// bottle. State and position stay as they were, so callers set them. Pass a pointer of your own,
// not the reference from GetLabel: SetLabel(nullptr) would clear it before the label is added to
// the root.
void PhotoPourView::Unstick(const std::shared_ptr<PhotoPourLabel>& label)
{
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
    {
        if (bottle->GetLabel() != label)
            continue;
        bottle->RemoveChild(label);
        bottle->SetLabel(nullptr);
        mRoot->AddChild(label);
    }
}

// Puts a label on the first bottle whose bounds contain the point. With a bad index or no bottle
// there it returns false and has changed nothing.
bool PhotoPourView::StickLabel(int index, const TVec2& point)
{
    if (index < 0 || index >= static_cast<int>(mLabels.size()))
        return false;
    std::shared_ptr<PhotoPourBottle> target;
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
        if (Within(*bottle, point))
        {
            target = bottle;
            break;
        }
    if (!target)
        return false;
    const std::shared_ptr<PhotoPourLabel>& label = mLabels[static_cast<size_t>(index)];
    // Holds its own copy, since Unstick empties the bottle's pointer. A label that is put back on
    // the same bottle is not sent home first.
    if (std::shared_ptr<PhotoPourLabel> old = target->GetLabel(); old && old != label)
    {
        Unstick(old);
        old->SetState(PhotoPourLabel::kAtHome);
    }
    // A label stuck on another bottle (two bottles of one amount) comes off
    // it first: a sprite has one owner.
    Unstick(label);
    // The state has to be kStuck before SetLabel is called, because the bottle positions only
    // labels in a stuck state. After Unstick the label is in the root, so it can be removed from
    // there.
    label->SetState(PhotoPourLabel::kStuck);
    mRoot->RemoveChild(label);
    target->AddChild(label);
    target->SetLabel(label);
    return true;
}

// Lifts a stuck label off its bottle without needing a highlight first. Returns the label now
// being dragged, or null if none was taken.
std::shared_ptr<PhotoPourLabel> PhotoPourView::PeelLabel(const TVec2& point)
{
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
    {
        if (bottle->GetState() == PhotoPourBottle::kHeld)
            return nullptr;
        std::shared_ptr<PhotoPourLabel> label = bottle->GetLabel();
        if (!label || !Within(*label, point))
            continue;
        Unstick(label);
        label->SetState(PhotoPourLabel::kDragged);
        // The old position was relative to the bottle and means nothing in the root, so the label
        // is put at the pointer.
        label->SetPosition(point.x, point.y);
        return label;
    }
    return nullptr;
}

// The pieces' own SetState does not touch layers, so this is called after a bottle or label has
// been picked up or put down.
void PhotoPourView::SetLayers()
{
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
        bottle->SetLayer(bottle->GetState() == PhotoPourBottle::kHeld ? kRaisedLayer : 0);
    for (const std::shared_ptr<PhotoPourLabel>& label : mLabels)
        label->SetLayer(label->GetState() == PhotoPourLabel::kDragged ? kRaisedLayer : 0);
}

// Index of the bottle in the hand, or -1. A pouring bottle is not counted, so during a pour the
// tank's state is what blocks clicks.
int PhotoPourView::HeldBottle() const
{
    for (size_t i = 0; i < mBottles.size(); ++i)
        if (mBottles[i]->GetState() == PhotoPourBottle::kHeld)
            return static_cast<int>(i);
    return -1;
}

int PhotoPourView::DraggedLabel() const
{
    for (size_t i = 0; i < mLabels.size(); ++i)
        if (mLabels[i]->GetState() == PhotoPourLabel::kDragged)
            return static_cast<int>(i);
    return -1;
}

void PhotoPourView::Draw()
{
    DrawSpriteTree(*mRoot);
}

void PhotoPourView::Advance()
{
    // After the win only the ending is stepped; tank, bottles and HUD stand still.
    if (mState == 1)
        UpdateFinishing();
    else
        UpdateFrame();
}

void PhotoPourView::UpdateFrame()
{
    AddIdleTime();
    // The tank moves before CheckWon at the end of this method, so the win is noticed in the same
    // frame in which the display lands on its value.
    mCanister->Update();
    if (mFeedback)
    {
        mFeedback->Update();
        if (!mFeedback->IsPopupShown() && mHud)
            mHud->Update();
    }
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
        bottle->Update();
    CheckWon();
}

bool PhotoPourView::IsBalanced() const
{
    // Looks at the target, not at the display, so this turns true in the click that pours the
    // deciding bottle.
    return mCanister && static_cast<float>(mCanister->GetTargetPh()) == kSolvedPh;
}

MiniGameView::Outcome PhotoPourView::GetViewOutcome() const
{
    // Reports the win while the display is still gliding, before mState has changed.
    return mState == 1 || IsBalanced() ? Outcome::kWon : Outcome::kOpen;
}

bool PhotoPourView::CheckWon()
{
    // The display glides a whole step a frame, so on its way past 7 it can
    // stand on 7.0 for a frame: only a tank poured to 7 is won there.
    if (mState != 0 || !IsBalanced() || mCanister->GetShownPh() != kSolvedPh)
        return false;
    SetKey("photopour_won", 1);
    // Leaving state 0 makes the check above fail from now on, so the key is set and the ending
    // started only once.
    mState = 1;
    Finish();
    return true;
}

void PhotoPourView::Finish()
{
    // The countdown is armed here too: a puzzle won on its very first frame
    // has never been asked whether it finished.
    mEnding.Start(*mRoot, kBannerLayer, kFinishDelay, false, this);
}

void PhotoPourView::UpdateFinishing()
{
    mEnding.Step();
}

bool PhotoPourView::IsFinished()
{
    if (mState != 1)
    {
        // Each query before the win arms the countdown again, so asking early does not use up any
        // of the delay.
        mEnding.Arm(kFinishDelay);
        return false;
    }
    return mEnding.IsOver();
}

bool PhotoPourView::OnMouseDown(const TWindowPoint& p)
{
    // Once a pour balances the tank no other pour may unbalance it while the
    // display glides to pH 7: the puzzle is won from that pour on.
    return !IsViewDecided() && HandleMouseDown(Point(p));
}

// The order of the tests is the priority: popup, HUD, a label in the hand, a label on a bottle,
// the tank, a bottle in the hand, and last the pieces at rest. Moving a step changes what a click
// on overlapping pieces does.
bool PhotoPourView::HandleMouseDown(const TVec2& point)
{
    SetKey("minigame_idletime", 0);
    if (mFeedback && mFeedback->OnMouseDown(point))
        return true;
    // Clicks are swallowed during a pour. This also keeps a second pour from starting before the
    // tank has returned to its earlier state.
    if ((mFeedback && mFeedback->IsPopupShown()) || mCanister->GetState() == PhotoPourCanister::kPouring)
        return true;
    if (mHud)
    {
        // The HUD sees every click that gets this far, but only a hit on one of its opaque pixels
        // keeps the click from the pieces behind it.
        mHud->OnMouseDown(point);
        if (mHud->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mHud), 1, -1))
            return true;
    }
    const int dragged = DraggedLabel();
    if (dragged >= 0)
    {
        // If there is no bottle under the point, the label's own handler gets the click and, being
        // dragged, goes home. Either way nothing is in the hand afterwards.
        if (!StickLabel(dragged, point))
            mLabels[static_cast<size_t>(dragged)]->OnMouseDown(point);
        SetLayers();
        PlayWidgetSound(kStickLabelSound);
        return true;
    }
    if (PeelLabel(point))
    {
        SetLayers();
        PlayWidgetSound(kPickupLabelSound);
        return true;
    }
    int held = HeldBottle();
    if (mCanister->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mCanister), 1,
                           -1))
    {
        if (held >= 0)
        {
            PhotoPourBottle& bottle = *mBottles[static_cast<size_t>(held)];
            // Bottle and tank start equal countdowns. The target changes at once: a tank at 4
            // given +3 is decided here, while the display needs about 1500 ms to reach 7 and
            // complete the win.
            bottle.SetState(PhotoPourBottle::kPouring);
            mCanister->SetState(PhotoPourCanister::kPouring);
            mCanister->AddPh(bottle.GetAmount());
            CountKey("NumPours");
        }
        PlayWidgetSound(kPourSounds[mPourToggle]);
        // Flips between 0 and 1, so the two pouring sounds alternate.
        mPourToggle = 1 - mPourToggle;
        return true;
    }
    if (held >= 0)
    {
        // A click beside the tank puts the bottle down: its handler sends a held bottle home
        // whether or not the point hits it. The tank loses its highlight with it.
        mBottles[static_cast<size_t>(held)]->OnMouseDown(point);
        mCanister->SetState(PhotoPourCanister::kNormal);
        SetLayers();
        PlayWidgetSound(kPutDownBottleSound);
        return true;
    }
    for (const std::shared_ptr<PhotoPourLabel>& label : mLabels)
        if (label->OnMouseDown(point))
        {
            // A label taken off its bottle is carried in the root.
            Unstick(label);
            label->SetPosition(point.x, point.y);
            SetLayers();
            PlayWidgetSound(kPickupLabelSound);
            return true;
        }
    bool bottleHit = false;
    // Every bottle asked before the hit is sent home by its handler, which also clears a leftover
    // highlight.
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
        if (bottle->OnMouseDown(point))
        {
            bottleHit = true;
            break;
        }
    // Set only when a bottle was really lifted. The tank remembers this state during a pour and
    // shows it again afterwards, as the bottle is then back in the hand.
    if (HeldBottle() >= 0)
        mCanister->SetState(PhotoPourCanister::kHighlighted);
    SetLayers();
    if (bottleHit)
        PlayWidgetSound(kPickupBottleSound);
    return bottleHit;
}

bool PhotoPourView::OnMouseUp(const TWindowPoint& p)
{
    if (IsViewDecided())
        return false;
    // With something in the hand the HUD gets no release, so a hint cannot rearrange labels while
    // one of them is being carried.
    if ((mFeedback && mFeedback->IsPopupShown()) || HeldBottle() >= 0 || DraggedLabel() >= 0)
        return true;
    if (mHud)
        RunHudCode(this, *mHud, mFeedback.get(), mHud->OnMouseUp(Point(p)), [this] { UseHint(); });
    return false;
}

bool PhotoPourView::OnMouseMove(const TWindowPoint& p)
{
    if (IsViewDecided())
        return false;
    const TVec2 point = Point(p);
    if (mFeedback && mFeedback->IsPopupShown())
        return true;
    // A dragged label also answers true, but the state test lets the loop go on, so the remaining
    // pieces still see the move. A label that has just been highlighted ends the handling here.
    for (const std::shared_ptr<PhotoPourLabel>& label : mLabels)
        if (label->OnMouseMove(point) && label->GetState() != PhotoPourLabel::kDragged)
        {
            PlayWidgetSound(kMouseOverSound);
            return true;
        }
    // The same holds for a held bottle: it follows the pointer without a sound and without
    // stopping the loop.
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
        if (bottle->OnMouseMove(point) && bottle->GetState() != PhotoPourBottle::kHeld)
        {
            PlayWidgetSound(kMouseOverSound);
            return true;
        }
    if (mHud)
        mHud->OnMouseMove(point);
    return false;
}

// Catches up with the pointer for carried and pouring pieces only; resting ones are skipped, so
// nothing is highlighted and no sound is played.
void PhotoPourView::OnViewUncovered(const TVec2& point)
{
    if (IsViewDecided())
        return;
    // The held bottle and the dragged label follow the mouse; a pouring
    // bottle goes back to where the mouse is when its pour ends.
    for (const std::shared_ptr<PhotoPourLabel>& label : mLabels)
        if (label->GetState() == PhotoPourLabel::kDragged)
            label->OnMouseMove(point);
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
        if (bottle->GetState() == PhotoPourBottle::kHeld || bottle->GetState() == PhotoPourBottle::kPouring)
            bottle->OnMouseMove(point);
}

// Corrects one bottle per hint, the first in the list without a right label. With the labels of +3
// and -2 swapped, the first hint sends the -2 label home and moves the +3 label over from the
// second bottle, which is left bare for the next hint. The hint is counted even when every label
// is already right.
void PhotoPourView::UseHint()
{
    ++mHintsUsed;
    SetKey("HintsUsed", mHintsUsed);
    PlayWidgetSound(kHintSound);
    for (const std::shared_ptr<PhotoPourBottle>& bottle : mBottles)
    {
        std::shared_ptr<PhotoPourLabel> current = bottle->GetLabel();
        if (current && current->GetAmount() == bottle->GetAmount())
            continue;
        if (current)
        {
            Unstick(current);
            current->SetState(PhotoPourLabel::kAtHome);
        }
        const int label = FreeLabelFor(*bottle);
        // With no free label of this amount the bottle stays bare and the search goes on with the
        // next one.
        if (label < 0)
            continue;
        const TVec2 at = PositionOf(*bottle);
        StickLabel(label, TVec2(std::trunc(at.x), std::trunc(at.y)));
        SetLayers();
        return;
    }
}
