/*
 * Drives the bottle, the tank and the printed labels of a pH-balance puzzle, each as a small state
 * machine whose SetState also picks textures and positions. The mouse handlers test a point
 * against opaque pixels and move a piece from resting to highlighted to carried. A pour is a
 * countdown: Update takes the frame time off it and, at zero, puts the bottle back in the hand and
 * the tank back in its earlier state. The tank keeps a whole target apart from the pH it shows,
 * and Glide closes the gap through SetDisplay. A stuck label is positioned by the bottle that
 * carries it.
 */
#include "game/minigames/photopoursprites.h"

#include <cmath>

#include "game/framework/contentvalues.h"
#include "game/framework/widgetsupport.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"

namespace
{
const char* const kBottle = "minigames/photo/pour/bottle";
const char* const kBottleHighlight = "minigames/photo/pour/bottle_highlight";
const char* const kCanister = "minigames/photo/pour/canister";
const char* const kCanisterHighlight = "minigames/photo/pour/canisterhighlight";
const char* const kStrip = "minigames/photo/pour/phstrip";
const char* const kFixedIndicator = "minigames/photo/pour/indicatorfix";
const char* const kMovingIndicator = "minigames/photo/pour/indicatormoving";
const char* const kBottlePouring = "minigames/photo/pour/bottlepouring";
const char* const kLabel = "minigames/photo/pour/label";
const char* const kLabelHighlight = "minigames/photo/pour/label_highlight";
const char* const kTextFont = "fonts/dialogfont.mvec";

std::shared_ptr<TTexture> Picture(const char* name)
{
    return TTexture::Get(name, 0);
}

// A texture that is missing counts as height 0, so the layout sums that use it still give a usable
// position.
int HeightOf(const std::shared_ptr<TTexture>& texture)
{
    return texture ? texture->GetHeight() : 0;
}

// A hit on an opaque pixel of the sprite or a child, under its parent's state.
bool Hits(TSprite& sprite, const TVec2& point)
{
    return sprite.HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(sprite), 1, -1);
}

// Upright, scale 1, at the point.
void PlaceUpright(TSprite& sprite, const TVec2& point)
{
    sprite.GetSpec().mMatrix.SetIdentity();
    sprite.SetPosition(point.x, point.y);
}

// Scale 1 on both axes, turn and position kept.
void ResetScale(TSprite& sprite)
{
    // Position and angle are read out before SetIdentity wipes them; the angle comes from the
    // direction of the first axis, which a uniform scale does not change.
    TMat3& m = sprite.GetSpec().mMatrix;
    const TVec2 position(m[2].x, m[2].y);
    const float angle = std::atan2(m[0].y, m[0].x);
    m.SetIdentity();
    if (angle != 0.0f)
        m.Rotate(angle);
    sprite.SetPosition(position.x, position.y);
}

TVec2 PositionOf(const TSprite& sprite)
{
    return TVec2(sprite.GetSpec().mMatrix[2].x, sprite.GetSpec().mMatrix[2].y);
}
} // namespace

// ---------------------------------------------------------------------------
// PhotoPourBottle

const TClassId PhotoPourBottle::ClassId = &PhotoPourBottle::ClassId;

std::shared_ptr<PhotoPourBottle> PhotoPourBottle::Create(int layer, const TVec2& home)
{
    auto bottle = std::make_shared<PhotoPourBottle>(layer);
    bottle->mHome = home;
    // The image is a child rather than the bottle's own texture, so SetState can lift it off the
    // bottle's position while that position stays on the pointer.
    bottle->mPicture = TSprite::Create(0, Picture(kBottle));
    bottle->AddChild(bottle->mPicture);
    bottle->mState = kAtHome;
    PlaceUpright(*bottle, home);
    return bottle;
}

PhotoPourBottle::PhotoPourBottle(int layer) : TSprite(layer) {}

PhotoPourBottle::~PhotoPourBottle() = default;

bool PhotoPourBottle::Hit(const TVec2& point)
{
    return Hits(*this, point);
}

void PhotoPourBottle::SetState(int state)
{
    // Kept before mState is overwritten, because the kHeld case places the bottle differently when
    // it comes out of a pour.
    const int previous = mState;
    mState = state;
    // Only the held bottle hangs above its position; it stands, and tilts,
    // around it.
    mPicture->SetPosition(0.0f, 0.0f);
    switch (state)
    {
    case kAtHome:
        PlaceUpright(*this, mHome);
        mPicture->SetTexture(Picture(kBottle));
        break;
    case kHighlighted:
        ResetScale(*this);
        mPicture->SetTexture(Picture(kBottleHighlight));
        break;
    case kHeld:
        // After a pour the bottle's own position is still the pouring spot, so it returns to the
        // last pointer position instead. From any other state it stays where it is. PlaceUpright
        // also removes the tilt of the pour.
        PlaceUpright(*this, previous == kPouring ? mLastMouse : PositionOf(*this));
        mPicture->SetTexture(Picture(kBottle));
        // Half the picture's height plus the clearance: a picture 100 high is moved to y -54,
        // which leaves its lower edge 4 above the pointer.
        mPicture->SetPosition(0.0f, -(static_cast<float>(HeightOf(mPicture->GetTexture())) / 2.0f + kHeldClearance));
        break;
    case kPouring:
        // Starting from identity keeps the tilt at kPourAngle whatever rotation or scale the
        // matrix held before.
        GetSpec().mMatrix.SetIdentity();
        GetSpec().mMatrix.Rotate(kPourAngle);
        SetPosition(kPourX, kPourY);
        mPicture->SetTexture(Picture(kBottle));
        mPourTimeLeft = kPourTime;
        break;
    default:
        break;
    }
    // Runs after the switch because the label follows the picture's offset, which is final only
    // now.
    PlaceLabel();
}

void PhotoPourBottle::SetLabel(const std::shared_ptr<PhotoPourLabel>& label)
{
    mLabel = label;
    PlaceLabel();
}

void PhotoPourBottle::PlaceLabel()
{
    // A label in another state is placed by its own code and is left alone here. On a held bottle
    // with a picture 100 high, y becomes 20 - 54 = -34, so the label keeps its place on the glass.
    if (mLabel && (mLabel->GetState() == PhotoPourLabel::kStuck || mLabel->GetState() == PhotoPourLabel::kHighlightedStuck))
        mLabel->SetPosition(PhotoPourLabel::kStuckX, PhotoPourLabel::kStuckY + PositionOf(*mPicture).y);
}

bool PhotoPourBottle::OnMouseMove(const TVec2& point)
{
    // Recorded in every state, also while pouring, since SetState(kHeld) reads it when the pour
    // ends.
    mLastMouse = point;
    if (mState == kHeld)
    {
        SetPosition(point.x, point.y);
        return true;
    }
    // True is returned on the move that enters the highlight, but not while the pointer rests on
    // the bottle or leaves it. The view plays its mouse-over sound on that result, so it sounds
    // once per entry.
    const bool hit = Hit(point);
    if (mState == kHighlighted && !hit)
    {
        SetState(kAtHome);
        return false;
    }
    if (mState == kAtHome && hit)
    {
        SetState(kHighlighted);
        return true;
    }
    return false;
}

bool PhotoPourBottle::OnMouseDown(const TVec2& point)
{
    // A miss sends the bottle home from any state. A hit lifts it only if it was highlighted, so a
    // held bottle is put down by any click that reaches this method.
    if (!Hit(point))
    {
        SetState(kAtHome);
        return false;
    }
    if (mState == kHighlighted)
    {
        SetState(kHeld);
        SetPosition(point.x, point.y);
        return true;
    }
    SetState(kAtHome);
    return true;
}

void PhotoPourBottle::Update()
{
    // Only a pouring bottle counts down. Setting kHeld at the end also moves it from the tank back
    // to the pointer.
    if (mState != kPouring)
        return;
    mPourTimeLeft -= static_cast<int>(GameFrameTime());
    if (mPourTimeLeft <= 0)
        SetState(kHeld);
}

// ---------------------------------------------------------------------------
// PhotoPourCanister

const TClassId PhotoPourCanister::ClassId = &PhotoPourCanister::ClassId;

std::shared_ptr<PhotoPourCanister> PhotoPourCanister::Create(int layer)
{
    auto canister = std::make_shared<PhotoPourCanister>(layer);
    // Build has to come first: SetState changes the body and the pouring picture, which do not
    // exist before it.
    canister->Build();
    canister->SetState(kNormal);
    return canister;
}

PhotoPourCanister::PhotoPourCanister(int layer) : TSprite(layer)
{
    // Acid red, neutral green, alkaline blue.
    for (int i = 0; i < kColourCount; ++i)
        mColours[i] = i <= 5 ? TVec4(1, 0, 0, 1) : i <= 8 ? TVec4(0, 1, 0, 1) : TVec4(0, 0, 1, 1);
}

PhotoPourCanister::~PhotoPourCanister() = default;

// Assembles the tank's child sprites. The offsets are relative to the tank's own position, and
// those that depend on picture sizes use the loaded textures' heights.
void PhotoPourCanister::Build()
{
    std::shared_ptr<TTexture> body = Picture(kCanister);
    std::shared_ptr<TTexture> strip = Picture(kStrip);
    std::shared_ptr<TTexture> pouring = Picture(kBottlePouring);
    const float ch = static_cast<float>(HeightOf(body));
    const float sh = static_cast<float>(HeightOf(strip));
    const float bh = static_cast<float>(HeightOf(pouring));

    mStrip = TSprite::Create(0, strip);
    // Lets the strip's top edge overlap the body's lower end. With a body 200 high and a strip 60
    // high, y is 100 - 40 + 30 = 90, so the strip reaches from 60 to 120 while the body ends at
    // 90.
    mStrip->SetPosition(-16.0f, ch / 2.0f - 40.0f + sh / 2.0f);
    AddChild(mStrip);
    mBody = TSprite::Create(0, body);
    mBody->SetPosition(0.0f, -10.0f);
    AddChild(mBody);
    // 14 px into the strip is where pH 7 lies.
    mFixedIndicator = TSprite::Create(0, Picture(kFixedIndicator));
    // Agrees with the formula in SetDisplay, where pH 7 gives 7 * 230 / 14 - 101 = 14. Change both
    // together, or the two indicators no longer meet at the solved value.
    mFixedIndicator->SetPosition(14.0f, -10.0f);
    mStrip->AddChild(mFixedIndicator);
    mMovingIndicator = TSprite::Create(0, Picture(kMovingIndicator));
    mMovingIndicator->SetPosition(14.0f, -10.0f);
    mStrip->AddChild(mMovingIndicator);

    mTargetText = TTextSprite::Create(100, 32, 5, kTextFont, 16, TVec4(0, 1, 0, 1), 0);
    mTargetText->SetPosition(0.0f, 80.0f);
    mTargetText->SetText(GameText("photo_pour_target"));
    AddChild(mTargetText);
    mValueText = TTextSprite::Create(150, 40, 5, kTextFont, 40, TVec4(0, 1, 0, 1), 0);
    mValueText->SetPosition(0.0f, 30.0f);
    mLastText = MakePhText(mTargetPh);
    mValueText->SetText(mLastText);
    AddChild(mValueText);
    // Directly above the body, behind it.
    mPouring = TSprite::Create(-1, pouring);
    mPouring->SetPosition(60.0f, -(bh + ch) / 2.0f);
    AddChild(mPouring);
}

TString PhotoPourCanister::MakePhText(int ph)
{
    return GameText("photo_pour_ph") + TString(" ") + TString::Format("%d", ph);
}

// Sets both values, so nothing glides afterwards. The value is not clamped here; the caller must
// pass 0 to kMaxPh.
void PhotoPourCanister::SetPh(int ph)
{
    mTargetPh = ph;
    mShownPh = static_cast<float>(ph);
    SetDisplay(mShownPh);
}

void PhotoPourCanister::AddPh(int amount)
{
    // The saturating sum keeps an extreme amount from overflowing before the clamp. What the clamp
    // cuts off is lost: 12 plus 5 stops at 14, and a following -5 gives 9, not 7 + 5 again.
    int target = SaturatingAdd(mTargetPh, amount);
    if (target < 0)
        target = 0;
    if (target > kMaxPh)
        target = kMaxPh;
    mTargetPh = target;
}

void PhotoPourCanister::SetDisplay(float ph)
{
    // The cast drops the fraction, so a rising 6.9 still reads 6 while the indicator already
    // stands almost at 7.
    mLastText = MakePhText(static_cast<int>(ph));
    mValueText->SetText(mLastText);
    mValueText->SetColor(ColourAt(ph));
    const TVec2 at = PositionOf(*mMovingIndicator);
    // Maps 0..14 onto x from -101 to 129 in the strip's coordinates; the height is kept. For pH
    // 3.5 this gives 57.5 - 101 = -43.5.
    mMovingIndicator->SetPosition(ph * 230.0f / 14.0f - 101.0f, at.y);
}

TVec4 PhotoPourCanister::ColourAt(float ph) const
{
    // The table ends at index 13 while the pH can reach 14, so both neighbours are clamped; 13.5
    // and 14 take the last entry unblended.
    auto clamp = [](int i) { return i < 0 ? 0 : i > kColourCount - 1 ? kColourCount - 1 : i; };
    const int e = clamp(static_cast<int>(std::floor(ph)));
    const int f = clamp(static_cast<int>(std::ceil(ph)));
    if (e == f)
        return mColours[e];
    // The fraction above the lower entry weights the blend. For 5.25, red at 5 and green at 6 with
    // t = 0.25 give (0.75, 0.25, 0, 1).
    const float t = ph - static_cast<float>(e);
    const TVec4& a = mColours[e];
    const TVec4& b = mColours[f];
    return TVec4(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w));
}

void PhotoPourCanister::Glide()
{
    const float target = static_cast<float>(mTargetPh);
    // The exact comparison works because the landing below assigns the target itself and does not
    // add up to it.
    if (mShownPh == target)
        return;
    const float gap = target - mShownPh;
    // At 16 ms a frame moves the display by 0.032, and a change of 3 takes about 1500 ms. A larger
    // change glides on after the pour's countdown.
    const float size = kGlidePerMs * static_cast<float>(GameFrameTime());
    const float step = gap > 0.0f ? size : -size;
    // The last step lands exactly on the whole target. Steps of 0.002 x ms
    // are not exact in binary, so a step that would fall short of the
    // target by a rounding error lands on it too.
    if (step * step < gap * gap && std::fabs(gap) - size > kLandingSlack)
        mShownPh += step;
    else
        mShownPh = target;
    SetDisplay(mShownPh);
}

void PhotoPourCanister::SetState(int state)
{
    // A pour returns to this state. Asking for kPouring during a pour would store kPouring here
    // and the pour would restart itself each time it ended; the view prevents that by ignoring
    // clicks while the tank pours.
    mPreviousState = mState;
    switch (state)
    {
    case kHighlighted:
        mState = kHighlighted;
        mBody->SetTexture(Picture(kCanisterHighlight));
        mPouring->SetVisible(false);
        break;
    // The body's texture is left as it was, so a highlighted tank stays highlighted throughout the
    // pour.
    case kPouring:
        mState = kPouring;
        mPourTimeLeft = kPourTime;
        mPouring->SetVisible(true);
        break;
    default:
        mState = kNormal;
        mBody->SetTexture(Picture(kCanister));
        mPouring->SetVisible(false);
        break;
    }
}

void PhotoPourCanister::Update()
{
    // Glides in every state, because the display may still be on its way when the pour is over.
    Glide();
    if (mState != kPouring)
        return;
    if (mPourTimeLeft > 0)
        mPourTimeLeft -= static_cast<int>(GameFrameTime());
    if (mPourTimeLeft <= 0)
        SetState(mPreviousState);
}

// ---------------------------------------------------------------------------
// PhotoPourLabel

const TClassId PhotoPourLabel::ClassId = &PhotoPourLabel::ClassId;

std::shared_ptr<PhotoPourLabel> PhotoPourLabel::Create(int layer, int index, const TVec2& home)
{
    auto label = std::make_shared<PhotoPourLabel>(layer);
    label->mIndex = index;
    label->mHome = home;
    label->mNormal = Picture(kLabel);
    label->mHighlight = Picture(kLabelHighlight);
    const unsigned width = label->mNormal ? static_cast<unsigned>(label->mNormal->GetWidth()) : 0;
    const unsigned height = label->mNormal ? static_cast<unsigned>(label->mNormal->GetHeight()) : 0;
    // The text must exist before SetState below, which writes the amount into it. If the texture
    // is missing, it gets size 0 by 0.
    label->mText = TTextSprite::Create(width, height, 5, kTextFont, static_cast<int>(height), TVec4(0, 0, 0, 1), 0);
    label->AddChild(label->mText);
    label->SetState(kAtHome);
    return label;
}

PhotoPourLabel::PhotoPourLabel(int layer) : TSprite(layer) {}

PhotoPourLabel::~PhotoPourLabel() = default;

TString PhotoPourLabel::AmountText(int amount)
{
    // Only a positive number needs its sign added; the plain format already writes the minus, and
    // zero stays unsigned.
    return amount > 0 ? TString::Format("+%d", amount) : TString::Format("%d", amount);
}

void PhotoPourLabel::SetAmount(int amount)
{
    mAmount = amount;
    mText->SetText(AmountText(amount));
}

void PhotoPourLabel::SetTextColor(const TVec4& color)
{
    mText->SetColor(color);
}

bool PhotoPourLabel::Hit(const TVec2& point)
{
    return Hits(*this, point);
}

void PhotoPourLabel::SetState(int state)
{
    mState = state;
    // Saved before the matrix is reset, so that highlighting or lifting the label leaves it where
    // it is. Only the resting states at home and on a bottle have fixed places.
    const TVec2 at = PositionOf(*this);
    GetSpec().mMatrix.SetIdentity();
    switch (state)
    {
    case kAtHome:
        SetPosition(mHome.x, mHome.y);
        break;
    case kStuck:
        // These are the bottle's coordinates, so the label has to become a child of that bottle;
        // PhotoPourBottle::PlaceLabel then adds the offset of the picture.
        SetPosition(kStuckX, kStuckY);
        break;
    default:
        SetPosition(at.x, at.y);
        break;
    }
    const bool highlighted = state == kHighlightedAtHome || state == kHighlightedStuck;
    SetTexture(highlighted ? mHighlight : mNormal);
    mText->SetText(AmountText(mAmount));
}

bool PhotoPourLabel::OnMouseMove(const TVec2& point)
{
    if (mState == kDragged)
    {
        SetPosition(point.x, point.y);
        return true;
    }
    // As with the bottle, true marks only the move onto the label, so the view's sound plays once
    // per entry.
    const bool hit = Hit(point);
    switch (mState)
    {
    case kHighlightedAtHome:
        if (!hit)
            SetState(kAtHome);
        return false;
    case kAtHome:
        if (hit)
            SetState(kHighlightedAtHome);
        return hit;
    case kHighlightedStuck:
        if (!hit)
            SetState(kStuck);
        return false;
    case kStuck:
        if (hit)
            SetState(kHighlightedStuck);
        return hit;
    default:
        return false;
    }
}

bool PhotoPourLabel::OnMouseDown(const TVec2& point)
{
    const bool hit = Hit(point);
    switch (mState)
    {
    case kHighlightedAtHome:
        SetState(hit ? kDragged : kAtHome);
        return hit;
    case kHighlightedStuck:
        SetState(hit ? kDragged : kStuck);
        return hit;
    case kStuck:
        if (hit)
            SetState(kDragged);
        return hit;
    default:
        // Reached by a dragged label too, which is how the view drops one that was clicked away
        // from any bottle. A label at home is lifted only if an earlier move highlighted it.
        SetState(kAtHome);
        return false;
    }
}
