/*
 * Turns pointer moves into colours read from an in-memory mask and judges from them whether a path
 * was followed. Build lays out the sprites, HUD and counters and loads the first pattern; it must
 * run before any frame or mouse event, which use the bottle and the texts without a null check.
 * The mouse handlers start, feed and end an agitation, Sample records and judges it, and
 * CompletePattern changes the pattern and raises mProgress. The end of play is decided in
 * UpdateFrame, which sets mState to 1; from then on the mouse handlers refuse input and Advance
 * steps just the ending.
 */
#include "game/minigames/photoshakeview.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "game/framework/contentvalues.h"
#include "game/framework/gamehud.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigamefeedback.h"
#include "game/minigames/minigameplay.h"
#include "game/minigames/puzzlesupport.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"

using namespace PuzzleSupport;

namespace
{
const char* const kBottlePicture = "minigames/photo/shakepatterns/shakebottle";
const char* const kTextFont = "fonts/dialogfont.mvec";
const char* const kStartSound = "audio/sound/click_generic.ogg";
const char* const kWrongSound = "audio/sound/agitate_wrong.ogg";
const char* const kCorrectSound = "audio/sound/agitate_correct.ogg";
const char* const kCancelSound = "audio/sound/cancel.ogg";
const char* const kHintSound = "audio/sound/click_hint.ogg";

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

std::shared_ptr<TTextSprite> MakeCounterText(float x)
{
    std::shared_ptr<TTextSprite> text =
        TTextSprite::Create(150, 40, 6, kTextFont, 36, TVec4(1, 1, 0, 1), PhotoShakeView::kHudLayer);
    text->SetPosition(x, 40.0f);
    return text;
}

// The counters are refreshed every frame in play, but their text seldom differs, so SetText runs
// only for a new string.
void SetTextIfChanged(TTextSprite& sprite, const TString& text)
{
    if (!(sprite.GetText() == text))
        sprite.SetText(text);
}
} // namespace

// The address of Create differs from that of any other function, which makes it a unique class id
// without a central list of numbers.
const TClassId PhotoShakeView::ClassId = reinterpret_cast<TClassId>(&PhotoShakeView::Create);

TWindow* PhotoShakeView::Create()
{
    return new PhotoShakeView;
}

// The ring gets its full size here and never grows, so mSampleCount must stay between 0 and
// kRingSize - 1 for Sample to write within it.
PhotoShakeView::PhotoShakeView() : mRoot(TSprite::Create(0)), mRing(kRingSize, kOffPath)
{
    // UpdateTimer holds the clock while this key reads "0", so it has to be reset before the first
    // frame.
    SetKey("photoshake_num_attempt", 0);
    SetKey("photoshake_shaking", 0);
}

PhotoShakeView::~PhotoShakeView() = default;

void PhotoShakeView::Build(const TLuaTable* level)
{
    // Both figures are set before BuildHud, which already prints them. Without a level table they
    // are 0, and as 0 successes meet a goal of 0, the first frame played wins.
    mMinShake = level ? ContentInt(*level, "minshake") : 0;
    mShakeTime = level ? ContentInt(*level, "shaketime") : 0;
    mTimeLeft = mShakeTime;

    AddBackground(*mRoot, level);
    BuildHud(level);
    ReadPatterns(level);

    mBottle = TSprite::Create(1, TTexture::Get(kBottlePicture, 0));
    mBottle->SetPosition(kBottleX, kBottleY);
    mRoot->AddChild(mBottle);
    mState = 0;
}

void PhotoShakeView::BuildHud(const TLuaTable* level)
{
    TClock* clock = LayerClock(this);
    mHud = MakeHud(kHudLayer, clock, level ? level->GetString("instruction") : TString());
    // The bottle at rest reaches down into the HUD's bar; the bar goes under
    // the puzzle so the bottle stands whole in front of it.
    PutHudBarUnder(*mRoot, *mHud);
    mRoot->AddChild(mHud);
    mFeedback = PhotoShakeFeedback::Create(MiniGameFeedbackLayer::kPhotoShake);
    StartOverlay(*mRoot, mFeedback, clock, level);

    mTimeText = MakeCounterText(150.0f);
    mProgressText = MakeCounterText(650.0f);
    UpdateTimeText();
    UpdateProgressText();
    mRoot->AddChild(mTimeText);
    mRoot->AddChild(mProgressText);
}

void PhotoShakeView::ReadPatterns(const TLuaTable* level)
{
    mFadeDelay = kFadeDelay;
    std::unique_ptr<TLuaTable> patterns = level ? level->GetTable("patterns") : nullptr;
    const int count = MiniGameListCount(patterns.get(), kMaxPatterns, "patterns");
    // Lua lists count from 1. An entry that is missing still adds an empty pattern, so the number
    // of patterns matches the list's count.
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> entry = patterns->GetTableAt(i);
        PatternEntry pattern;
        if (entry)
        {
            pattern.map = entry->GetString("map");
            pattern.ui = entry->GetString("ui");
            pattern.over = entry->GetString("over");
        }
        mPatterns.push_back(pattern);
    }
    // Without a pattern there is no mask: every point reads as off the path,
    // and only hints can make progress.
    if (mPatterns.empty())
        WriteLog("PhotoShakeView: the level has no patterns");
    LoadPattern(0);
}

void PhotoShakeView::LoadPattern(int index)
{
    if (index < 0 || index >= static_cast<int>(mPatterns.size()))
        return;
    PatternEntry& pattern = mPatterns[static_cast<size_t>(index)];
    pattern.mask = TTexture::Get(pattern.map, 0);
    ReadMask(pattern);
    pattern.uiSprite = TSprite::Create(0, TTexture::Get(pattern.ui, 0));
    // Both pictures start transparent and FadeInPattern raises them together, so ShowOnPath can
    // swap them in the middle of a fade without a jump in brightness.
    pattern.uiSprite->SetAlpha(0.0f);
    pattern.uiSprite->SetPosition(400, 300);
    pattern.overSprite = TSprite::Create(0, TTexture::Get(pattern.over, 0));
    pattern.overSprite->SetAlpha(0.0f);
    pattern.overSprite->SetPosition(400, 300);
    pattern.overSprite->SetVisible(false);
    mRoot->AddChild(pattern.uiSprite);
    mRoot->AddChild(pattern.overSprite);
}

void PhotoShakeView::ReadMask(PatternEntry& pattern)
{
    // Emptied first, so that each early return below leaves a mask of size 0, which GetMaskPixel
    // reads as off the path everywhere.
    pattern.maskColours.clear();
    pattern.maskWidth = pattern.maskHeight = 0;
    std::shared_ptr<TTexture> surface = TTexture::Get(pattern.map + TString("?slow"), 0);
    if (!surface)
        return;
    const int width = surface->GetWidth();
    const int height = surface->GetHeight();
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (width <= 0 || height <= 0 || !surface->Lock(pixels, pitch))
        return;
    // The pitch counts pixels, not bytes, since it is added to a 32-bit pointer. It may exceed the
    // width; the copy drops that padding, so pixel (x, y) lands at y * width + x. Unlock below
    // also runs when this test fails, because the lock itself succeeded.
    if (pixels && pitch >= width)
    {
        // A mask without an alpha channel is opaque everywhere.
        const uint32_t opaque = surface->HasAlpha() ? 0u : 0xFF000000u;
        pattern.maskColours.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
        {
            const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
            uint32_t* out = &pattern.maskColours[static_cast<size_t>(y) * static_cast<size_t>(width)];
            for (int x = 0; x < width; ++x)
                out[x] = row[x] | opaque;
        }
        pattern.maskWidth = width;
        pattern.maskHeight = height;
    }
    surface->Unlock();
}

void PhotoShakeView::UnloadPattern(int index)
{
    if (index < 0 || index >= static_cast<int>(mPatterns.size()))
        return;
    PatternEntry& pattern = mPatterns[static_cast<size_t>(index)];
    pattern.mask.reset();
    // Swapping with an empty vector gives the memory back; clear() alone would keep the capacity
    // for every pattern already played.
    std::vector<uint32_t>().swap(pattern.maskColours);
    pattern.maskWidth = pattern.maskHeight = 0;
    for (std::shared_ptr<TSprite>* sprite : {&pattern.uiSprite, &pattern.overSprite})
        if (*sprite)
        {
            mRoot->RemoveChild(*sprite);
            sprite->reset();
        }
}

// Null when the level has no patterns, so callers must test it.
PhotoShakeView::PatternEntry* PhotoShakeView::Current()
{
    return mCurrent < static_cast<int>(mPatterns.size()) ? &mPatterns[static_cast<size_t>(mCurrent)] : nullptr;
}

void PhotoShakeView::ShowOnPath(bool on)
{
    PatternEntry* pattern = Current();
    if (!pattern || !pattern->uiSprite || !pattern->overSprite)
        return;
    pattern->overSprite->SetVisible(on);
    pattern->uiSprite->SetVisible(!on);
}

void PhotoShakeView::Draw()
{
    DrawSpriteTree(*mRoot);
}

void PhotoShakeView::Advance()
{
    if (mState == 1)
        UpdateFinishing();
    else
        UpdateFrame();
}

void PhotoShakeView::UpdateFrame()
{
    const int ms = static_cast<int>(GameFrameTime());
    AddIdleTime();
    if (mFeedback)
    {
        // While a popup is shown the frame ends here: the clock, the fade and the test for the end
        // all wait, though idle time has already been added.
        mFeedback->Update();
        if (mFeedback->IsPopupShown())
            return;
    }
    UpdateTimer(ms);
    FadeInPattern(ms);
    if (mHud)
        mHud->Update();
    // A goal already met wins, even on the frame the time runs out, and
    // even on the first frame when no success is needed.
    if (mProgress >= mMinShake)
    {
        // CompletePattern sets this key only when a success reaches the goal exactly; a goal of 0
        // is met without any success and gets it here.
        SetKey("minigame_won", 1);
        mState = 1;
        Finish(true);
    }
    else if (mTimeLeft <= 0)
    {
        mState = 1;
        Finish(false);
    }
}

// Progress is tested before mState, so a goal met since the last frame already counts as won
// although mState is still 0.
MiniGameView::Outcome PhotoShakeView::GetViewOutcome() const
{
    if (mProgress >= mMinShake)
        return Outcome::kWon;
    return mState == 1 ? Outcome::kLost : Outcome::kOpen;
}

void PhotoShakeView::UpdateTimer(int ms)
{
    // The clock runs from the first recorded attempt.
    if (!(GetKey("photoshake_num_attempt") == "0"))
        mTimeLeft = mTimeLeft > ms ? mTimeLeft - ms : 0;
    UpdateTimeText();
    UpdateProgressText();
}

void PhotoShakeView::UpdateTimeText()
{
    // Whole seconds, rounded down: 59999 ms shows 59, and the last 999 ms show 0 while play goes
    // on.
    SetTextIfChanged(*mTimeText, TString::Format("%d", mTimeLeft / 1000));
}

void PhotoShakeView::UpdateProgressText()
{
    SetTextIfChanged(*mProgressText, TString::Format("%d / %d", mProgress, mMinShake));
}

void PhotoShakeView::FadeInPattern(int ms)
{
    // The delay is set once, in ReadPatterns, and not renewed, so patterns loaded after it has run
    // out fade in at once. At 0.0015 per ms the fade takes about 667 ms.
    if (mFadeDelay > 0)
    {
        mFadeDelay -= ms;
        return;
    }
    PatternEntry* pattern = Current();
    if (!pattern || !pattern->uiSprite || !pattern->overSprite)
        return;
    float alpha = pattern->uiSprite->GetSpec().mAlpha + kFadePerMs * static_cast<float>(ms);
    if (alpha > 1.0f)
        alpha = 1.0f;
    pattern->uiSprite->SetAlpha(alpha);
    pattern->overSprite->SetAlpha(alpha);
}

void PhotoShakeView::Finish(bool won)
{
    // The countdown is armed here too: a puzzle that ends on its very first
    // frame has never been asked whether it finished.
    if (won)
    {
        mEnding.Start(*mRoot, kBannerLayer, kFinishDelay, false, this);
        return;
    }
    mEnding.Arm(kFinishDelay);
    HideSkip(this);
}

void PhotoShakeView::UpdateFinishing()
{
    mEnding.Step();
}

bool PhotoShakeView::IsFinished()
{
    if (mState != 1)
    {
        mEnding.Arm(kFinishDelay);
        return false;
    }
    return mEnding.IsOver();
}

void PhotoShakeView::StartShaking()
{
    if (TPlatform* platform = TPlatform::Get())
        platform->SetMousePosition(TVec2(kStartX, kStartY));
    // StopShaking clears the flag, the key and the bottle's opacity, so it must come before the
    // lines that set them.
    StopShaking();
    ResetSamples();
    mShaking = true;
    mBottle->SetAlpha(kShakingAlpha);
    SetKey("photoshake_shaking", 1);
}

// Leaves the recorded samples alone; callers follow it with ResetSamples so that nothing carries
// over into the next agitation.
void PhotoShakeView::StopShaking()
{
    mShaking = false;
    SetKey("photoshake_shaking", 0);
    mBottle->SetPosition(kBottleX, kBottleY);
    mBottle->SetAlpha(1.0f);
    ShowOnPath(false);
}

void PhotoShakeView::ResetSamples()
{
    mStartColour = kOffPath;
    mSampleCount = 0;
    for (bool& flag : mCheckpoints)
        flag = false;
}

bool PhotoShakeView::IsPathColour(uint32_t colour)
{
    if (colour == kStart || colour == kEnd)
        return true;
    for (uint32_t checkpoint : kCheckpointColours)
        if (colour == checkpoint)
            return true;
    return false;
}

uint32_t PhotoShakeView::GetMaskPixel(const TVec2& point) const
{
    if (mCurrent >= static_cast<int>(mPatterns.size()))
        return kOffPath;
    const PatternEntry& pattern = mPatterns[static_cast<size_t>(mCurrent)];
    if (point.x < 0.0f || point.y < 0.0f)
        return kOffPath;
    // Compared as floats first: a far point does not fit in an int.
    if (point.x >= static_cast<float>(pattern.maskWidth) || point.y >= static_cast<float>(pattern.maskHeight))
        return kOffPath;
    // View coordinates index the mask directly, one unit to a pixel from its top left corner. In a
    // mask 800 wide, point (407, 391) reads entry 391 * 800 + 407 = 313207.
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    return pattern.maskColours[static_cast<size_t>(y) * static_cast<size_t>(pattern.maskWidth) +
                               static_cast<size_t>(x)];
}

void PhotoShakeView::Sample(const TVec2& point)
{
    if (!mShaking)
        return;
    mBottle->SetPosition(point.x, point.y);
    const uint32_t colour = GetMaskPixel(point);
    // Only the first start colour opens an attempt and counts it; while recording, further blue
    // samples are ordinary path samples. Until then the bottle moves but nothing is stored or
    // judged.
    if (colour == kStart && mStartColour != kStart)
    {
        mStartColour = kStart;
        mSampleCount = 0;
        CountKey("photoshake_num_attempt");
    }
    if (mStartColour != kStart)
        return;
    mRing[static_cast<size_t>(mSampleCount)] = colour;
    if (IsPathColour(colour))
    {
        ShowOnPath(true);
    }
    else if (PatternEntry* pattern = Current(); pattern && pattern->overSprite && pattern->overSprite->IsVisible())
    {
        ShowOnPath(false);
        PlayWidgetSound(kWrongSound);
    }
    // Checkpoints may be touched in any order, and stay set until ResetSamples.
    for (int i = 0; i < kCheckpoints; ++i)
        if (colour == kCheckpointColours[i])
            mCheckpoints[i] = true;
    if (colour == kEnd)
    {
        bool all = true;
        for (bool flag : mCheckpoints)
            all = all && flag;
        // The end colour was stored at mSampleCount, which has not moved on yet; PercentOnPath
        // relies on that. Passed or failed, the attempt is then cleared, and a new one needs the
        // start colour again.
        if (PercentOnPath() >= kPassPercent && all)
            CompletePattern();
        ShowOnPath(false);
        ResetSamples();
        return;
    }
    // Wrapping to 0 keeps the index inside the ring. The percentage then covers only entries from
    // the wrap onward, while the checkpoints keep their marks.
    mSampleCount = mSampleCount + 1 >= kRingSize ? 0 : mSampleCount + 1;
}

int PhotoShakeView::PercentOnPath() const
{
    // An end sample in the first entry, right after the ring wrapped, leaves
    // nothing to divide by: the attempt fails.
    if (mSampleCount <= 0)
        return 0;
    int onPath = 0;
    // Anything but exact white counts, including shades IsPathColour rejects. With mSampleCount at
    // 20, entries 0 to 20 are read: 18 on the path give 90 and pass, 17 give 85 and fail.
    for (int i = 0; i <= mSampleCount; ++i)
        onPath += mRing[static_cast<size_t>(i)] != kOffPath ? 1 : 0;
    return onPath * 100 / mSampleCount;
}

void PhotoShakeView::CompletePattern()
{
    PlayWidgetSound(kCorrectSound);
    // Unloading comes before loading because a level with a single pattern returns to the same
    // index: (0 + 1) % 1 is 0, and the other order would remove what was just loaded.
    UnloadPattern(mCurrent);
    const int count = static_cast<int>(mPatterns.size());
    mCurrent = count > 0 ? (mCurrent + 1) % count : 0;
    LoadPattern(mCurrent);
    ++mProgress;
    if (mProgress == mMinShake)
        SetKey("minigame_won", 1);
    StopShaking();
    ResetSamples();
    CountKey("NumShaken");
}

// A hint counts as a full success: it skips the samples and checkpoints and can win the puzzle.
void PhotoShakeView::UseHint()
{
    ++mHintsUsed;
    SetKey("HintsUsed", mHintsUsed);
    PlayWidgetSound(kHintSound);
    CompletePattern();
}

bool PhotoShakeView::OnMouseDown(const TWindowPoint& p)
{
    if (mState != 0)
        return false;
    mEnding.Arm(kFinishDelay);
    const TVec2 point = Point(p);
    SetKey("minigame_idletime", 0);
    if (mFeedback && mFeedback->OnMouseDown(point))
        return true;
    // Tested before the bottle, so a further press during an agitation cannot restart it or reach
    // the HUD.
    if ((mFeedback && mFeedback->IsPopupShown()) || mShaking)
        return true;
    if (mBottle->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mBottle), -1, -1))
    {
        StartShaking();
        PlayWidgetSound(kStartSound);
    }
    if (!mHud)
        return false;
    mHud->OnMouseDown(point);
    return mHud->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mHud), 1, -1);
}

bool PhotoShakeView::OnMouseUp(const TWindowPoint& p)
{
    if (mState != 0)
        return false;
    mEnding.Arm(kFinishDelay);
    if (mFeedback && mFeedback->IsPopupShown())
        return true;
    if (mShaking)
    {
        // Letting go ends the agitation; an attempt not yet judged is dropped.
        StopShaking();
        ResetSamples();
        PlayWidgetSound(kCancelSound);
        return true;
    }
    // The HUD gets the release only outside an agitation; UseHint is handed over as the callback
    // for a hint.
    if (mHud)
        RunHudCode(this, *mHud, mFeedback.get(), mHud->OnMouseUp(Point(p)), [this] { UseHint(); });
    return false;
}

bool PhotoShakeView::OnMouseMove(const TWindowPoint& p)
{
    if (mState != 0)
        return false;
    mEnding.Arm(kFinishDelay);
    const TVec2 point = Point(p);
    if (mFeedback && mFeedback->IsPopupShown())
        return true;
    if (!mShaking)
    {
        if (mHud)
            mHud->OnMouseMove(point);
        return false;
    }
    // Before the view's very first movement there is no last position.
    if (!(mLast.x == -1.0f && mLast.y == -1.0f))
        Sample(mLast);
    Sample(point);
    mLast = point;
    return true;
}

void PhotoShakeView::OnViewCovered()
{
    MiniGameView::OnViewCovered();
    if (mState != 0 || !mShaking)
        return;
    StopShaking();
    ResetSamples();
}

// Ends the agitation without the cancel sound; coming back does not resume it, the bottle must be
// pressed again.
bool PhotoShakeView::OnMouseLeave()
{
    if (mState != 0)
        return false;
    StopShaking();
    ResetSamples();
    mBottle->SetPosition(kBottleX, kBottleY);
    return false;
}
