// The texts of the story-writing game. WriteStory types a newspaper story on
// the typewriter letter by letter; the template marks each blank with "@",
// where typing stops until the player gives a word, which is then typed into
// the blank. At the end the story can be shown whole with its answers marked
// up in colour. WriteFiller is one answer word in the notebook.
#pragma once

#include <memory>
#include <vector>

#include "game/framework/extendedtext.h"
#include "ui/ttextsprite.h"

class WriteFiller : public ExtendedText
{
public:
    static const TClassId ClassId;

    // A 200-pixel box of the height in the notebook's font and colour. The
    // word starts at the sprite's position, centred on it vertically, so a
    // crossout placed at the same point runs along it; the alignment asked
    // for is not used.
    static std::shared_ptr<WriteFiller> Create(int alignment, int fontSize, int height, const TString& text);
    WriteFiller(int fontSize, int height);

    const char* GetClassName() const override { return "WriteFiller"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || ExtendedText::IsKindOf(id); }
    // A word is picked anywhere in its box, as the player sees the line.
    bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth) override;
};

class WriteStory : public TTextSprite
{
public:
    static const TClassId ClassId;
    // The wait before the first character, and between two characters.
    static constexpr int kFirstDelay = 1000;
    static constexpr int kCharacterDelay = 48;
    static constexpr char kBlank = '@';
    // What a blank shows when the marked answers run out.
    static constexpr const char* kMissingAnswer = "AAAAA";

    static std::shared_ptr<WriteStory> Create(int layer, unsigned width, unsigned height,
                                              const TString& templateLabel, int blankCount);
    WriteStory(int layer, unsigned width, unsigned height);

    const char* GetClassName() const override { return "WriteStory"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TTextSprite::IsKindOf(id); }

    // Back to the start: nothing typed, the 1000 ms wait, every slot empty.
    void Reset();
    // As Reset, but a slot whose word is its blank's correct answer keeps it;
    // nothing happens unless there is one answer per blank.
    void ResetKeepingCorrect(const TString* correct, int count);
    // One frame of typing.
    void Step();
    // Types on at once, silently, until typing waits at a blank or the text
    // ends.
    void TypeAll();
    bool IsWaiting() const { return mWaiting; }
    bool IsDone() const { return mDone; }

    // The word for the blank typing waits at; false when it is not taken.
    bool FillBlank(const std::shared_ptr<WriteFiller>& word);
    int FilledCount() const;
    int FirstFreeSlot() const;
    bool AddMarkedAnswer(const TString& text);
    // The template with the marked answers in its blanks, at once.
    void ShowMarkedText();

    int GetBlankCount() const { return mBlankCount; }
    std::shared_ptr<WriteFiller> GetSlot(int index) const { return mSlots[index]; }
    const TString& GetTypedText() const { return mTyped; }
    const TString& GetWorkingText() const { return mWorking; }
    int GetPosition() const { return mPosition; }
    int GetCountdown() const { return mCountdown; }
    int GetNextBlank() const { return mNextBlank; }

    // Forgets the time reference that every story's countdown shares, as at
    // the start of the program.
    static void ForgetTimeReference();

private:
    void TypeCharacter(bool withSound);
    // The slot's word, empty when the slot is empty or out of range.
    TString SlotText(int index) const;
    void InsertWord(const TString& word);

    TString mTemplate;
    TString mWorking;
    TString mTyped;
    int mPosition = 0;
    int mCountdown = kFirstDelay;
    bool mWaiting = false;
    bool mDone = false;
    int mBlankCount = 0;
    std::vector<std::shared_ptr<WriteFiller>> mSlots;
    int mNextBlank = 0;
    std::vector<TString> mMarked;
    int mMarkedCount = 0;
};
