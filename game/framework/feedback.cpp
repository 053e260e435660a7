/*
 * Runs a tutorial overlay: the show methods put sprites on the layer and set a fade state or a
 * time left, and the per-frame Update moves those values on until the sprites are hidden or
 * removed. CheckTriggers comes early in that tick, so a message it shows can take its first fade
 * step in the same frame. A step that has fired is marked in mSentinels, saved per level with the
 * play time. SetClock has to precede Start, which makes the pointers and the highlight; until they
 * exist, the calls that show them do nothing.
 */
#include "game/framework/feedback.h"

#include <algorithm>

#include "app/tgamestate.h"
#include "data/stringtable.h"
#include "game/framework/curprofile.h"
#include "game/framework/levelmanager.h"
#include "game/framework/popup.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/ttexture.h"
#include "sound/tsound.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"

namespace
{

const char kFeedbackClass = 0;

const char kPopupSound[] = "audio/sound/popup.ogg";
const char kDialogFont[] = "fonts/dialogfont.mvec";
constexpr int kTile = 32;
constexpr int kThoughtTime = 2500;
// Alpha per millisecond: a slot that starts at 0.5 is opaque after 125 ms, and an opaque one takes
// 250 ms to vanish.
constexpr float kSlotFadePerMs = 0.004f;
constexpr float kDegrees = 0.017453292f;

// Play time and the timed slots count game time; the bubble fades and the thought timer count real
// time.
uint32_t FrameTime(bool realTime)
{
    return realTime ? RealFrameTime() : GameFrameTime();
}

void SetState(const char* key, int value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, value);
}

// Without a game state every key reads as 0, so TryStep holds back a step whose minimum value is
// above 0.
int GetStateInt(const TString& key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key).ToInt() : 0;
}

} // namespace

const TClassId Feedback::ClassId = &kFeedbackClass;

// These spellings, the triple t included, are the keys in both the game state and the profile;
// changing one loses the value already saved under it.
const char* const Feedback::kTutorialFlags[9] = {
    "tut_silhouette_done", "tut_silhouettte_started", "tut_silhouettte_obj",
    "tut_inventory_done",  "tut_battery_done",        "tut_hint_done",
    "tut_ctd_done",        "tut_popup_yes",           "tut_popup_no"};

std::shared_ptr<Feedback> Feedback::Create(int layer)
{
    return std::make_shared<Feedback>(layer);
}

Feedback::Feedback(int layer) : TSprite(layer)
{
    // The bubbles are made here because the update and mouse methods use them without a null
    // check. The show methods later replace the message and thought bubbles with ones sized to
    // their text.
    mPopupBubble = SpeechBubble::Create(0, 2, 2);
    mMessageBubble = SpeechBubble::Create(0, 2, 2);
    mThoughtBubble = SpeechBubble::Create(0, 2, 2);
    mPopupBubble->SetAlpha(0.0f);
    mMessageBubble->SetAlpha(0.0f);
    // The flags start at 0 except the one that starts at -1. Both sides are wrapped in TString so
    // that the characters are compared, not the addresses of two literals.
    for (const char* flag : kTutorialFlags)
        SetState(flag, TString(flag) == TString("tut_silhouettte_obj") ? -1 : 0);
}

Feedback::~Feedback()
{
    // Released in the order the overlay holds them from its end.
    mPopup.reset();
    for (auto& effect : mEffects)
        effect.sprite.reset();
    for (auto& image : mImages)
        image.sprite.reset();
    mThoughtBubble.reset();
    mPopupSound.reset();
    mHighlight.reset();
    for (auto& pointer : mPointers)
        pointer.reset();
    mMessageBubble.reset();
    mPopupBubble.reset();
}

bool Feedback::HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth)
{
    // The children are placed relative to the overlay, so they are tested against its own spec
    // combined with the parent's.
    const TDrawSpec spec = TDrawSpec::Combine(mSpec, parent);
    // The pixel test reads the pictures' own alpha, not the fade: a faded-out
    // part (a dismissed popup, the bubbles made at construction) would still
    // catch clicks, so only parts with some alpha count.
    auto hits = [&](TSprite* part)
    { return part && part->GetSpec().mAlpha > 0.0f && part->HitTest(x, y, spec, threshold, depth); };
    if (hits(mPopup.get()) || hits(mPopupBubble.get()) || mPopupBubbleRect.Contains(x, y))
        return true;
    return hits(mMessageBubble.get());
}

// Slots of timed pictures and effects

template <class T, int N> Feedback::TimedSlot<T>& Feedback::ChooseSlot(TimedSlot<T> (&slots)[N])
{
    for (TimedSlot<T>& slot : slots)
        if (!slot.sprite)
            return slot;
    // A slot that is already fading out has a time of 0 or less, so it is given up before one
    // still running: with 300, -16 and 120 left, the second goes. The returned slot is empty, and
    // the caller has to fill in both the sprite and the time.
    TimedSlot<T>* nearest = &slots[0];
    for (TimedSlot<T>& slot : slots)
        if (slot.left < nearest->left)
            nearest = &slot;
    RemoveChild(nearest->sprite);
    nearest->sprite.reset();
    return *nearest;
}

template <class T, int N> void Feedback::UpdateSlots(TimedSlot<T> (&slots)[N])
{
    // The fade-out starts only when the time is used up, so a picture shown for 1000 ms stays
    // about 250 ms longer. In a 16 ms frame alpha moves by 0.064.
    const int elapsed = static_cast<int>(FrameTime(false));
    for (TimedSlot<T>& slot : slots)
    {
        if (!slot.sprite)
            continue;
        float alpha = slot.sprite->GetSpec().mAlpha;
        if (slot.left > 0)
        {
            slot.left -= elapsed;
            slot.sprite->SetAlpha(std::min(1.0f, alpha + kSlotFadePerMs * static_cast<float>(elapsed)));
            continue;
        }
        alpha -= kSlotFadePerMs * static_cast<float>(elapsed);
        if (alpha > 0.0f)
        {
            slot.sprite->SetAlpha(alpha);
            continue;
        }
        slot.sprite->SetAlpha(0.0f);
        RemoveChild(slot.sprite);
        slot.sprite.reset();
    }
}

void Feedback::PlayEffect(const TString& name, int duration, const TVec2& position, const TVec2& scale)
{
    TimedSlot<TAnimatedSprite>& slot = ChooseSlot(mEffects);
    std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(0);
    sprite->SetClock(mClock);
    sprite->SetTexture(TAnimatedTexture::Get(name));
    AddChild(sprite);
    // Starting half transparent rather than at 0 makes the effect visible at once; UpdateSlots
    // brings it up to full alpha.
    sprite->SetAlpha(0.5f);
    sprite->GetSpec().mMatrix.Scale(scale.x, scale.y);
    sprite->SetPosition(position.x, position.y);
    sprite->Play("DoAnim");
    sprite->SetCurrentFrame(0);
    slot.sprite = sprite;
    slot.left = duration;
}

void Feedback::ShowImage(const TString& name, int duration, const TVec2& position)
{
    TimedSlot<TSprite>& slot = ChooseSlot(mImages);
    std::shared_ptr<TSprite> sprite = TSprite::Create(0, TTexture::Get(name));
    AddChild(sprite);
    sprite->SetAlpha(0.5f);
    sprite->SetPosition(position.x, position.y);
    slot.sprite = sprite;
    slot.left = duration;
}

void Feedback::UpdateEffects()
{
    UpdateSlots(mEffects);
}

void Feedback::UpdateImages()
{
    UpdateSlots(mImages);
}

// The per-frame tick and fades

void Feedback::Update()
{
    // Play time stands still while a popup is up, so reading it does not bring later steps closer.
    // The limit is checked before adding, so the total may pass it by less than one frame.
    if (mPlayTime < kMaxPlayTime && !IsPopupShown())
        mPlayTime += static_cast<int>(FrameTime(false));
    CheckTriggers();
    UpdatePopup();
    UpdateMessageBubble();
    UpdateThoughtBubble();
    UpdatePointers();
    UpdateHighlight();
    UpdateImages();
    UpdateEffects();
}

// The state is the caller's own field, which lets each bubble fade independently. In a 16 ms frame
// alpha goes from 0 to 16 and is cut to 1, or from 1 to -15 and is cut to 0. A sprite already at
// alpha 0 is left alone when fading out, so the end is reported once.
bool Feedback::Fade(TSprite& sprite, int& state)
{
    // The step is the frame time in milliseconds taken as alpha, so a fade
    // ends in the first frame that has any time.
    const float step = static_cast<float>(FrameTime(true));
    float alpha = sprite.GetSpec().mAlpha;
    if (state == kFadingIn && alpha < 1.0f)
    {
        alpha += step;
        if (alpha > 1.0f)
        {
            alpha = 1.0f;
            state = kSteady;
        }
        sprite.SetAlpha(alpha);
    }
    else if (state == kFadingOut && alpha > 0.0f)
    {
        alpha -= step;
        if (alpha < 0.0f)
        {
            sprite.SetVisible(false);
            sprite.SetAlpha(0.0f);
            state = kSteady;
            return true;
        }
        sprite.SetAlpha(alpha);
    }
    return false;
}

void Feedback::UpdatePopup()
{
    mPopupBubble->UpdateTyping();
    if (mPopup)
        mPopup->Update();
    // The extra click area goes together with the bubble; left in place, it would go on catching
    // clicks where nothing is drawn.
    if ((mPopupState == kFadingIn || mPopupState == kFadingOut) && Fade(*mPopupBubble, mPopupState))
        mPopupBubbleRect = TRect(0, 0, 0, 0);
}

void Feedback::UpdateMessageBubble()
{
    mMessageBubble->UpdateTyping();
    Fade(*mMessageBubble, mMessageFade);
}

void Feedback::UpdateThoughtBubble()
{
    mThoughtBubble->UpdateTyping();
    // The timer waits until the fade-in is over, so the thought gets its full time at steady
    // alpha. After the fade-out the state turns steady with no time left and is set to fading out
    // again, which changes nothing at alpha 0.
    if (mThoughtFade != kSteady)
    {
        Fade(*mThoughtBubble, mThoughtFade);
        return;
    }
    if (mThoughtTime > 0)
        mThoughtTime -= static_cast<int>(FrameTime(true));
    if (mThoughtTime <= 0)
        mThoughtFade = kFadingOut;
}

// Messages, thoughts and popups

void Feedback::ShowMessage(const TString& label, bool addToHistory, bool showAtOnce)
{
    // The history stops growing at twenty labels: later messages are still shown, but they are not
    // stored and the cursor stays where it is.
    if (addToHistory && mHistoryCount < kHistorySize)
    {
        mHistory[mHistoryCount] = label;
        mHistoryCursor = mHistoryCount;
        ++mHistoryCount;
    }
    const TString text = GameText(label);
    int columns = 0, rows = 0;
    SpeechBubble::MeasureText(text, kDialogFont, 16, kTile, 7, &columns, &rows);
    TVec2 position;
    GetBubblePosition(&position, columns, rows);

    // The old bubble has to leave the layer before the pointer is replaced, or it would stay there
    // as a child that nothing here can reach.
    RemoveChild(mMessageBubble);
    mMessageBubble = SpeechBubble::Create(0, columns, rows);
    mMessageFade = kFadingIn;
    // At alpha 1 Fade has nothing to add, so the message stands complete from the first frame.
    mMessageBubble->SetAlpha(showAtOnce ? 1.0f : 0.0f);
    mMessageBubble->SetPosition(position.x, position.y);
    mMessageBubble->SetText(text);
    mMessageBubble->CompleteText();
    mMessageBubble->SetVisible(true);
    AddChild(mMessageBubble);
}

// Reckons 4 pixels per unit of text length and two 16-pixel lines per tile. A length of 40 gives
// 160 / 32 + 1 = 6 columns and 1 row; a length of 100 gives 13 columns, which becomes 10 columns
// and (2 * 16) / 32 + 1 = 2 rows.
void Feedback::EstimateBubbleSize(const TString& text, int* columns, int* rows)
{
    *columns = (text.Length() * 4) / kTile + 1;
    *rows = 1;
    if (*columns > 10)
    {
        *rows = ((*columns / 10 + 1) * 16) / kTile + 1;
        *columns = 10;
    }
}

// Subtracts half the bubble's size, counted with two extra tiles each way, so a centred bubble
// keeps its lower right corner at 744, 528 whatever its size. For 6 columns and 2 rows the result
// is 616, 464.
void Feedback::GetBubblePosition(TVec2* position, int columns, int rows)
{
    position->x = static_cast<float>(744 - ((columns + 2) * kTile) / 2);
    position->y = static_cast<float>(528 - ((rows + 2) * kTile) / 2);
}

void Feedback::ShowThought(const TVec2& position, const TString& text, const TString& secondText)
{
    const bool hasSecond = secondText.Length() > 0;
    const TString& measured = secondText.Length() > text.Length() ? secondText : text;
    const int alignment = TTextLayout::kCenter | TTextLayout::kCenterVertical;
    int columns = 2;
    int lines = SpeechBubble::CountLines(columns, measured, 16, alignment);
    // Widens the bubble a column at a time until the longer text fits on one line or the width
    // reaches 10 columns.
    while (lines >= 2 && columns <= 9)
    {
        ++columns;
        lines = SpeechBubble::CountLines(columns, measured, 16, alignment);
    }
    // Two text lines share a tile, rounded up, and a second text counts as one more line: 1 line
    // gives 1 row, 3 lines plus a second text give 5 / 2 = 2.
    const int rows = (lines + (hasSecond ? 1 : 0) + 1) / 2;
    const float half = static_cast<float>(((columns + 2) * kTile) / 2);
    // Keeps the bubble within the 800-pixel width. With 6 columns half is 128, so a requested x of
    // 750 becomes 672; y is taken as given.
    const float x = std::max(std::min(position.x, 800.0f - half), half);

    RemoveChild(mThoughtBubble);
    // The bubble is sized to its text in whole tiles, so a text laid from the
    // interior's top corner leaves the lower part of a tile empty; centred, it
    // sits in the middle of the bubble.
    mThoughtBubble = SpeechBubble::Create(0, columns, rows, TString(), TString(), TString(), true);
    mThoughtBubble->SetAlpha(0.0f);
    mThoughtBubble->SetPosition(x, position.y);
    mThoughtFade = kFadingIn;
    mThoughtBubble->SetVisible(true);
    AddChild(mThoughtBubble);
    mThoughtBubble->SetText(hasSecond ? text + "<br>" + secondText : text);
    mThoughtBubble->CompleteText();
    mThoughtTime = kThoughtTime;
}

TString Feedback::LevelThoughtLabel()
{
    LevelManager* levels = LevelManager::Get();
    // The label is lowered as a whole, so a level called "Attic" looks up "thought_attic_00".
    TString label = TString("thought_") + (levels ? levels->GetCurrentLevel() : TString()) + "_00";
    label.ToLower();
    const TString text = GameText(label);
    // An empty text and the table's missing-text marker both mean that the level has no thought.
    return text.Length() == 0 || text == TString(TStringTable::kMissingText) ? TString() : label;
}

void Feedback::ShowLevelThought()
{
    const TString label = LevelThoughtLabel();
    if (label.Length() == 0)
        return;
    ShowMessage(label, true, false);
    mPopupSound = TSound::Get(kPopupSound, 0, 1);
    if (mPopupSound)
        mPopupSound->Play(false);
}

void Feedback::ShowPopup(const std::shared_ptr<Popup>& popup)
{
    HidePointers();
    mPopupState = kPopupWaiting;
    if (mPopup)
        RemoveChild(mPopup);
    mPopup = popup;
    // A null popup just takes the previous one off the layer.
    if (!mPopup)
        return;
    mPopup->SetShown(true);
    AddChild(mPopup);
    PlayWidgetSound(kPopupSound);

    // "Click anywhere" in the popup's lower right corner area.
    std::shared_ptr<TTextSprite> caption = TTextSprite::Create(
        static_cast<unsigned>(std::max(0, mPopup->GetWidth())),
        static_cast<unsigned>(std::max(0, mPopup->GetHeight())),
        TTextLayout::kRight | TTextLayout::kCenterVertical, "fonts/gilsans.mvec", 12, TVec4(0, 0, 0, 1), 0);
    caption->SetText(GameText("tut_click_anywhere"));
    const int tile = mPopup->GetTileSize();
    const std::shared_ptr<SpeechBubble>& bubble = mPopup->GetBubble();
    // Half the bubble's extent less 6 pixels on each axis: with 32-pixel tiles and a bubble of 10
    // by 4, the caption goes to 154, 58.
    caption->SetPositionInt(tile * bubble->GetColumns() / 2 - 6, tile * bubble->GetRows() / 2 - 6);
    mPopup->AddChild(caption);
}

bool Feedback::IsPopupShown() const
{
    return mPopup && mPopup->IsShown();
}

void Feedback::DismissPopup()
{
    if (!IsPopupShown())
        return;
    // A waiting popup disappears at once, whereas the popup bubble is only marked here and fades
    // in UpdatePopup. The hidden popup stays in mPopup, but IsPopupShown turns false and play time
    // runs again.
    if (mPopupState == kPopupWaiting)
    {
        mPopupState = kSteady;
        mPopup->SetShown(false);
    }
    else
    {
        mPopupState = kFadingOut;
    }
    HidePointers();
}

void Feedback::HideMessage()
{
    mMessageFade = kFadingOut;
}

void Feedback::HideThought()
{
    mThoughtFade = kFadingOut;
}

// Prolongs a thought that is standing; a fade-out already under way is not called back.
void Feedback::RestartThoughtTimer()
{
    mThoughtTime = kThoughtTime;
}

void Feedback::ShowPreviousMessage()
{
    if (mHistoryCount < 1)
        return;
    auto back = [this]()
    {
        // Stepping back from the oldest entry wraps to the newest: with three entries, 0 becomes
        // 2.
        if (--mHistoryCursor < 0)
            mHistoryCursor = mHistoryCount - 1;
    };
    if (mMessageBubble->IsVisible())
    {
        back();
        // Not added to the history again, or looking back would itself fill the list and move the
        // cursor to its end.
        ShowMessage(mHistory[mHistoryCursor], false, false);
    }
    else
    {
        ShowMessage(mHistory[mHistoryCursor], false, false);
        back();
    }
}

void Feedback::TryStep(const TString& label, int index, int minimumPlayTime, const TString& stateKey,
                       int minimumValue, bool addToHistory)
{
    // Only the value 1 marks a step as done. An index outside the array is refused here, before it
    // can be used to read or write.
    if (index < 0 || index >= kSentinels || mSentinels[index] == 1 || mPlayTime < minimumPlayTime)
        return;
    if (stateKey.Length() > 0 && GetStateInt(stateKey) < minimumValue)
        return;
    ShowMessage(label, addToHistory, false);
    mSentinels[index] = 1;
}

// Mouse

bool Feedback::HitTestPopupBubble(const TVec2& point)
{
    // The rectangle counts even while the bubble is transparent, and is tested with the point cut
    // to whole pixels.
    return (mPopupBubble->GetSpec().mAlpha > 0.0f && mPopupBubble->HitsPoint(point, 1)) ||
           mPopupBubbleRect.Contains(TextTrunc(point.x), TextTrunc(point.y));
}

bool Feedback::OnMouseDown(const TVec2& point)
{
    // A visible popup bubble takes the click wherever it lands, so nothing beneath the overlay
    // reacts to it.
    if (mPopupBubble->GetSpec().mAlpha > 0.0f)
    {
        mPopupBubble->OnMouseDown(point);
        DismissPopup();
        return true;
    }
    if (mPopup)
    {
        // A click anywhere closes a shown popup.
        mPopup->OnMouseDown(point);
        DismissPopup();
    }
    if (mMessageBubble->GetSpec().mAlpha > 0.0f)
        HideMessage();
    // HideMessage only sets the fade state, so the message bubble still has its alpha here: a
    // click on it is taken, while a click elsewhere hides it without being taken on its account.
    return HitTest(TextTrunc(point.x), TextTrunc(point.y), ParentSpec(*this), 1, -1);
}

bool Feedback::OnMouseMove(const TVec2& point)
{
    if (mPopupBubble->OnMouseMove(point))
        return true;
    // The popup answers with a number rather than a bool; 0 and above mean it took the event.
    return mPopup && mPopup->OnMouseMove(point) >= 0;
}

bool Feedback::OnMouseUp(const TVec2& point)
{
    if (mPopupBubble->OnMouseUp(point))
        return true;
    return mPopup && mPopup->OnMouseUp(point) >= 0;
}

// Pointers and the highlight

std::shared_ptr<TAnimatedSprite> Feedback::MakeAnimation(const TString& name, int layer)
{
    std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(layer);
    sprite->SetClock(mClock);
    sprite->SetTexture(TAnimatedTexture::Get(name));
    sprite->SetVisible(false);
    AddChild(sprite);
    return sprite;
}

void Feedback::CreatePointers()
{
    // A repeated Start comes through here again, so the earlier sprites are removed before new
    // ones take their places.
    for (std::shared_ptr<TAnimatedSprite>& pointer : mPointers)
    {
        if (pointer)
            RemoveChild(pointer);
        pointer = MakeAnimation("ui/hiddenobject/pointeranim/pointeranim", 100);
    }
}

void Feedback::CreateHighlight()
{
    if (mHighlight)
        RemoveChild(mHighlight);
    mHighlight = MakeAnimation("minigames/equipment/common/camerasparkle", 100);
}

void Feedback::ShowPointer(const TVec2& point, float angle, bool hold, int index)
{
    if (index < 0 || index >= kPointers || !mPointers[index])
        return;
    TAnimatedSprite& pointer = *mPointers[index];
    // Rotate works on the matrix as it stands, so without this reset the angles of successive
    // calls would add up.
    pointer.GetSpec().mMatrix.SetIdentity();
    pointer.SetPosition(point.x, point.y);
    pointer.SetVisible(true);
    pointer.GetSpec().mMatrix.Rotate(angle * kDegrees);
    // One flag serves all the pointers: showing one without hold also lets those shown earlier
    // with hold end after their run.
    mPointerHold = hold;
    pointer.Play("DoAnim");
}

void Feedback::ShowHighlight(const TVec2& point, bool hold)
{
    if (!mHighlight)
        return;
    mHighlight->SetPosition(point.x - 100, point.y - 100);
    mHighlight->SetVisible(true);
    mHighlightHold = hold;
    mHighlight->Play("DoAnim");
}

void Feedback::StopAnimation(TAnimatedSprite& sprite)
{
    sprite.Stop();
    sprite.SetVisible(false);
    // Rewound here because ShowPointer and ShowHighlight set no frame of their own before playing.
    sprite.SetCurrentFrame(0);
}

// With 20 frames the animation is stopped and hidden as soon as frame 19 is reached; with hold it
// runs until one of the hide methods is called.
void Feedback::UpdateAnimation(TAnimatedSprite& sprite, bool hold)
{
    // Without the hold flag an animation plays through once.
    if (!hold && sprite.IsPlaying(0) && sprite.GetCurrentFrame() >= sprite.GetFrameCount() - 1)
        StopAnimation(sprite);
}

void Feedback::UpdatePointers()
{
    for (const std::shared_ptr<TAnimatedSprite>& pointer : mPointers)
        if (pointer)
            UpdateAnimation(*pointer, mPointerHold);
}

void Feedback::UpdateHighlight()
{
    if (mHighlight)
        UpdateAnimation(*mHighlight, mHighlightHold);
}

void Feedback::HidePointers()
{
    for (const std::shared_ptr<TAnimatedSprite>& pointer : mPointers)
        if (pointer)
            StopAnimation(*pointer);
}

void Feedback::HideHighlight()
{
    if (mHighlight)
        StopAnimation(*mHighlight);
}

// Start, clock and progress

void Feedback::SetClock(TClock* clock)
{
    // Sprites take the clock when they are made, so a later change does not reach those already on
    // the layer.
    mClock = clock;
}

void Feedback::Start(int tutorialId, bool showLevelThought)
{
    mTutorialId = tutorialId;
    mPlayTime = 0;
    // Runs before the pointers and the highlight are made, so on a first start a subclass cannot
    // show them from OnStart.
    OnStart();
    CreatePointers();
    CreateHighlight();
    if (showLevelThought)
        ShowLevelThought();
}

void Feedback::LoadProgress(const TString& level)
{
    CurProfile* profile = CurProfile::Get();
    // A progress value of -1 means there is nothing to restore, and the current values stay. Load
    // after Start, which would otherwise set the restored play time back to 0.
    if (!profile || profile->GetInt(level + "_progress") == -1)
        return;
    for (int i = 0; i < kSentinels; ++i)
        mSentinels[i] = profile->GetInt(level + TString::Format("_sentinel_%d", i));
    // The scene keeps its own play time under "_time"; the overlay's is apart.
    mPlayTime = profile->GetInt(level + "_tutorial_time");
    // The flags carry no level prefix, so one set of them is shared by all levels, unlike the
    // sentinels and the time.
    for (const char* flag : kTutorialFlags)
        SetState(flag, profile->GetInt(flag));
}

void Feedback::SaveProgress(const TString& level)
{
    CurProfile* profile = CurProfile::Get();
    if (!profile)
        return;
    // Writes the keys LoadProgress reads, such as "attic_sentinel_0" for a level "attic". The
    // "_progress" key that LoadProgress tests first is not written here.
    for (int i = 0; i < kSentinels; ++i)
        profile->SetInt(level + TString::Format("_sentinel_%d", i), mSentinels[i], true);
    profile->SetInt(level + "_tutorial_time", mPlayTime, true);
    for (const char* flag : kTutorialFlags)
        profile->SetInt(flag, GetStateInt(flag), true);
}
