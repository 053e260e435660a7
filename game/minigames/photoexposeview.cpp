/*
 * Plays a focusing puzzle in which mouse events choose a direction or a size change and the frame
 * step carries it out for as long as the choice stands. Build must run first, as both use its
 * pictures and buttons unchecked. The step measures the first picture; once it has held its place
 * long enough the controls lock and the expose button opens, and pressing that shows the story
 * popup. Closing the popup lets the next frame start the ending, state 1, in which the mouse
 * handlers take nothing. A skip joins the same path at the popup.
 */
#include "game/minigames/photoexposeview.h"

#include <cmath>

#include "base/log.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/hudpopup.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigamefeedback.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"

using namespace PuzzleSupport;

namespace
{
const char* const kImageFolder = "minigames/photo/exposures/";
const char* const kMouseOverSound = "audio/sound/mouseover.ogg";
const char* const kFocusSound = "audio/sound/focusclick.ogg";
const char* const kZoomSound = "audio/sound/zoomclick.ogg";
const char* const kExposeSound = "audio/sound/exposebutton.ogg";
const char* const kHintSound = "audio/sound/click_hint.ogg";
// Where the expose button lies, and the overlay's pointer above it.
constexpr float kExposeX = 36.0f;
constexpr float kExposeY = 278.0f;
constexpr float kPointerX = 36.0f;
constexpr float kPointerY = 258.0f;
constexpr float kCardinalReach = 50.0f;
// About 50 / sqrt 2, so a diagonal arrow pushes nearly as far along its slant as a straight one
// does along its axis.
constexpr float kDiagonalReach = 35.3549987077713f;

// One arrow: its cell in the grid, the turn of its picture and the offset it pushes the first
// picture by. Y grows downwards, so the upward arrow has a negative dy.
struct Direction
{
    int row;
    int column;
    float angle;
    float dx;
    float dy;
};
// The 3 x 3 grid without its middle cell, clockwise arrows from the top left.
const Direction kDirections[PhotoExposeView::kDirectionCount] = {
    {0, 0, -45.0f, -kDiagonalReach, -kDiagonalReach}, {0, 1, 0.0f, 0.0f, -kCardinalReach},
    {0, 2, 45.0f, kDiagonalReach, -kDiagonalReach},   {1, 0, -90.0f, -kCardinalReach, 0.0f},
    {1, 2, 90.0f, kCardinalReach, 0.0f},              {2, 0, -135.0f, -kDiagonalReach, kDiagonalReach},
    {2, 1, 180.0f, 0.0f, kCardinalReach},             {2, 2, 135.0f, kDiagonalReach, kDiagonalReach}};

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

std::shared_ptr<TTexture> Image(const char* name)
{
    return TTexture::Get(TString(kImageFolder) + TString(name), 0);
}

// A button of the folder's pictures "<name>_up", "_down", "_over", with the
// disabled state showing the one named.
std::shared_ptr<HudButton> MakeButton(const char* name, const char* disabled)
{
    std::shared_ptr<HudButton> button = HudButton::Create(0, 0);
    const TString base(name);
    // The joined names are temporaries that live until this whole statement ends, so their
    // character pointers stay valid while Image copies them.
    button->SetImages(Image((base + "_up").CStr()), Image((base + "_down").CStr()), Image((base + "_over").CStr()),
                      Image((base + disabled).CStr()));
    return button;
}

// A missing texture counts as width 0, which is why the code that divides by a width tests it
// first.
int WidthOf(const std::shared_ptr<TTexture>& texture)
{
    return texture ? texture->GetWidth() : 0;
}

int HeightOf(const std::shared_ptr<TTexture>& texture)
{
    return texture ? texture->GetHeight() : 0;
}
} // namespace

// The address of Create serves as the id, which keeps it distinct from the base view's id, the
// address of its own ClassId.
const TClassId PhotoExposeView::ClassId = reinterpret_cast<TClassId>(&PhotoExposeView::Create);

TWindow* PhotoExposeView::Create()
{
    return new PhotoExposeView;
}

// The root exists from construction because Draw dereferences it without a test; Build then hangs
// the whole scene on it.
PhotoExposeView::PhotoExposeView() : mRoot(TSprite::Create(0)) {}

PhotoExposeView::~PhotoExposeView() = default;

void PhotoExposeView::Build(const TLuaTable* level)
{
    AddBackground(*mRoot, level);
    TClock* clock = LayerClock(this);
    mHud = MakeHud(kHudLayer, clock, level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);
    mFeedback = PhotoExposeFeedback::Create(MiniGameFeedbackLayer::kPhotoExpose);
    StartOverlay(*mRoot, mFeedback, clock, level);

    BuildPictures(level);
    BuildZoomButtons();
    BuildDirectionButtons();

    mExposeButton = MakeButton("exposebutton", "_down");
    mExposeButton->SetPosition(kExposeX, kExposeY);
    // Expose does not test for a solved puzzle itself, so the button stays off until CheckSolved
    // turns it on.
    mExposeButton->SetState(HudButton::kDisabled);
    mRoot->AddChild(mExposeButton);

    ReadTriggers(level);
    mState = 0;
}

// Deals offsets of -300..300 and -150..150 and a scale of 0.50..1.50. The first picture so starts
// within x 64..664 and y 162..462, inside the limits MoveFocus holds it to.
void PhotoExposeView::BuildPictures(const TLuaTable* level)
{
    // Each start value comes from the generator seeded afresh.
    int offsetX = RandomBelow(601) - 300;
    int offsetY = RandomBelow(301) - 150;
    float scale = static_cast<float>(RandomBelow(101) + 50) / 100.0f;

    mPictures[0] = TSprite::Create(kPictureLayer, TTexture::Get(level ? level->GetString("picture1") : TString(), 0));
    // The width test is the one CheckSolved makes: a 640 px texture dealt scale 0.5 shows 320 px
    // and would pass, so it starts at 0.7, 448 px wide.
    const float width = static_cast<float>(WidthOf(mPictures[0]->GetTexture()));
    // A start that would already pass a test is moved away from it.
    if ((width * scale - kSolvedWidth) * (width * scale - kSolvedWidth) < kWidthTolerance)
        scale = 0.7f;
    // Compares squared distance with 2 px squared: offsets (1, 1) give 2 and are replaced, while
    // (2, 0) gives 4 and stands.
    if (offsetX * offsetX + offsetY * offsetY < 4)
    {
        offsetX = 150;
        offsetY = 75;
    }
    mPictures[1] = TSprite::Create(kPictureLayer, TTexture::Get(level ? level->GetString("picture2") : TString(), 0));
    for (const std::shared_ptr<TSprite>& picture : mPictures)
    {
        picture->SetAlpha(kStartAlpha);
        mRoot->AddChild(picture);
    }
    SetPicture(kFocusX + static_cast<float>(offsetX), kFocusY + static_cast<float>(offsetY), scale);
}

void PhotoExposeView::BuildZoomButtons()
{
    const char* const names[2] = {"zoomup", "scaledown"};
    const int height = HeightOf(Image("zoomup_up"));
    for (int i = 0; i < 2; ++i)
    {
        mSizeButtons[i] = MakeButton(names[i], "_up");
        mSizeButtons[i]->SetSounds(kZoomSound, kMouseOverSound);
        mSizeButtons[i]->SetPosition(static_cast<float>(kSizeButtonX), static_cast<float>(kSizeButtonY + i * height));
        mRoot->AddChild(mSizeButtons[i]);
    }
    mSizeX = kSizeButtonX;
    // Halfway between the two buttons' positions, which ChangeSize uses to tell them apart. With
    // pictures 40 px high the buttons lie at 178 and 218 and the divide at 198.
    mSizeY = static_cast<int>(static_cast<float>(kSizeButtonY) + static_cast<float>(height) / 2.0f);
}

// The cells are laid 4 px closer across and 2 px closer down than their picture's size, so
// neighbours overlap slightly. The centre of the pad is kept as the origin from which the
// direction targets are measured.
void PhotoExposeView::BuildDirectionButtons()
{
    std::shared_ptr<TTexture> cell = Image("drbutton_up");
    const int w = WidthOf(cell) - 4;
    const int h = HeightOf(cell) - 2;
    for (int i = 0; i < kDirectionCount; ++i)
    {
        const Direction& d = kDirections[i];
        std::shared_ptr<HudButton> button = MakeButton("drbutton", "_up");
        button->AddLayer(Image("arbutton_up"), Image("arbutton_down"), Image("arbutton_over"), Image("arbutton_up"), 0,
                         0, d.angle);
        button->SetSounds(kFocusSound, kMouseOverSound);
        button->SetPosition(static_cast<float>(kGridX + d.column * w), static_cast<float>(kGridY + d.row * h));
        mRoot->AddChild(button);
        mDirectionButtons[i] = button;
    }
    // The middle cell.
    mFocuserX = kGridX + w;
    mFocuserY = kGridY + h;
}

void PhotoExposeView::ReadTriggers(const TLuaTable* level)
{
    mTriggers = ReadPopupTriggers(level);
}

// An index outside the list shows nothing and leaves mPopupShown false. A level without triggers
// therefore goes from the exposure straight to the ending on the next frame.
void PhotoExposeView::ShowTrigger(int index)
{
    if (index < 0 || index >= static_cast<int>(mTriggers.size()))
        return;
    const TriggerEntry& trigger = mTriggers[static_cast<size_t>(index)];
    mPopup = MakeTriggerPopup(trigger, kPopupLayer);
    mRoot->AddChild(mPopup);
    if (trigger.speech.Length() > 0 && mFeedback)
        mFeedback->ShowMessage(trigger.speech, true, true);
    mPopupShown = true;
}

// The target is a point around the pad's middle cell, not a place for the picture; MoveFocus takes
// its difference from the centre as the speed. -1 marks no target. Truncation turns the diagonal
// reach into 35 px to the right or down and 36 px to the left or up.
void PhotoExposeView::SetDirectionTarget(int index)
{
    if (index < 0 || index >= kDirectionCount)
    {
        mDirectionTargetX = mDirectionTargetY = -1;
        return;
    }
    mDirectionTargetX = static_cast<int>(static_cast<float>(mFocuserX) + kDirections[index].dx);
    mDirectionTargetY = static_cast<int>(static_cast<float>(mFocuserY) + kDirections[index].dy);
}

// The matrix keeps the translation in its third row and the scales on its diagonal, so position
// and size can be changed apart.
TVec2 PhotoExposeView::GetPicturePosition(int index) const
{
    const TVec3& row = mPictures[index]->GetSpec().mMatrix[2];
    return TVec2(row.x, row.y);
}

float PhotoExposeView::GetPictureScale(int index) const
{
    return mPictures[index]->GetSpec().mMatrix[0].x;
}

float PhotoExposeView::GetPictureWidth() const
{
    return static_cast<float>(WidthOf(mPictures[0]->GetTexture())) * GetPictureScale(0);
}

void PhotoExposeView::SetScales(float scale)
{
    for (const std::shared_ptr<TSprite>& picture : mPictures)
    {
        TMat3& m = picture->GetSpec().mMatrix;
        m[0].x = scale;
        m[1].y = scale;
    }
}

void PhotoExposeView::SetAlpha(float alpha)
{
    for (const std::shared_ptr<TSprite>& picture : mPictures)
        picture->SetAlpha(alpha);
}

// Steering goes through here so that the copies stay opposite: the first at (264, 262) puts the
// second at (464, 362).
void PhotoExposeView::SetPicture(float x, float y, float scale)
{
    // The second copy mirrors the first about the focus point.
    mPictures[0]->SetPosition(x, y);
    mPictures[1]->SetPosition(2.0f * kFocusX - x, 2.0f * kFocusY - y);
    SetScales(scale);
}

// Puts both copies on one point. The callers pass the focus point, the one place where a copy and
// its mirror image coincide.
void PhotoExposeView::MovePicturesTo(float x, float y)
{
    for (const std::shared_ptr<TSprite>& picture : mPictures)
        picture->SetPosition(x, y);
}

void PhotoExposeView::Draw()
{
    DrawSpriteTree(*mRoot);
}

void PhotoExposeView::Advance()
{
    if (mState == 1)
        UpdateFinishing();
    else
        UpdateFrame();
}

// Clears the open time as well, since ShowTrigger does not and CloseOnPress measures from it. The
// ending is left to the next UpdateFrame, which finds the popup gone.
void PhotoExposeView::ClosePopup()
{
    mClosing = false;
    mPopupOpenTime = 0;
    if (mPopup)
    {
        mPopup->Clear();
        mRoot->RemoveChild(mPopup);
        mPopup.reset();
    }
    mPopupShown = false;
    if (mFeedback)
        mFeedback->OnMouseDown(TVec2(-1, -1));
}

// The order matters: the popup's countdown and the test for the ending come before the skip's
// early return, or a skipped view could never close its popup and finish.
void PhotoExposeView::UpdateFrame()
{
    const int ms = static_cast<int>(GameFrameTime());
    if (mPopupShown)
    {
        mPopupOpenTime += ms;
        if (mClosing)
        {
            mCloseCountdown -= ms;
            if (mCloseCountdown <= 0)
            {
                ClosePopup();
                return;
            }
        }
    }
    if (mExposed && !mPopupShown && mSolved)
    {
        mState = 1;
        Finish();
        return;
    }
    if (IsSkipped())
    {
        // Solved but not yet exposed counts too: a skipped view takes no
        // press, so the expose button could never be pressed.
        if (!mExposed)
            SolveOnSkip();
        return;
    }
    AddIdleTime();
    if (mFeedback)
        mFeedback->Update();
    // A solved puzzle stops here, so a target still standing from a held button can no longer pull
    // the pictures off the focus point.
    if (CheckSolved(ms))
        return;
    MoveFocus(ms);
    ChangeSize(ms);
    if (mFeedback && mFeedback->IsPopupShown())
        return;
    if (mHud)
        mHud->Update();
}

// Moves by the target's offset times 0.0015 per ms: a straight arrow over a 16 ms frame gives 50 *
// 0.024 = 1.2 px. It runs on each frame until the target is cleared, not once per press.
void PhotoExposeView::MoveFocus(int ms)
{
    if (mDirectionTargetX < 0 || mDirectionTargetY < 0)
        return;
    const float k = kMoveRate * static_cast<float>(ms);
    const TVec2 at = GetPicturePosition(0);
    float x = at.x + static_cast<float>(mDirectionTargetX - mFocuserX) * k;
    float y = at.y + static_cast<float>(mDirectionTargetY - mFocuserY) * k;
    // The limits hold the first copy alone; the mirrored one may pass the edge, as x 800 puts it
    // at -72.
    x = x < 0.0f ? 0.0f : x > 800.0f ? 800.0f : x;
    y = y < 0.0f ? 0.0f : y > 600.0f ? 600.0f : y;
    SetPicture(x, y, GetPictureScale(0));
    CountKey("FocuserClicks");
}

// Changes both axes of both copies by the same step, 0.004 in a 16 ms frame, so they stay equal in
// size. Going from scale 0.5 to 1.5 takes about 4 seconds.
void PhotoExposeView::ChangeSize(int ms)
{
    if (mSizeTargetX < 0 || mSizeTargetY < 0)
        return;
    // The upper button enlarges, the lower one reduces.
    const float step = (mSizeTargetY < mSizeY ? kSizeRate : -kSizeRate) * static_cast<float>(ms);
    for (const std::shared_ptr<TSprite>& picture : mPictures)
    {
        TMat3& m = picture->GetSpec().mMatrix;
        for (float* scale : {&m[0].x, &m[1].y})
        {
            *scale += step;
            *scale = *scale < kMinScale ? kMinScale : *scale > kMaxScale ? kMaxScale : *scale;
        }
    }
    CountKey("SizingClicks");
}

// Works on the first copy alone, the second being its mirror image. Both tests must hold together,
// frame after frame, until the hold time is used up.
bool PhotoExposeView::CheckSolved(int ms)
{
    if (mSolved)
        return true;
    const float w = GetPictureWidth();
    const TVec2 at = GetPicturePosition(0);
    const float vx = at.x - kFocusX;
    const float vy = at.y - kFocusY;
    if ((w - kSolvedWidth) * (w - kSolvedWidth) < kWidthTolerance && vx * vx + vy * vy < kPositionTolerance)
    {
        // Returning false keeps the controls live during the hold, so the player can still drift
        // out. At 16 ms a frame, 63 frames bring 1000 down to -8 and the next one solves the
        // puzzle.
        if (mHoldTimeLeft >= 1)
        {
            mHoldTimeLeft -= ms;
            return false;
        }
        // Only the position snaps; the width keeps whatever value within its tolerance the player
        // left it at.
        MovePicturesTo(kFocusX, kFocusY);
        SetAlpha(kSolvedAlpha);
        SetKey("photoexpose_won", 1);
        mSolved = true;
        // The overlay points down at the expose button.
        if (mFeedback)
            mFeedback->ShowPointer(TVec2(kPointerX, kPointerY), 180.0f, true, 0);
        DisableControls();
        mExposeButton->SetState(HudButton::kNormal);
        return true;
    }
    SetAlpha(kLooseAlpha);
    SetKey("photoexpose_won", 0);
    mSolved = false;
    // Leaving the tolerance for a single frame starts the full hold again, so sweeping across the
    // focus point does not add up to a solution.
    mHoldTimeLeft = kHoldTime;
    return false;
}

void PhotoExposeView::DisableControls()
{
    for (const std::shared_ptr<HudButton>& button : mDirectionButtons)
        button->SetState(HudButton::kDisabled);
    for (const std::shared_ptr<HudButton>& button : mSizeButtons)
        button->SetState(HudButton::kDisabled);
    HideSkip(this);
}

// Corrects one fault per call and leaves the solving to CheckSolved, so the hold must still run
// after the last correction. The hint is counted even when nothing is left to correct.
void PhotoExposeView::UseHint()
{
    ++mHintsUsed;
    SetKey("HintsUsed", mHintsUsed);
    PlayWidgetSound(kHintSound);
    const TVec2 at = GetPicturePosition(0);
    const float w = GetPictureWidth();
    const int width = WidthOf(mPictures[0]->GetTexture());
    // One of position across, position down and size, in that order. A
    // coordinate off by more than 2 px is fixed; so is one off by less while
    // the position still fails its tolerance (2 px away on one axis, or a
    // little on both), else the hints could never bring such a start home.
    const float vx = at.x - kFocusX;
    const float vy = at.y - kFocusY;
    // With both offsets at 1.5 px the sum is 4.5 and fails, though neither passes 2 px. The first
    // hint zeroes x, leaving 2.25, which passes, so the next hint goes on to the size.
    const bool placed = vx * vx + vy * vy < kPositionTolerance;
    if (std::fabs(vx) > 2.0f || (!placed && vx != 0.0f))
    {
        // Each copy keeps its own y; at the focus point's x they are still mirror images of each
        // other.
        for (int i = 0; i < 2; ++i)
            mPictures[i]->SetPosition(kFocusX, GetPicturePosition(i).y);
    }
    else if (std::fabs(vy) > 2.0f || (!placed && vy != 0.0f))
    {
        for (int i = 0; i < 2; ++i)
            mPictures[i]->SetPosition(GetPicturePosition(i).x, kFocusY);
    }
    else if ((w - kSolvedWidth) * (w - kSolvedWidth) >= kWidthTolerance && width > 0)
    {
        SetScales(kSolvedWidth / static_cast<float>(width));
    }
}

// Sets both flags before showing the popup, so that its closing, or the lack of one, satisfies the
// test for the ending. The exposed flag also keeps this from running again on the next skipped
// frame.
void PhotoExposeView::SolveOnSkip()
{
    MovePicturesTo(kFocusX, kFocusY);
    const int width = WidthOf(mPictures[0]->GetTexture());
    if (width > 0)
        SetScales(kSolvedWidth / static_cast<float>(width));
    mSolved = true;
    mExposed = true;
    if (mFeedback)
        mFeedback->HidePointers();
    ShowTrigger(0);
}

void PhotoExposeView::Expose()
{
    mExposed = true;
    if (mFeedback)
        mFeedback->HidePointers();
    ShowTrigger(0);
    PlayWidgetSound(kExposeSound);
    HideSkip(this);
}

void PhotoExposeView::Finish()
{
    // A skipped puzzle ends quietly and sooner.
    const bool skipped = IsSkipped();
    mEnding.Start(*mRoot, kBannerLayer, skipped ? kSkippedFinishDelay : kFinishDelay, skipped, this);
}

void PhotoExposeView::UpdateFinishing()
{
    mEnding.Step();
}

// Keeps the popup up for at least 2000 ms: a press at 600 ms leaves 1400 to go, one at 1900 leaves
// 100, and one at 5000 gets the fixed 500.
void PhotoExposeView::CloseOnPress()
{
    mClosing = true;
    mCloseCountdown = mPopupOpenTime < kPopupMinimumTime ? kPopupMinimumTime - mPopupOpenTime : kPopupLateDelay;
}

bool PhotoExposeView::OnMouseDown(const TWindowPoint& p)
{
    return mState == 0 && HandleMouseDown(Point(p));
}

// Offers the press from the top down: popup, overlay, arrows, size buttons, expose button, HUD.
// The popup comes before the skip test because a skipped view still needs the press that closes
// it.
bool PhotoExposeView::HandleMouseDown(const TVec2& point)
{
    SetKey("minigame_idletime", 0);
    if (mPopupShown)
    {
        // Once closing is armed, further presses go to the popup and cannot restart the countdown.
        if (mClosing && mPopup)
            mPopup->OnMouseDown(point);
        else
            CloseOnPress();
        return true;
    }
    if (IsSkipped())
        return true;
    if (mFeedback && mFeedback->OnMouseDown(point))
    {
        // The overlay took this press, so buttons held until now are let go and their movement
        // stops.
        HandleMouseUp(point);
        return true;
    }
    if (mFeedback && mFeedback->IsPopupShown())
        return true;
    bool taken = false;
    // The loop does not stop at the first taker; should two buttons accept the press, the later
    // one sets the target.
    for (int i = 0; i < kDirectionCount; ++i)
        if (mDirectionButtons[i]->OnMouseDown(point))
        {
            SetDirectionTarget(i);
            taken = true;
        }
    if (taken)
        return true;
    for (const std::shared_ptr<HudButton>& button : mSizeButtons)
        if (button->OnMouseDown(point))
        {
            // The button's own position becomes the target; ChangeSize compares its y with the
            // divide to choose between growing and shrinking.
            const TVec3& at = button->GetSpec().mMatrix[2];
            mSizeTargetX = static_cast<int>(at.x);
            mSizeTargetY = static_cast<int>(at.y);
            taken = true;
        }
    if (taken)
        return true;
    if (mExposeButton->OnMouseDown(point))
    {
        Expose();
        return true;
    }
    if (!mHud)
        return false;
    mHud->OnMouseDown(point);
    return mHud->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mHud), 1, -1);
}

// Passes the release to the buttons wherever it fell and clears both targets, so letting go
// anywhere stops the movement.
void PhotoExposeView::HandleMouseUp(const TVec2& point)
{
    for (const std::shared_ptr<HudButton>& button : mDirectionButtons)
        button->OnMouseUp(point);
    for (const std::shared_ptr<HudButton>& button : mSizeButtons)
        button->OnMouseUp(point);
    mExposeButton->OnMouseUp(point);
    mDirectionTargetX = mDirectionTargetY = -1;
    mSizeTargetX = mSizeTargetY = -1;
}

bool PhotoExposeView::OnMouseUp(const TWindowPoint& p)
{
    if (mState != 0)
        return false;
    const TVec2 point = Point(p);
    if (mPopupShown && mPopup)
        mPopup->OnMouseUp(point);
    if (IsSkipped())
        return true;
    // Comes before the overlay's test, so a release stops the movement even while a message is up.
    HandleMouseUp(point);
    if (mFeedback && mFeedback->IsPopupShown())
        return true;
    // The HUD's buttons act on release: the code it returns is carried out here, with this view's
    // own hint supplied for the hint code.
    if (mHud)
        RunHudCode(this, *mHud, mFeedback.get(), mHud->OnMouseUp(point), [this] { UseHint(); });
    return false;
}

bool PhotoExposeView::OnMouseMove(const TWindowPoint& p)
{
    if (mState != 0)
        return false;
    const TVec2 point = Point(p);
    if (mPopupShown && mPopup)
        mPopup->OnMouseMove(point);
    if (IsSkipped())
        return true;
    if (mFeedback && mFeedback->IsPopupShown())
    {
        // A message that appears while a button is held ends the hold at the next mouse move.
        HandleMouseUp(point);
        return true;
    }
    bool taken = false;
    for (int i = 0; i < kDirectionCount; ++i)
        if (mDirectionButtons[i]->OnMouseMove(point))
        {
            // Sliding onto another arrow with the button down steers that way, while mere hovering
            // sets no target. Sliding off the arrows does not clear the last one here; release or
            // leaving does.
            if (mDirectionButtons[i]->GetState() == HudButton::kPressed)
                SetDirectionTarget(i);
            taken = true;
        }
    for (const std::shared_ptr<HudButton>& button : mSizeButtons)
        if (button->OnMouseMove(point))
        {
            if (button->GetState() == HudButton::kPressed)
            {
                const TVec3& at = button->GetSpec().mMatrix[2];
                mSizeTargetX = static_cast<int>(at.x);
                mSizeTargetY = static_cast<int>(at.y);
            }
            taken = true;
        }
    if (taken)
        return true;
    mExposeButton->OnMouseMove(point);
    if (mHud)
        mHud->OnMouseMove(point);
    return false;
}

// A release outside would not be seen here, so the targets are dropped at once. The buttons'
// states stay as they are, and one still pressed can set its target again on the next move.
bool PhotoExposeView::OnMouseLeave()
{
    if (mState != 0)
        return false;
    if (IsSkipped())
        return true;
    mDirectionTargetX = mDirectionTargetY = -1;
    mSizeTargetX = mSizeTargetY = -1;
    return false;
}
