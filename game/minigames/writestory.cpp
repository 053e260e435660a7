/*
 * Types a story onto its sprite a character at a time, from a working copy of the template in
 * which each blank gives way to its word when typing gets there. Step runs a countdown and then
 * types one character; at a blank with no word yet, typing waits until FillBlank supplies a
 * WriteFiller. The slots hold those words, so blanks whose words were kept through
 * ResetKeepingCorrect type on without a wait. Marked answers are a separate list, which
 * ShowMarkedText sets into the unaltered template.
 */
#include "game/minigames/writestory.h"

#include <algorithm>

#include "base/tclock.h"
#include "base/trandom.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"

namespace
{
// Their addresses are the class ids.
const char kWriteFillerClass = 0;
const char kWriteStoryClass = 0;

const char kStoryFont[] = "fonts/typewriter.mvec";
const int kStoryFontSize = 18;
const char kFillerFont[] = "fonts/newsroom_font01.mvec";
const int kFillerWidth = 200;
const int kVerticalCentre = 4;

const char* const kTypeSounds[] = {"audio/sound/typewriter_type1.ogg", "audio/sound/typewriter_type2.ogg",
                                   "audio/sound/typewriter_type3.ogg"};

// The platform time when a countdown was last lowered, shared by every
// story: time spent while no story counts down (waiting at a blank, another
// screen) is taken off the next countdown at once.
bool sHaveReference = false;
uint32_t sReference = 0;

// The engine clock is the platform's time (less the time the host held the
// game paused) once the platform exists.
uint32_t Now()
{
    return GetEngineTime();
}

} // namespace

// ---------------------------------------------------------------------------
// WriteFiller

const TClassId WriteFiller::ClassId = &kWriteFillerClass;

std::shared_ptr<WriteFiller> WriteFiller::Create(int, int fontSize, int height, const TString& text)
{
    auto filler = std::make_shared<WriteFiller>(fontSize, height);
    filler->SetText(text);
    return filler;
}

WriteFiller::WriteFiller(int fontSize, int height)
    : ExtendedText(kFillerWidth, static_cast<unsigned>(height), kVerticalCentre, kFillerFont, fontSize,
                   TVec4(0, 0, 0, 1), 0)
{
}

bool WriteFiller::HitTest(int x, int y, const TDrawSpec& parent, int, int)
{
    if (!mVisible)
        return false;
    const TDrawSpec spec = TDrawSpec::Combine(mSpec, parent);
    // The box's corners from the anchor, through the sprite's transform.
    const float left = -mAnchor.x;
    const float top = -mAnchor.y;
    const float right = left + static_cast<float>(mWidth);
    const float bottom = top + static_cast<float>(mHeight);
    const TMat3& m = spec.mMatrix;
    const float x0 = left * m[0].x + top * m[1].x + m[2].x;
    const float y0 = left * m[0].y + top * m[1].y + m[2].y;
    const float x1 = right * m[0].x + bottom * m[1].x + m[2].x;
    const float y1 = right * m[0].y + bottom * m[1].y + m[2].y;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // A mirrored sprite swaps the corners, so min and max put them in order. The left and top
    // edges are inside, the right and bottom ones outside: a box from 100 to 300 takes x = 100 but
    // not x = 300.
    return fx >= std::min(x0, x1) && fx < std::max(x0, x1) && fy >= std::min(y0, y1) && fy < std::max(y0, y1);
}

// ---------------------------------------------------------------------------
// WriteStory

const TClassId WriteStory::ClassId = &kWriteStoryClass;

std::shared_ptr<WriteStory> WriteStory::Create(int layer, unsigned width, unsigned height,
                                               const TString& templateLabel, int blankCount)
{
    auto story = std::make_shared<WriteStory>(layer, width, height);
    story->SetFont(kStoryFont);
    story->SetFontSize(kStoryFontSize);
    story->SetColor(TVec4(0, 0, 0, 1));
    story->mBlankCount = blankCount > 0 ? blankCount : 0;
    // One entry per blank in both lists; Reset empties the entries but keeps the sizes.
    story->mSlots.resize(story->mBlankCount);
    story->mMarked.resize(story->mBlankCount);
    story->mTemplate = GameText(templateLabel);
    story->mWorking = story->mTemplate;
    story->Reset();
    return story;
}

WriteStory::WriteStory(int layer, unsigned width, unsigned height) : TTextSprite(width, height, layer) {}

void WriteStory::ForgetTimeReference()
{
    sHaveReference = false;
    sReference = 0;
}

void WriteStory::Reset()
{
    mTyped = TString();
    SetText(mTyped);
    mCountdown = kFirstDelay;
    mPosition = 0;
    mNextBlank = 0;
    mWaiting = false;
    mDone = false;
    for (auto& slot : mSlots)
        slot.reset();
    // InsertWord has written words over the blanks of the working text, so they come back only
    // from the template.
    mWorking = mTemplate;
    for (auto& marked : mMarked)
        marked = TString();
    mMarkedCount = 0;
}

void WriteStory::ResetKeepingCorrect(const TString* correct, int count)
{
    if (count != mBlankCount)
        return;
    // Reset empties every slot, so the correct words are held here and put back after it.
    // TypeCharacter then finds them as it reaches their blanks.
    std::vector<std::shared_ptr<WriteFiller>> kept(mSlots.size());
    for (int i = 0; i < mBlankCount; ++i)
        if (mSlots[i] && mSlots[i]->GetText() == correct[i])
            kept[i] = mSlots[i];
    Reset();
    mSlots = kept;
}

void WriteStory::Step()
{
    if (mWaiting)
        return;
    if (mCountdown > 0)
    {
        const uint32_t now = Now();
        if (!sHaveReference)
        {
            sHaveReference = true;
            sReference = now;
        }
        // Unsigned subtraction keeps the elapsed time right when the clock wraps. The first
        // countdown to set the reference loses nothing on that step.
        mCountdown -= static_cast<int>(now - sReference);
        sReference = now;
        return;
    }
    // The reference is not moved on a typing step, so this frame's time counts towards the next
    // delay. With 16 ms frames the next steps lower 48 to 16 and then 0, and the third types: one
    // character every 48 ms. A long frame still types only one.
    mCountdown = kCharacterDelay;
    if (mPosition < mWorking.Length())
        TypeCharacter(true);
    else
        mDone = true;
}

// Each pass types a character, puts in a known word or sets one of the two flags, so the loop
// ends.
void WriteStory::TypeAll()
{
    // Typing past the end never waits: the end stops it as well.
    while (!mWaiting && !mDone)
    {
        if (mPosition < mWorking.Length())
            TypeCharacter(false);
        else
            mDone = true;
    }
}

TString WriteStory::SlotText(int index) const
{
    if (index < 0 || index >= mBlankCount || !mSlots[index])
        return TString();
    return mSlots[index]->GetText();
}

void WriteStory::InsertWord(const TString& word)
{
    // The word replaces the blank and mPosition stays, now on the word's first letter: with "A @
    // B" at position 2, "cat" gives "A cat B".
    mWorking = mWorking.Substr(0, mPosition) + word + mWorking.Substr(mPosition + 1);
    ++mNextBlank;
}

void WriteStory::TypeCharacter(bool withSound)
{
    const char ch = mWorking.At(mPosition);
    if (ch != kBlank)
    {
        mTyped += ch;
        SetText(mTyped);
        ++mPosition;
        if (withSound)
        {
            if (Settings* settings = Settings::Get())
            {
                // A draw of 0.5 gives 1.5, cut to sound 1; the clamp below keeps the index within
                // the three sounds.
                int pick = static_cast<int>(settings->GetRandom(true).NextDouble() * 3.0);
                PlayWidgetSound(kTypeSounds[pick < 0 ? 0 : (pick > 2 ? 2 : pick)]);
            }
        }
        return;
    }
    // A blank whose word is known already: the word goes in, and its first
    // letter is what the next step types.
    const TString known = SlotText(mNextBlank);
    if (known.Length() > 0)
    {
        InsertWord(known);
        return;
    }
    // mPosition stays on the blank, where InsertWord will need it.
    mWaiting = true;
}

bool WriteStory::FillBlank(const std::shared_ptr<WriteFiller>& word)
{
    if (!mWaiting || !word || FilledCount() >= mBlankCount)
        return false;
    // Blanks are filled in order, so the first free slot belongs to the blank typing waits at,
    // also when later slots hold kept words.
    const int slot = FirstFreeSlot();
    if (slot < 0)
        return false;
    mSlots[slot] = word;
    InsertWord(word->GetText());
    mWaiting = false;
    return true;
}

int WriteStory::FilledCount() const
{
    int count = 0;
    // A slot holding a word with empty text counts as free, here and in FirstFreeSlot.
    for (int i = 0; i < mBlankCount; ++i)
        if (SlotText(i).Length() > 0)
            ++count;
    return count;
}

int WriteStory::FirstFreeSlot() const
{
    for (int i = 0; i < mBlankCount; ++i)
        if (SlotText(i).Length() == 0)
            return i;
    return -1;
}

bool WriteStory::AddMarkedAnswer(const TString& text)
{
    if (mMarkedCount >= mBlankCount)
        return false;
    // Answers carry no index, so they must be added in the order of the blanks; Reset starts the
    // list again.
    mMarked[mMarkedCount++] = text;
    return true;
}

void WriteStory::ShowMarkedText()
{
    TString shown;
    int blank = 0;
    for (int i = 0; i < mTemplate.Length(); ++i)
    {
        const char ch = mTemplate.At(i);
        if (ch != kBlank)
        {
            shown += ch;
            continue;
        }
        // With one marked answer "x", "@ and @" shows as "x and AAAAA". mTyped is not changed, so
        // a character typed later would replace this text.
        shown += blank < mMarkedCount ? mMarked[blank] : TString(kMissingAnswer);
        ++blank;
    }
    SetText(shown);
}
