/*
 * Lays out a headline and a clue on the same grid, turns each '#' of the clue into a gap and deals
 * the missing letters to the type case, from where they are carried back. Slots, places and blocks
 * refer to one another by index, with -1 for none; the block in hand is mHeld and stands in
 * neither a slot nor a place. Compose rebuilds the text from the slots, and the puzzle is solved
 * when it equals the headline and no block is gliding. Load must run before Step, which plays,
 * fills the gaps by itself when skipped, or runs the ending.
 */
#include "game/minigames/headlineview.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/tgamestate.h"
#include "base/trect.h"
#include "base/log.h"
#include "game/framework/actionsprite.h"
#include "game/framework/contentvalues.h"
#include "game/framework/extendedtext.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigamefeedback.h"
#include "game/minigames/minigameplay.h"
#include "game/minigames/puzzlesupport.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"

namespace
{
const TVec4 kGrey(0.7f, 0.7f, 0.7f, 1.0f);
const char kPickupSound[] = "audio/sound/typesetblock_pickup.ogg";
const char kPlaceSound[] = "audio/sound/typesetblock_place.ogg";
const char kResetSound[] = "audio/sound/typesetblock_reset.ogg";

// The type case's places: the first place of each run, its centre, and how
// many places it holds 39 pixels apart.
const struct
{
    int first;
    int count;
    int x;
    int y;
} kTrayRuns[] = {{0, 4, 199, 350},  {4, 2, 410, 350},  {6, 3, 527, 350},  {9, 4, 194, 409},
                 {13, 2, 405, 409}, {15, 3, 526, 409}, {18, 4, 112, 464}, {22, 3, 312, 464},
                 {25, 1, 476, 464}, {26, 4, 533, 464}};

// Where the background picture draws the wooden type case around the
// places, its frame included (the desk picture of tools/letterpictures.sh),
// in the picture's pixels, which are the screen's: the picture fills the
// screen. Whole and even, so the copy's centre falls on a pixel.
const TRect kCaseRect(80, 312, 704, 504);

// Whole pixels within 20 across and 26 down of the centre, both inclusive.
bool Hits(const TVec2& point, const TVec2& centre)
{
    // With centres 39 pixels apart and 20 allowed on both sides, neighbours overlap by two
    // columns: the centres 148 and 187 both claim x = 167 and 168. A search in index order meets
    // the left one first.
    const int dx = static_cast<int>(point.x) - static_cast<int>(centre.x);
    const int dy = static_cast<int>(point.y) - static_cast<int>(centre.y);
    return std::abs(dx) <= 20 && std::abs(dy) <= 26;
}

TGameState* State()
{
    return TGameState::Get();
}

TVec2 TruncatedPosition(const ActionSprite& sprite)
{
    const TVec2 p = sprite.GetPosition();
    return TVec2(static_cast<float>(static_cast<int>(p.x)), static_cast<float>(static_cast<int>(p.y)));
}

// Where the overlay's message bubble covers the screen while it is up (the
// heroine's opening thought); empty when no message is shown.
TRect MessageBounds(Feedback* overlay)
{
    // Stays empty without an overlay or a visible bubble, and Covered then answers false for every
    // place.
    TRect bounds = TSprite::kEmptyBounds;
    if (!overlay)
        return bounds;
    const std::shared_ptr<SpeechBubble>& message = overlay->GetMessageBubble();
    if (message && message->IsVisible())
        message->GetBounds(bounds, overlay->GetSpec(), -1);
    return bounds;
}

// Whether the block's picture, put at the place's centre, would lie under
// the area.
bool Covered(ActionSprite& block, const TVec2& centre, const TRect& area)
{
    if (area.left >= area.right || area.top >= area.bottom)
        return false;
    // The block is really moved for the measurement, so the caller must set its final position
    // afterwards.
    block.SetPosition(centre.x, centre.y);
    TRect r = TSprite::kEmptyBounds;
    block.GetBounds(r, TDrawSpec(), -1);
    TRect both;
    both.Intersect(r, area);
    // Strict, so a picture that only touches the area's edge is not covered.
    return both.left < both.right && both.top < both.bottom;
}
} // namespace

const TClassId HeadlineView::ClassId = &HeadlineView::ClassId;

TWindow* HeadlineView::Create()
{
    return new HeadlineView;
}

HeadlineView::HeadlineView() : mRoot(TSprite::Create(0))
{
    // Every slot starts as a printed blank; SetUpHeadline later opens the gaps and gives the other
    // tiles their letters.
    std::shared_ptr<TTexture> space = TTexture::Get(BlockAssetName(' '), 0);
    for (int i = 0; i < kSlots; ++i)
    {
        // Column 2 of row 1 lies at x = 148 + 78 = 226 and y = 67 + 54 = 121.
        mSlots[i].centre = TVec2(static_cast<float>(148 + 39 * (i % kColumns)),
                                 static_cast<float>(67 + 54 * (i / kColumns)));
        // While a slot is fixed this number is not an index into mBlocks, so fixed has to be
        // tested before block is used.
        mSlots[i].block = i;
        mSlots[i].fixed = 1;
        mTiles[i].sprite = ActionSprite::Create(0, space);
        mTiles[i].sprite->GetSpec().mColor = kGrey;
        mTiles[i].sprite->SetPosition(mSlots[i].centre.x, mSlots[i].centre.y);
        mRoot->AddChild(mTiles[i].sprite);
    }
    // A run starting at 4 with two places at x = 410 sets place 4 to 410 and place 5 to 449.
    // Together the runs must number the places 0 to 29 without a hole, or a place would be left
    // without its centre.
    for (const auto& run : kTrayRuns)
        for (int k = 0; k < run.count; ++k)
            mPlaces[run.first + k].centre =
                TVec2(static_cast<float>(run.x + 39 * k), static_cast<float>(run.y));
}

HeadlineView::~HeadlineView() = default;

// Both cases of a letter share one picture. A character other than a letter, a colon or an
// apostrophe gets the blank picture, so a digit or a hyphen stays in the text but is not seen.
TString HeadlineView::BlockAssetName(char ch)
{
    const char lower = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    TString name = "minigames/headline/block_";
    if (lower >= 'a' && lower <= 'z')
        return name + lower;
    if (ch == ':')
        return name + "collen";
    if (ch == '\'')
        return name + "apostrophe";
    return name + "space";
}

// Breaks the text at blanks into lines and centres each one. Unless a word is longer than the
// width, the result holds exactly width * lines characters, so a character's index is also its
// slot number. Headline and clue must break alike for their letters to match, which holds when the
// clue keeps the word lengths, with one '#' for a letter.
TString HeadlineView::WrapText(const TString& text, int width, int lines)
{
    std::vector<TString> words;
    TString word;
    for (int i = 0; i < text.Length(); ++i)
    {
        if (text.At(i) == ' ')
        {
            words.push_back(word);
            word = TString();
        }
        else
            word += text.At(i);
    }
    words.push_back(word);

    std::vector<TString> out(lines > 0 ? static_cast<size_t>(lines) : 0);
    int line = 0;
    int column = 0;
    for (const TString& w : words)
    {
        // Two blanks in a row make an empty word, and the layout ends there; the words after it
        // are dropped. Words beyond the last line are dropped as well.
        if (w.Length() == 0 || line >= lines)
            break;
        if (column + w.Length() > width)
        {
            ++line;
            column = 0;
            if (line >= lines)
                break;
        }
        out[line] += w;
        column += w.Length();
        // A blank follows a word only if at least one more letter would fit behind it.
        if (column < width - 1)
        {
            out[line] += ' ';
            ++column;
        }
    }
    TString joined;
    for (TString& l : out)
    {
        bool front = true;
        while (l.Length() < width)
        {
            // Blanks go to the front and the back in turn, front first: "AB CD" at width 6 becomes
            // " AB CD".
            l = front ? TString(" ") + l : l + " ";
            front = !front;
        }
        joined += l;
    }
    return joined;
}

void HeadlineView::Load(const TLuaTable* level)
{
    TModalWindow* layer = GetModalParent();
    TClock* clock = layer ? &layer->GetClock() : nullptr;

    const TString bg = level ? level->GetString("bgimage") : TString();
    mBackground = TSprite::Create(0, bg.Length() > 0 ? TTexture::Get(bg, 0) : nullptr);
    mBackground->SetPosition(400, 300);
    mRoot->AddChild(mBackground);

    mHud = GameHud::Create(99, clock);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    LevelManager* levels = LevelManager::Get();
    // The map button appears only for a level that has a parent.
    if (levels && levels->GetParent().Length() > 0)
        mHud->SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
    mHud->SetButtonState(GameHud::kButtonMenu, HudButton::kNormal);
    mHud->SetInstruction(level ? level->GetString("instruction") : TString());
    // The case's bottom row reaches into the HUD's bar. The bar is drawn
    // under the puzzle instead, over the background, so the blocks there
    // stay in sight and the HUD draws only its controls over them; the
    // case's part of the background goes over the bar again, so its empty
    // compartments show where the blocks go back.
    PuzzleSupport::PutHudBarUnder(*mRoot, *mHud);
    if (mBackground->GetTexture())
    {
        // A second sprite on the background's texture, cut down to the case. Sprites are placed by
        // their centre, so this one goes to (392, 408).
        std::shared_ptr<TSprite> tray = TSprite::Create(0, mBackground->GetTexture());
        TDrawSpec& spec = tray->GetSpec();
        spec.mFlags |= TDrawSpec::kSourceRect;
        spec.mSourceRect = kCaseRect;
        tray->SetPosition(static_cast<float>(kCaseRect.left + kCaseRect.right) / 2.0f,
                          static_cast<float>(kCaseRect.top + kCaseRect.bottom) / 2.0f);
        mRoot->AddChild(tray);
    }
    // The tiles share the background's layer; they go back on top of it and
    // of the bar.
    for (FixedTile& tile : mTiles)
    {
        mRoot->RemoveChild(tile.sprite);
        mRoot->AddChild(tile.sprite);
    }
    mRoot->AddChild(mHud);

    // The overlay has to be started before SetUpHeadline runs, because the deal reads where its
    // message bubble stands.
    mOverlay = HeadlineFeedback::Create(MiniGameFeedbackLayer::kHeadline);
    mOverlay->SetClock(clock);
    mOverlay->Start(level ? ContentInt(*level, "tutorialid") : 0, true);
    mRoot->AddChild(mOverlay);

    SetUpHeadline(level);
    mState = 0;
}

void HeadlineView::SetUpHeadline(const TLuaTable* level)
{
    mHeadline = WrapText(GameText(level ? level->GetString("headline") : TString()), kColumns, kLines);
    mClue = WrapText(GameText(level ? level->GetString("clue") : TString()), kColumns, kLines);
    // A word longer than a line pushes the text past the frame; the frame
    // holds 56 letters and no more.
    for (TString* text : {&mHeadline, &mClue})
    {
        if (text->Length() > kSlots)
        {
            WriteLog("HeadlineView: the laid-out text \"%s\" is cut to %d characters", text->CStr(), kSlots);
            *text = text->Substr(0, kSlots);
        }
    }
    mComposed = mClue;

    bool mismatch = false;
    int gaps = 0;
    for (int i = 0; i < mClue.Length(); ++i)
    {
        const char ch = mClue.At(i);
        // Where the headline is shorter than the clue, a blank is expected.
        const char wanted = i < mHeadline.Length() ? mHeadline.At(i) : ' ';
        // With the clue "N#WS" and the headline "NEWS", index 1 becomes an open slot and a block
        // with the letter E is made. The block is not tied to that slot: another block with an E
        // would do as well.
        if (ch == '#' && mBlockCount < kPlaces)
        {
            ++gaps;
            mSlots[i].block = -1;
            mSlots[i].fixed = 0;
            mTiles[i].sprite->SetVisible(false);
            LetterBlock& block = mBlocks[mBlockCount];
            block.letter = TString() + wanted;
            block.sprite = ActionSprite::Create(0, TTexture::Get(BlockAssetName(wanted), 0));
            block.correct = false;
            mRoot->AddChild(block.sprite);
            ++mBlockCount;
        }
        else if (ch == '#')
        {
            // The case has 30 places; further gaps are printed.
            ++gaps;
            mTiles[i].sprite->SetTexture(TTexture::Get(BlockAssetName(wanted), 0));
            mTiles[i].letter = TString() + wanted;
            // A gap that gets no block keeps its slot fixed and shows the headline's letter from
            // the start.
            mComposed.WriteAt(i, &wanted, 1, false);
        }
        else if (ch != ' ')
        {
            mTiles[i].sprite->SetTexture(TTexture::Get(BlockAssetName(ch), 0));
            mTiles[i].letter = TString() + ch;
        }
        // A mismatch is only logged and the puzzle still opens; SkipStep has its own way out of a
        // text that cannot be completed.
        if (ch != '#' && ch != wanted)
            mismatch = true;
    }
    if (gaps > kPlaces)
        WriteLog("HeadlineView: %d gaps, the type case holds %d; the rest are printed", gaps, kPlaces);
    if (mismatch)
        WriteLog("HeadlineView: the clue \"%s\" does not match the headline \"%s\"", mClue.CStr(),
                 mHeadline.CStr());
    Compose();

    // The heroine's opening thought stands over the case's lower right
    // corner until the first click. While the case has places that it
    // leaves in sight, a place under it is passed over in the deal like a
    // taken one: the draw is the same, and no block starts out hidden.
    const TRect thought = MessageBounds(mOverlay.get());
    for (int b = 0; b < mBlockCount; ++b)
    {
        ActionSprite& sprite = *mBlocks[b].sprite;
        auto hidden = [&](int place) { return Covered(sprite, mPlaces[place].centre, thought); };
        // True while some place is both free and in sight. Once none is left, covered places are
        // accepted too, so that every block still gets one.
        bool clearLeft = false;
        for (int p = 0; p < kPlaces && !clearLeft; ++p)
            clearLeft = mPlaces[p].block < 0 && !hidden(p);
        int place = static_cast<int>(MiniGameUniform(true) * kPlaces);
        // Steps on from the drawn place, wrapping from the last to the first, until a place suits.
        // The 29 steps reach all 30 places, and as there are no more blocks than places, a free
        // one is found.
        for (int tries = 0; tries < kPlaces - 1 && (mPlaces[place].block >= 0 || (clearLeft && hidden(place)));
             ++tries)
            place = (place + 1) % kPlaces;
        mPlaces[place].block = b;
        // PickUp passes over a place whose used is not 0, so this is what lets the block be taken
        // from here.
        mPlaces[place].used = 0;
        mBlocks[b].home = place;
        // Needed even for the chosen place, since the test for covered places has moved the sprite
        // about.
        mBlocks[b].sprite->SetPosition(mPlaces[place].centre.x, mPlaces[place].centre.y);
    }
}

// Rebuilds the text from the slots and, on the way, the correct flag of each block that stands in
// one. It must run after a slot changes, because the win test, the hints and the lock on correct
// blocks all rely on its result.
void HeadlineView::Compose()
{
    TString composed;
    for (int i = 0; i < kSlots && i < mClue.Length(); ++i)
    {
        const HeadlineSlot& slot = mSlots[i];
        char ch;
        if (slot.fixed)
            ch = mTiles[i].letter.Length() > 0 ? mTiles[i].letter.At(0) : ' ';
        else if (slot.block < 0)
            ch = '+';
        else
        {
            LetterBlock& block = mBlocks[slot.block];
            ch = block.letter.At(0);
            block.correct = i < mHeadline.Length() && ch == mHeadline.At(i);
        }
        composed += ch;
    }
    mComposed = composed;
}

bool HeadlineView::IsSolved() const
{
    // A slot counts as filled as soon as its block sets off, so without the first test the win
    // would come before the last letter arrives.
    return !AnyGliding() && mComposed == mHeadline;
}

bool HeadlineView::AnyGliding() const
{
    for (int b = 0; b < mBlockCount; ++b)
        if (mBlocks[b].sprite->IsMoving())
            return true;
    return false;
}

void HeadlineView::Hold(int block)
{
    mHeld = block;
    if (block >= 0)
    {
        // One layer above the HUD's 99, so the block in hand is not hidden by its controls.
        mBlocks[block].sprite->SetLayer(100);
        PuzzleSupport::SetHandCursor();
    }
    else
        PuzzleSupport::SetGenericCursor();
}

// Puts the block in hand back on the resting layer and forgets it. A second call only sets the
// cursor again, so callers may use it after Drop, which releases as well.
void HeadlineView::Release()
{
    if (mHeld >= 0)
        mBlocks[mHeld].sprite->SetLayer(0);
    mHeld = -1;
    PuzzleSupport::SetGenericCursor();
}

// Takes the block under the point into the hand, from a gap or from the type case, and leaves -1
// where it stood. Nothing is held afterwards if the point hits neither.
void HeadlineView::PickUp(const TVec2& point)
{
    for (int i = 0; i < kSlots; ++i)
    {
        HeadlineSlot& slot = mSlots[i];
        if (slot.fixed || !Hits(point, slot.centre))
            continue;
        if (slot.block >= 0 && mBlocks[slot.block].correct)
            continue; // a correct block stays; the click passes on
        if (slot.block >= 0)
        {
            PlayWidgetSound(kPickupSound);
            Hold(slot.block);
            slot.block = -1;
        }
        break;
    }
    for (TrayPlace& place : mPlaces)
    {
        if (place.used || !Hits(point, place.centre))
            continue;
        const int block = place.block;
        if (block >= 0)
        {
            // Compose sets this flag only for blocks standing in slots, so a block from the case
            // has to be cleared here.
            mBlocks[block].correct = false;
            PlayWidgetSound(kPickupSound);
            if (mHeld >= 0)
                mBlocks[mHeld].sprite->SetLayer(0);
            Hold(block);
            place.block = -1;
        }
        break;
    }
    // The emptied slot must show as '+' before the text is next compared.
    Compose();
}

// Puts the block into the gap under the point, or sends it to its place in the case if there is
// none. A block already in that gap gives way: dropping an E on a gap with a T glides the E in,
// while the T searches the slots that follow and, hitting none, glides home.
void HeadlineView::Drop(const TVec2& point, int block)
{
    int current = block;
    for (int i = 0; i < kSlots && current >= 0; ++i)
    {
        HeadlineSlot& slot = mSlots[i];
        if (slot.fixed || !Hits(point, slot.centre))
            continue;
        LetterBlock& moving = mBlocks[current];
        // Only the picture takes time to travel; the slot gets its new block at once.
        moving.sprite->MoveTo(slot.centre.x, slot.centre.y, kGlideSpeed);
        const int displaced = slot.block;
        slot.block = current;
        // Comes before the test of moving.correct, which Compose brings up to date for the new
        // slot.
        Compose();
        if (displaced < 0)
            Release();
        if (moving.correct)
        {
            // The grey of the printed tiles shows that the letter is right; PickUp no longer takes
            // such a block.
            moving.sprite->GetSpec().mColor = kGrey;
            PlayWidgetSound(kPlaceSound);
        }
        else
            PlayWidgetSound(kResetSound);
        if (displaced < 0)
            return;
        current = displaced;
    }
    Release();
    if (current < 0)
        return;
    LetterBlock& homeless = mBlocks[current];
    // The deal gave each block a place of its own, and only that block returns to it, so the place
    // is free.
    TrayPlace& home = mPlaces[homeless.home];
    homeless.sprite->MoveTo(home.centre.x, home.centre.y, kGlideSpeed);
    home.block = current;
    PlayWidgetSound(kResetSound);
}

// Sets one block gliding towards the first gap that is not right, and returns whether it found
// one. A false result does not mean solved: the fitting block may still be gliding, or in hand, or
// not exist.
bool HeadlineView::PlaceNextBlock()
{
    for (int i = 0; i < kSlots && i < mHeadline.Length() && i < mComposed.Length(); ++i)
    {
        const char have = mComposed.At(i);
        const char wanted = mHeadline.At(i);
        if (have != '+' && have == wanted)
            continue;
        // Only gaps take blocks: a printed letter that differs from the
        // headline cannot be mended by placing one.
        if (mSlots[i].fixed)
            continue;
        // The type case comes first; only when it has no resting block with this letter is one
        // taken out of another gap.
        for (TrayPlace& place : mPlaces)
        {
            if (place.block < 0)
                continue;
            LetterBlock& block = mBlocks[place.block];
            if (block.sprite->IsMoving() || block.letter.At(0) != wanted)
                continue;
            const int b = place.block;
            place.block = -1;
            Drop(mSlots[i].centre, b);
            return true;
        }
        // Only later gaps are searched, as each earlier one already holds its right letter. A
        // block that is right where it stands is left there, so a hint does not undo finished
        // work.
        for (int j = i + 1; j < kSlots; ++j)
        {
            const HeadlineSlot& gap = mSlots[j];
            if (gap.fixed || gap.block < 0)
                continue;
            const LetterBlock& block = mBlocks[gap.block];
            if (block.sprite->IsMoving() || block.letter.At(0) == mHeadline.At(j) ||
                block.letter.At(0) != wanted)
                continue;
            // The gap's own centre is used as the point: its neighbours are 39 pixels away, out of
            // reach, so PickUp takes exactly this block.
            PickUp(gap.centre);
            if (mHeld >= 0)
                Drop(mSlots[i].centre, mHeld);
            return true;
        }
    }
    return false;
}

void HeadlineView::UseHint()
{
    PlayWidgetSound("audio/sound/click_hint.ogg");
    PlaceNextBlock();
    // The hint is counted even if no block could be placed.
    ++mHintCount;
    if (TGameState* state = State())
        state->SetState("HintsUsed", mHintCount);
}

void HeadlineView::Step()
{
    if (mState == 1)
        WinStep();
    else
        PlayStep();
}

void HeadlineView::PlayStep()
{
    // Tested before the sprites move, so the win comes on the step after the last glide has ended.
    if (IsSolved())
    {
        mState = 1;
        Win();
        return;
    }
    for (int b = 0; b < mBlockCount; ++b)
    {
        ActionSprite& sprite = *mBlocks[b].sprite;
        sprite.Update();
        // Gliding blocks pass over the others and the HUD, then drop to the resting layer. The
        // block in hand is left out, since it is not moving by itself and would lose the layer
        // Hold gave it.
        if (b != mHeld)
            sprite.SetLayer(sprite.IsMoving() ? 100 : 0);
    }
    if (!IsSkipped())
    {
        // Adds up game time in milliseconds until a press sets it back to 0.
        if (TGameState* state = State())
            state->SetState("minigame_idletime",
                            state->GetState("minigame_idletime").ToInt() + static_cast<int>(GameFrameTime()));
        if (mOverlay)
            mOverlay->Update();
        if (mHud && !(mOverlay && mOverlay->IsPopupShown()))
            mHud->Update();
        return;
    }
    SkipStep();
}

void HeadlineView::SkipStep()
{
    // Waiting for each glide to end makes the blocks go in one after the other.
    if (AnyGliding())
        return;
    if (mHeld >= 0)
    {
        const int held = mHeld;
        // A block in hand is dropped where it is, into a gap there or back home, so that
        // PlaceNextBlock can find it again.
        Drop(TruncatedPosition(*mBlocks[held].sprite), held);
        Release();
    }
    // After the drop above, PlaceNextBlock may fail merely because the wanted block is still on
    // its way; a later step then tries again. A finished headline is left for PlayStep to notice.
    if (PlaceNextBlock() || AnyGliding() || mComposed == mHeadline)
        return;
    // Content whose clue does not match its headline cannot be finished by
    // placing blocks; the skip ends it as it stands.
    WriteLog("HeadlineView: no block can complete the headline; the skipped puzzle ends as it stands");
    mState = 1;
    Win();
}

void HeadlineView::Win()
{
    mBanner = MakeWinBanner();
    mRoot->AddChild(mBanner);
    // A skipped puzzle ends after half a second without a sound; one that was played gets a full
    // second, the sound and a baked banner. Without a game state it counts as played.
    mWinTimer = 500;
    TGameState* state = State();
    if (!state || state->GetState("minigame_skip").ToInt() != 1)
    {
        mBanner->BakeToTexture(true);
        mWinTimer = 1000;
        PlayWidgetSound("audio/sound/congratulation2.ogg");
    }
    PuzzleSupport::HideSkip(this);
}

void HeadlineView::WinStep()
{
    const int real = static_cast<int>(RealFrameTime());
    // The countdown stops at 0.
    mWinTimer = mWinTimer - real < 0 ? 0 : mWinTimer - real;
    if (mBanner)
        ZoomWinBanner(*mBanner, static_cast<unsigned>(real));
}

void HeadlineView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool HeadlineView::OnMouseDown(const TWindowPoint& p)
{
    if (mState == 1)
        return false;
    // While the puzzle is being skipped the mouse is swallowed, so it cannot disturb the blocks
    // that SkipStep moves.
    if (IsSkipped())
        return true;
    const TVec2 point = MiniGamePoint(p);
    if (TGameState* state = State())
        state->SetState("minigame_idletime", 0);
    if (mOverlay && mOverlay->OnMouseDown(point))
        return true;
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    // The second press puts the block down, and it goes no further: neither PickUp nor the HUD
    // sees it.
    if (mHeld >= 0)
    {
        Drop(point, mHeld);
        Release();
        return true;
    }
    PickUp(point);
    if (!mHud)
        return false;
    mHud->OnMouseDown(point);
    // The result tells whether the HUD was hit, not whether a block was picked up.
    return mHud->HitTest(p.x, p.y, ParentSpec(*mHud), 1, -1);
}

bool HeadlineView::OnMouseUp(const TWindowPoint& p)
{
    if (mState == 1)
        return false;
    // The release after a pick-up finds a block in hand and is swallowed, so the same click cannot
    // also work a HUD button.
    if (IsSkipped() || (mOverlay && mOverlay->IsPopupShown()) || mHeld >= 0)
        return true;
    const int code = mHud ? mHud->OnMouseUp(MiniGamePoint(p)) : GameHud::kCodeNone;
    DispatchMiniGameHudCode(this, code, mHud.get(), mOverlay.get(), [this] { UseHint(); });
    return false;
}

bool HeadlineView::OnMouseMove(const TWindowPoint& p)
{
    if (mState == 1)
        return false;
    if (IsSkipped() || (mOverlay && mOverlay->IsPopupShown()))
        return true;
    if (mHeld >= 0)
    {
        mBlocks[mHeld].sprite->SetPosition(static_cast<float>(p.x), static_cast<float>(p.y));
        return true;
    }
    if (mHud)
        mHud->OnMouseMove(MiniGamePoint(p));
    return false;
}

void HeadlineView::OnViewUncovered(const TVec2& point)
{
    if (mState != 1)
        PuzzleSupport::BringBackCarried(mHeld >= 0 ? mBlocks[mHeld].sprite.get() : nullptr, point, true);
}

bool HeadlineView::OnMouseLeave()
{
    if (mState == 1)
        return false;
    if (IsSkipped())
        return true;
    if (mHeld < 0)
        return false;
    const int held = mHeld;
    // Leaving the window drops the block where it was last seen, so over a gap it goes in, and
    // elsewhere it glides home.
    Drop(TruncatedPosition(*mBlocks[held].sprite), held);
    Release();
    return true;
}
