/*
 * Builds a tree of sprites from the level table and drives it by mouse events and a per-frame
 * update. A press goes to the feedback overlay first, then to the part in hand, then to the HUD
 * and last to the waiting parts. Carry and TryPlace move a part between its states, and mCarried
 * holds the index of the one in hand or -1. Once every part is placed, Update sets mWon, after
 * which the mouse handlers refuse input and a countdown runs to the end. Build must come before
 * Update and any placing, which use its sprites unchecked.
 */
#include "game/minigames/equipmentview.h"

#include "game/framework/contentvalues.h"
#include "game/framework/extendedtext.h"
#include "game/framework/gamehud.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigamefeedback.h"
#include "game/minigames/minigameplay.h"
#include "game/minigames/puzzlesupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"

using namespace PuzzleSupport;

namespace
{
const char* const kPickupSound = "audio/sound/machinepiece_pickup.ogg";
const char* const kPlaceSound = "audio/sound/machinepiece_place.ogg";
const char* const kResetSound = "audio/sound/machinepiece_reset.ogg";
const char* const kHintSound = "audio/sound/click_hint.ogg";
const char* const kWinSound = "audio/sound/congratulation2.ogg";
const char* const kSparkle = "minigames/equipment/common/camerasparkle";
const char* const kNoteFont = "fonts/newsroom_font01.mvec";

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

// The comparison is not an equality so that an animation without frames counts as ended too: 0 >=
// -1.
bool OnLastFrame(const TAnimatedSprite& sprite)
{
    return sprite.GetCurrentFrame() >= sprite.GetFrameCount() - 1;
}
} // namespace

// ---------------------------------------------------------------------------
// EquipmentPart

const TClassId EquipmentPart::ClassId = &EquipmentPart::ClassId;

std::shared_ptr<EquipmentPart> EquipmentPart::Create(int layer, int requiredPart, const TString& unreadyImage,
                                                     float unreadyX, float unreadyY, const TString& readyImage,
                                                     float readyX, float readyY, const TString& dragImage)
{
    auto part = std::make_shared<EquipmentPart>(layer);
    part->mRequiredPart = requiredPart;
    part->mUnreadyImage = unreadyImage;
    part->mReadyImage = readyImage;
    part->mDragImage = dragImage;
    part->mStart = TVec2(unreadyX, unreadyY);
    part->mTarget = TVec2(readyX, readyY);
    // This order must match kDragPicture, kReadyPicture and kUnreadyPicture, by which mPictures is
    // indexed everywhere else.
    const TString* names[3] = {&part->mDragImage, &part->mReadyImage, &part->mUnreadyImage};
    for (int i = 0; i < 3; ++i)
    {
        part->mPictures[i] = TSprite::Create(0, TTexture::Get(*names[i], 0));
        part->AddChild(part->mPictures[i]);
    }
    // Comes last because it moves the part to mStart and switches the three pictures, so all of
    // them must be set by now.
    part->SetState(kWaiting);
    return part;
}

EquipmentPart::EquipmentPart(int layer) : TSprite(layer) {}

EquipmentPart::~EquipmentPart() = default;

void EquipmentPart::Draw(const TDrawSpec& parent, int depth)
{
    TSprite::Draw(parent, depth);
}

bool EquipmentPart::HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth)
{
    if (!mVisible)
        return false;
    const int picture = mState == kCarried ? kDragPicture : mState == kPlaced ? kReadyPicture : kUnreadyPicture;
    // The picture is a child, so it is tested with the part's own draw state combined with the
    // parent's.
    return mPictures[picture]->HitTest(x, y, TDrawSpec::Combine(mSpec, parent), threshold, depth);
}

void EquipmentPart::SetState(int state)
{
    mState = state;
    if (state == kPlaced)
        SetPosition(mTarget.x, mTarget.y);
    else if (state == kWaiting)
        SetPosition(mStart.x, mStart.y);
    // One picture is visible after each call. HitTest makes the same choice from mState, so a
    // change here must be made there too, or the part would answer for a picture that is not
    // shown.
    const int shown = state == kCarried ? kDragPicture : state == kPlaced ? kReadyPicture : kUnreadyPicture;
    for (int i = 0; i < 3; ++i)
        mPictures[i]->SetVisible(i == shown);
}

// Squares are stored so that the distance tests need no root. The default radius of 20 gives 400
// for a fit and 64 * 64 = 4096 for near.
void EquipmentPart::SetFitRadius(float radius)
{
    mFitRadiusSquared = radius * radius;
    mNearRadiusSquared = (radius + kNearMargin) * (radius + kNearMargin);
}

TVec2 EquipmentPart::GetPosition() const
{
    // The matrix's translation is the only record of the position, so a move by SetPosition is
    // seen by the distance tests at once.
    return TVec2(mSpec.mMatrix[2].x, mSpec.mMatrix[2].y);
}

float EquipmentPart::DistanceSquared() const
{
    const TVec2 at = GetPosition();
    const float dx = at.x - mTarget.x;
    const float dy = at.y - mTarget.y;
    return dx * dx + dy * dy;
}

bool EquipmentPart::IsFit() const
{
    return DistanceSquared() < mFitRadiusSquared;
}

bool EquipmentPart::IsNear() const
{
    return DistanceSquared() < mNearRadiusSquared;
}

// ---------------------------------------------------------------------------
// EquipmentView

const TClassId EquipmentView::ClassId = reinterpret_cast<TClassId>(&EquipmentView::Create);

TWindow* EquipmentView::Create()
{
    return new EquipmentView;
}

EquipmentView::EquipmentView() : mRoot(TSprite::Create(0)) {}

EquipmentView::~EquipmentView()
{
    // The view may go away with a part still in hand, which would leave the hand cursor behind.
    SetGenericCursor();
}

void EquipmentView::Build(const TLuaTable* level)
{
    // The HUD, the overlay and the sparkle all run on the modal parent's clock, or get null when
    // there is no such parent.
    TModalWindow* layer = GetModalParent();
    TClock* clock = layer ? &layer->GetClock() : nullptr;

    mBackground = TSprite::Create(0, TTexture::Get(level ? level->GetString("bgimage") : TString(), 0));
    mBackground->SetPosition(400, 300);
    mRoot->AddChild(mBackground);

    std::unique_ptr<TLuaTable> parts = level ? level->GetTable("parts") : nullptr;
    const int count = MiniGameListCount(parts.get(), kMaxParts, "parts");
    for (int i = 0; i < count; ++i)
    {
        // Lua lists count from 1, the parts from 0. A nonzero "require" ties part i to part i - 1;
        // for the first part that yields -1, the same as needing nothing, so the index stays
        // valid.
        std::unique_ptr<TLuaTable> entry = parts->GetTableAt(i + 1);
        // A missing entry is a part with no pictures at the origin.
        std::shared_ptr<EquipmentPart> part =
            entry ? EquipmentPart::Create(i, ContentInt(*entry, "require") != 0 ? i - 1 : -1,
                                          entry->GetString("unready"), ContentCoord(*entry, "unreadyX"),
                                          ContentCoord(*entry, "unreadyY"), entry->GetString("ready"),
                                          ContentCoord(*entry, "readyX"), ContentCoord(*entry, "readyY"),
                                          entry->GetString("drag"))
                  : EquipmentPart::Create(i, -1, TString(), 0, 0, TString(), 0, 0, TString());
        // A missing, zero or negative tolerance keeps the default radius.
        const float tolerance = entry ? ContentCoord(*entry, "tol") : 0.0f;
        if (tolerance > 0.0f)
            part->SetFitRadius(tolerance);
        mRoot->AddChild(part);
        mParts.push_back(part);
    }

    // Parts take the layers from 0 up: three parts fill 0 to 2, the HUD gets 4 and the note 5.
    const int hudLayer = static_cast<int>(mParts.size()) + 1;
    mHud = MakeHud(hudLayer, clock, level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);

    mFeedback = EquipmentFeedback::Create(MiniGameFeedbackLayer::kEquipment);
    mFeedback->SetClock(clock);
    mFeedback->Start(level ? ContentInt(*level, "tutorialid") : 0, true);
    mRoot->AddChild(mFeedback);

    mSparkle = TAnimatedSprite::Create(kSparkleLayer);
    mSparkle->SetTexture(TAnimatedTexture::Get(kSparkle));
    mSparkle->SetClock(clock);
    mSparkle->SetVisible(false);
    mRoot->AddChild(mSparkle);

    const TString note = level ? level->GetString("note") : TString();
    if (note.Length() > 0)
    {
        mNote = TTextSprite::Create(450, 80, 0, kNoteFont, 10, TVec4(0, 0, 0, 1), hudLayer + 1);
        mNote->SetText(GameText(note));
        mNote->SetPosition(260, 540);
        mNote->SetFontSize(20);
        mRoot->AddChild(mNote);
    }
    mWon = false;
}

void EquipmentView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool EquipmentView::OnMouseDown(const TWindowPoint& p)
{
    // After the win a press is not handled, yet it is still counted, as not useful.
    const bool taken = !mWon && HandleMouseDown(Point(p));
    CountKey(taken ? "RegularClicksUseful" : "RegularClicksNotUseful");
    return taken;
}

bool EquipmentView::HandleMouseDown(const TVec2& point)
{
    SetKey("minigame_idletime", 0);
    // An open popup swallows the press, so nothing beneath it can be picked up or put down.
    if (mFeedback && (mFeedback->OnMouseDown(point) || mFeedback->IsPopupShown()))
        return true;
    if (mCarried >= 0)
    {
        // The index is copied because TryPlace may itself reset mCarried to -1, when the needed
        // part is not in yet.
        const int index = mCarried;
        const bool placed = TryPlace(index);
        // A part put down rests on layer 1, whatever layer it was built with.
        mParts[index]->SetLayer(1);
        mCarried = -1;
        SetGenericCursor();
        return placed;
    }
    if (mHud)
    {
        // The HUD hears of the press even when it is not hit; only a hit keeps the press from the
        // parts.
        mHud->OnMouseDown(point);
        if (mHud->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mHud), 1, -1))
            return true;
    }
    // The top part first; a placed part over a waiting one lets the press
    // through to it.
    for (int i = static_cast<int>(mParts.size()) - 1; i >= 0; --i)
    {
        EquipmentPart& part = *mParts[i];
        if (part.GetState() != EquipmentPart::kWaiting ||
            !part.HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(part), 1, -1))
            continue;
        Carry(i);
        PlayWidgetSound(kPickupSound);
        SetHandCursor();
        return true;
    }
    return false;
}

// Makes the part the one in hand and lifts it above the other parts and the HUD. It does not jump
// to the pointer: it stays where it was until the next mouse move.
void EquipmentView::Carry(int index)
{
    if (mCarried >= 0 && mCarried != index)
        mParts[mCarried]->SetLayer(1);
    mParts[index]->SetState(EquipmentPart::kCarried);
    mParts[index]->SetLayer(kCarriedLayer);
    mCarried = index;
}

// With the default radius, a part dropped 15 pixels from its target fits and goes in, provided its
// needed part is placed. At 50 pixels it goes back to its start with only the reset sound, as 2500
// is below 4096 and counts as near. At 70 pixels, 4900, the overlay also says that it does not
// fit.
bool EquipmentView::TryPlace(int index)
{
    EquipmentPart& part = *mParts[index];
    if (part.IsFit())
    {
        const int required = part.GetRequiredPart();
        if (required < 0 || mParts[required]->GetState() == EquipmentPart::kPlaced)
        {
            part.SetState(EquipmentPart::kPlaced);
            PlayWidgetSound(kPlaceSound);
            // Placing has just moved the part onto its target, so this is the target and not the
            // drop point. A target of (400, 300) puts the sparkle at (300, 200).
            const TVec2 at = part.GetPosition();
            mSparkle->SetPositionInt(static_cast<int>(at.x) - 100, static_cast<int>(at.y) - 100);
            mSparkle->SetVisible(true);
            mSparkle->Play("DoAnim");
            if (mFeedback)
                mFeedback->ShowMessage("tutorial_equipment_fit", false, false);
            return true;
        }
        part.SetState(EquipmentPart::kWaiting);
        if (mCarried >= 0)
        {
            mParts[mCarried]->SetLayer(1);
            mCarried = -1;
        }
        PlayWidgetSound(kResetSound);
        if (mFeedback)
            mFeedback->ShowMessage("tutorial_equipment_needanother", false, false);
        return true;
    }
    // Nearness must be asked before SetState, which moves the part away to its start.
    if (!part.IsNear() && mFeedback)
        mFeedback->ShowMessage("tutorial_equipment_nofit", false, false);
    part.SetState(EquipmentPart::kWaiting);
    PlayWidgetSound(kResetSound);
    return false;
}

bool EquipmentView::OnMouseMove(const TWindowPoint& p)
{
    if (mWon)
        return false;
    const TVec2 point = Point(p);
    if (mFeedback && mFeedback->IsPopupShown())
        return true;
    if (mCarried >= 0)
    {
        mParts[mCarried]->SetPosition(point.x, point.y);
        return true;
    }
    if (mHud)
        mHud->OnMouseMove(point);
    return false;
}

void EquipmentView::OnViewUncovered(const TVec2& point)
{
    if (!mWon)
        BringBackCarried(mCarried >= 0 ? mParts[mCarried].get() : nullptr, point, true);
}

bool EquipmentView::OnMouseLeave()
{
    if (mWon || mCarried < 0)
        return false;
    // Leaving the window sends the part home without trying to place it, even if it is over its
    // target, and without a sound.
    mParts[mCarried]->SetState(EquipmentPart::kWaiting);
    mParts[mCarried]->SetLayer(1);
    mCarried = -1;
    SetGenericCursor();
    return true;
}

bool EquipmentView::OnMouseUp(const TWindowPoint& p)
{
    if (mWon)
        return false;
    // Parts are carried between two presses, not dragged, so the release that follows a pick-up
    // must change nothing and must not reach the HUD.
    if ((mFeedback && mFeedback->IsPopupShown()) || mCarried >= 0)
        return true;
    if (mHud)
        RunHudCode(this, *mHud, mFeedback.get(), mHud->OnMouseUp(Point(p)), [this] { UseHint(); });
    return false;
}

// Places one part for the player, looking from the last to the first for one that is not in and
// lacks nothing. If part 2 needs part 1 and both wait, part 2 is passed over; part 1 goes in now,
// if it needs nothing, and part 2 on the next hint. The hint is counted even when no part can be
// placed.
void EquipmentView::UseHint()
{
    ++mHintsUsed;
    SetKey("HintsUsed", mHintsUsed);
    PlayWidgetSound(kHintSound);
    for (int i = static_cast<int>(mParts.size()) - 1; i >= 0; --i)
    {
        EquipmentPart& part = *mParts[i];
        const int required = part.GetRequiredPart();
        if (part.GetState() == EquipmentPart::kPlaced ||
            (required >= 0 && mParts[required]->GetState() != EquipmentPart::kPlaced))
            continue;
        // The part is put exactly on its target, at distance 0, so TryPlace accepts it by the
        // ordinary rules and gives the same sound and sparkle as a move by hand.
        Carry(i);
        part.SetPosition(part.GetTarget().x, part.GetTarget().y);
        TryPlace(i);
        part.SetLayer(1);
        mCarried = -1;
        return;
    }
}

bool EquipmentView::Update()
{
    if (mWon)
    {
        // The ending is timed in real frame time. The part handling is over, so only the last
        // sparkle, the countdown and the banner still move.
        const int ms = static_cast<int>(RealFrameTime());
        if (mSparkle->IsVisible() && OnLastFrame(*mSparkle))
        {
            mSparkle->Pause(true, -1);
            mSparkle->SetVisible(false);
        }
        if (mFinishCountdown > 0)
        {
            // Stops at 0 instead of going below. At 16 ms a frame, 1000 leaves 8 after 62 frames
            // and reaches 0 on the 63rd.
            mFinishCountdown = mFinishCountdown > ms ? mFinishCountdown - ms : 0;
            if (mBanner)
                ZoomBanner(*mBanner, ms);
        }
        return true;
    }
    AddIdleTime();
    // Hidden and rewound at its end, so that the next placement plays it from the first frame.
    if (mSparkle->IsPlaying(-1) && OnLastFrame(*mSparkle))
    {
        mSparkle->Stop();
        mSparkle->SetVisible(false);
        mSparkle->SetCurrentFrame(0);
    }
    if (mFeedback)
    {
        mFeedback->Update();
        // The HUD stands still while a popup is open, but the overlay must go on, since the popup
        // is its own.
        if (!mFeedback->IsPopupShown() && mHud)
            mHud->Update();
    }
    // One part not yet placed ends the frame here, so the win below needs all of them.
    for (const std::shared_ptr<EquipmentPart>& part : mParts)
        if (part->GetState() != EquipmentPart::kPlaced)
            return true;
    // Set before the announcement; the branch at the top then keeps the banner and the sound from
    // coming a second time.
    mWon = true;
    AnnounceWin();
    return true;
}

void EquipmentView::AnnounceWin()
{
    mBanner = MakeWinBanner(kBannerLayer);
    mRoot->AddChild(mBanner);
    mBanner->BakeToTexture(true);
    PlayWidgetSound(kWinSound);
    HideSkip(this);
}

MiniGameView::Outcome EquipmentView::GetViewOutcome() const
{
    if (mWon)
        return Outcome::kWon;
    // Update sets mWon only on its next run, so the parts are asked directly here. An empty list
    // stays open until mWon is set.
    for (const std::shared_ptr<EquipmentPart>& part : mParts)
        if (part->GetState() != EquipmentPart::kPlaced)
            return Outcome::kOpen;
    return mParts.empty() ? Outcome::kOpen : Outcome::kWon;
}

bool EquipmentView::IsFinished()
{
    if (!mWon)
    {
        // Each call before the win refills the countdown, so the full delay is still ahead when
        // the win comes.
        mFinishCountdown = kFinishDelay;
        return false;
    }
    return mFinishCountdown <= 0;
}
