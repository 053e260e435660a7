/*
 * Builds and runs one persuasion puzzle as a tree of sprites under mRoot, which Draw paints in one
 * go. Build reads the level table and calls BuildPairs, which deals the arguments to the lines and
 * settles mAnswer. After that mState decides what happens: the mouse handlers act in kPlaying, a
 * pressed argument moves to kAnswered, and Update counts the delays down to a relaunch or to
 * kFinished. An argument and its reply share an index, while their line is found through the pair
 * field. The outcome leaves through game keys such as minigame_won and plg_reset, which MiniGame
 * reads.
 */
#include "game/minigames/lineview.h"

#include "data/stringtable.h"
#include "game/framework/contentvalues.h"
#include "game/framework/extendedtext.h"
#include "game/framework/gamehud.h"
#include "game/framework/levelmanager.h"
#include "game/framework/speechbubble.h"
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
const char* const kWrongSound = "audio/sound/persuasiontactic_wrong.ogg";
const char* const kCorrectSound = "audio/sound/persuasiontactic_correct.ogg";
const char* const kHoverSound = "audio/sound/mouseover.ogg";
const char* const kHintSound = "audio/sound/click_hint.ogg";
const char* const kWinSound = "audio/sound/congratulation2.ogg";
const char* const kBubbleFont = "fonts/dialogfont.mvec";
// Where the character stands when the level gives no "charX".
const TVec2 kCharacterPlace(66, 328);
// Where the character's answer shows.
const TVec2 kSpeechPlace(230, 55);

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

// A bubble sized for the text, showing it whole.
std::shared_ptr<SpeechBubble> MakeBubble(int layer, const TString& text)
{
    int columns = 0, rows = 0;
    // Measured first, because Create takes the size in columns and rows rather than the text.
    SpeechBubble::MeasureText(text, kBubbleFont, 16, 32, 10, &columns, &rows);
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(layer, columns, rows);
    bubble->SetText(text);
    bubble->CompleteText();
    return bubble;
}

// Rows x 32 + 8.
int HeightOf(const SpeechBubble& bubble)
{
    return bubble.GetRows() * 32 + 8;
}

std::shared_ptr<TSprite> Picture(const TString& name, float x, float y)
{
    std::shared_ptr<TSprite> sprite = TSprite::Create(0, TTexture::Get(name, 0));
    sprite->SetPosition(x, y);
    return sprite;
}
} // namespace

// The address of Create serves as the class id, which IsKindOf compares.
const TClassId LineView::ClassId = reinterpret_cast<TClassId>(&LineView::Create);

TWindow* LineView::Create()
{
    return new LineView;
}

// The root exists before Build runs, so Draw has a tree to walk. The HUD and the feedback are null
// until then, which is why the handlers and Update test them.
LineView::LineView() : mRoot(TSprite::Create(0)) {}

LineView::~LineView() = default;

void LineView::Build(const TLuaTable* level)
{
    TModalWindow* layer = GetModalParent();
    TClock* clock = layer ? &layer->GetClock() : nullptr;
    mWinSpeech = level ? level->GetString("win_speech") : TString();
    mLoseSpeech = level ? level->GetString("lose_speech") : TString();

    const TString background = level ? level->GetString("bgimage") : TString();
    if (background.Length() > 0)
    {
        mBackground = Picture(background, 400, 300);
        mRoot->AddChild(mBackground);
    }

    mHud = MakeHud(kHudLayer, clock, level ? level->GetString("instruction") : TString());
    mRoot->AddChild(mHud);

    mFeedback = LineFeedback::Create(MiniGameFeedbackLayer::kLine);
    mFeedback->SetClock(clock);
    mFeedback->Start(level ? ContentInt(*level, "tutorialid") : 0, true);
    mRoot->AddChild(mFeedback);

    const float charX = level ? ContentCoord(*level, "charX") : 0.0f;
    // A charX of 0 counts as not given, and charY is then ignored: 0 and 200 still put the
    // character at (66, 328).
    const TVec2 place = charX == 0.0f ? kCharacterPlace : TVec2(charX, ContentCoord(*level, "charY"));
    mCharacter = Picture(level ? level->GetString("character") : TString(), place.x, place.y);
    mRoot->AddChild(mCharacter);

    // Set even when there is no puzzle picture, and before BuildPairs, which places the path
    // pictures at this point.
    mImagePosition =
        level ? TVec2(ContentCoord(*level, "imageX"), ContentCoord(*level, "imageY")) : TVec2(0, 0);
    const TString puzzle = level ? level->GetString("puzzleimage") : TString();
    if (puzzle.Length() > 0)
    {
        mPuzzleImage = Picture(puzzle, mImagePosition.x, mImagePosition.y);
        mRoot->AddChild(mPuzzleImage);
    }

    BuildPairs(level);
    mState = kPlaying;
}

// Puts each number in a random slot and, if that is taken, walks on to the next free one, wrapping
// at the end. With count 3 and draws 1, 1, 2, number 0 takes slot 1, number 1 moves on to slot 2
// and number 2 wraps to slot 0, giving {2, 0, 1}. A count of 0 gives an empty list.
std::vector<int> LineView::Shuffle(int count)
{
    std::vector<int> slots(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i)
    {
        int j = RandomBelow(count);
        for (int step = 0; step < count && slots[j] >= 0; ++step)
            j = (j + 1) % count;
        slots[j] = i;
    }
    return slots;
}

void LineView::BuildPairs(const TLuaTable* level)
{
    // Without both lists no line or bubble is made. Past this check level is not null, which the
    // answer lookup further down relies on.
    std::unique_ptr<TLuaTable> pairs = level ? level->GetTable("pairs") : nullptr;
    std::unique_ptr<TLuaTable> words = level ? level->GetTable("words") : nullptr;
    if (!pairs || !words)
        return;
    const int count = MiniGameListCount(pairs.get(), kMaxPairs, "pairs");
    for (int k = 0; k < count; ++k)
    {
        // Lua lists count from 1. A missing entry still adds a Pair, so that the indices in mPairs
        // keep matching the numbers dealt by Shuffle.
        std::unique_ptr<TLuaTable> entry = pairs->GetTableAt(k + 1);
        Pair pair;
        if (entry)
        {
            pair.start = TVec2(ContentCoord(*entry, "startX"), ContentCoord(*entry, "startY"));
            pair.end = TVec2(ContentCoord(*entry, "endX"), ContentCoord(*entry, "endY"));
        }
        // The path pictures are overlays of the puzzle picture.
        pair.path = Picture(entry ? entry->GetString("path") : TString(), mImagePosition.x, mImagePosition.y);
        mRoot->AddChild(pair.path);
        mPairs.push_back(pair);
    }

    // deal[i] is the line argument i gets: with {2, 0, 1} the first word stands at the start of
    // the third pair.
    const std::vector<int> deal = Shuffle(count);
    for (int i = 0; i < count; ++i)
    {
        Bubble argument;
        argument.pair = deal[i];
        argument.bubble = MakeBubble(0, GameText(words->GetStringAt(i + 1)));
        const Pair& pair = mPairs[argument.pair];
        // The shift to the left is half the bubble's height plus 4: two rows are 2 * 32 + 8 = 72
        // high, so the bubble is set 40 left of the start point.
        argument.bubble->SetPosition(pair.start.x - 4.0f - static_cast<float>(HeightOf(*argument.bubble) / 2),
                                     pair.start.y);
        argument.bubble->SetButtonState(SpeechBubble::kActive);
        argument.bubble->SetSounds(kWrongSound, kHoverSound, TString());
        mRoot->AddChild(argument.bubble);
        mArguments.push_back(argument);
    }

    const TString answerLabel = level->GetString("answer");
    const TString answer = answerLabel.Length() > 0 ? GameText(answerLabel) : TString();
    // Given an answer text, the first argument showing the same text is the answer; if none
    // matches, index 0 stands. Without a text the answer is drawn at random.
    mAnswer = 0;
    if (answer.Length() == 0)
        mAnswer = RandomBelow(count);
    else
        for (int i = 0; i < count; ++i)
            if (mArguments[i].bubble->GetText() == answer)
            {
                mAnswer = i;
                break;
            }
    // Replaces the wrong sound that the loop above gave to every argument. With no pairs there is
    // no element to touch.
    if (count > 0)
        mArguments[mAnswer].bubble->SetSounds(kCorrectSound, kHoverSound, TString());

    for (int i = 0; i < count; ++i)
    {
        Bubble reply;
        // Reply i takes the line of argument i, so the two stand at opposite ends of it and
        // HideArgument can use one index for both.
        reply.pair = mArguments[i].pair;
        reply.bubble = MakeBubble(0, GameText(i == mAnswer ? "linegame_yes" : "linegame_no"));
        const Pair& pair = mPairs[reply.pair];
        reply.bubble->SetPosition(pair.end.x + static_cast<float>(HeightOf(*reply.bubble) / 2), pair.end.y);
        reply.bubble->SetBubbleVisible(false);
        mRoot->AddChild(reply.bubble);
        mReplies.push_back(reply);
    }
}

void LineView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool LineView::OnMouseDown(const TWindowPoint& p)
{
    if (mState != kPlaying)
        return false;
    const TVec2 point = Point(p);
    SetKey("minigame_idletime", 0);
    // An open popup swallows the press even if it does not use it, so no argument can be picked
    // while it shows.
    if (mFeedback && (mFeedback->OnMouseDown(point) || mFeedback->IsPopupShown()))
        return true;
    for (int i = 0; i < static_cast<int>(mArguments.size()); ++i)
    {
        SpeechBubble& bubble = *mArguments[i].bubble;
        if (!bubble.IsVisible() || !bubble.OnMouseDown(point))
            continue;
        mChosen = i;
        // Set at the press, not after the speech: AnnounceWin and the controller's end step read
        // it later.
        if (mChosen == mAnswer)
            SetKey("minigame_won", 1);
        mState = kAnswered;
        Speak();
        return true;
    }
    if (!mHud)
        return false;
    mHud->OnMouseDown(point);
    return mHud->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*mHud), 1, -1);
}

void LineView::Speak()
{
    const TString label = mChosen == mAnswer ? mWinSpeech : mLoseSpeech;
    // A speech the string table does not know is shown as its raw label.
    TString text = GameText(label);
    if (text == TStringTable::kMissingText)
        text = label;
    mSpeech = MakeBubble(kSpeechLayer, text);
    mSpeech->SetPosition(kSpeechPlace.x, kSpeechPlace.y);
    mRoot->AddChild(mSpeech);
    mSpeechDelay = kSpeechDelay;
    // Only the chosen line stays.
    for (int i = 0; i < static_cast<int>(mArguments.size()); ++i)
        if (i != mChosen)
            HideArgument(i);
    HideSkip(this);
}

// The index counts arguments, not lines: with the deal {2, 0, 1}, hiding argument 0 hides path 2
// and reply 0.
void LineView::HideArgument(int index)
{
    mArguments[index].bubble->SetVisible(false);
    mPairs[mArguments[index].pair].path->SetVisible(false);
    mReplies[index].bubble->SetVisible(false);
}

bool LineView::OnMouseMove(const TWindowPoint& p)
{
    if (mState != kPlaying)
        return false;
    const TVec2 point = Point(p);
    if (mFeedback && mFeedback->IsPopupShown())
        return true;
    bool over = false;
    // Every visible bubble gets the move, even after one has claimed it, so the one the pointer
    // has just left hears of it too. Swapping the sides of the || would end the calls at the first
    // hit.
    for (const Bubble& argument : mArguments)
        if (argument.bubble->IsVisible())
            over = argument.bubble->OnMouseMove(point) || over;
    if (over)
        return true;
    if (mHud)
        mHud->OnMouseMove(point);
    return false;
}

bool LineView::OnMouseUp(const TWindowPoint& p)
{
    if (mState != kPlaying)
        return false;
    const TVec2 point = Point(p);
    if (mFeedback && mFeedback->IsPopupShown())
        return true;
    for (const Bubble& argument : mArguments)
        if (argument.bubble->IsVisible() && argument.bubble->OnMouseUp(point))
            return true;
    if (mHud)
        RunHudCode(this, *mHud, mFeedback.get(), mHud->OnMouseUp(point), [this] { UseHint(); });
    return false;
}

// Takes away the first visible wrong argument. With four arguments, three hints leave just the
// answer; a further one is counted and heard but hides nothing.
void LineView::UseHint()
{
    ++mHintsUsed;
    SetKey("HintsUsed", mHintsUsed);
    PlayWidgetSound(kHintSound);
    for (int i = 0; i < static_cast<int>(mArguments.size()); ++i)
        if (i != mAnswer && mArguments[i].bubble->IsVisible())
        {
            HideArgument(i);
            return;
        }
}

bool LineView::Update()
{
    switch (mState)
    {
    case kPlaying:
        AddIdleTime();
        if (mFeedback)
        {
            mFeedback->Update();
            if (!mFeedback->IsPopupShown() && mHud)
                mHud->Update();
        }
        break;
    case kAnswered:
        // The delay is tested again after the subtraction, so the frame that uses it up goes
        // straight on. At 16 ms a frame, 2500 ms take 157 frames.
        if (mSpeechDelay > 0)
            mSpeechDelay -= static_cast<int>(GameFrameTime());
        if (mSpeechDelay > 0)
            break;
        if (mChosen != mAnswer)
        {
            // The state stays kAnswered after a wrong choice, so later frames come back here; the
            // flag lets one relaunch through.
            if (mRelaunched)
                break;
            mRelaunched = true;
            CountKey("NumResets");
            // Must be set before LaunchAgain, because the next MiniGame's constructor reads it to
            // tell a restart from a fresh start.
            SetKey("plg_reset", 1);
            if (LevelManager* levels = LevelManager::Get())
                levels->LaunchAgain();
            break;
        }
        mState = kFinished;
        AnnounceWin();
        break;
    case kFinished:
    {
        const int ms = static_cast<int>(RealFrameTime());
        if (mFinishCountdown > 0)
        {
            // Stops at exactly 0, where IsFinished turns true. At 16 ms a frame, 1000 ms last 62
            // full steps and one of the remaining 8.
            mFinishCountdown = mFinishCountdown > ms ? mFinishCountdown - ms : 0;
            if (mBanner)
                ZoomBanner(*mBanner, ms);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void LineView::AnnounceWin()
{
    mBanner = MakeWinBanner(kBannerLayer);
    mRoot->AddChild(mBanner);
    // The shorter delay stands unless the win key is 1; then the banner is baked, the sound plays
    // and the longer delay applies.
    mFinishCountdown = kUnbakedFinishDelay;
    if (GetKey("minigame_won").ToInt() == 1)
    {
        mBanner->BakeToTexture(true);
        PlayWidgetSound(kWinSound);
        mFinishCountdown = kFinishDelay;
    }
}
