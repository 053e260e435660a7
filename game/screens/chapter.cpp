/*
 * Types two texts one after the other, lets a delay run out and then launches the next level.
 * Chapter reads the level table from its flow and hands it to its ChapterView child, which copies
 * out what it needs. From then on each Update of the controller refreshes the frame time and calls
 * the view's Advance, so typing and waiting run on the same clock. How far the typing has come is
 * kept nowhere but in the sprites' own text.
 */
#include "game/screens/chapter.h"

#include <memory>

#include "data/stringtable.h"
#include "game/framework/contentvalues.h"
#include "game/framework/curprofile.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/casefiletables.h"
#include "app/tplatform.h"
#include "render/trenderer.h"
#include "render/tsprite.h"
#include "ui/tluaobject.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
// The longest hold of the typed card a level table gives, in ms.
const int kLongestDelayMs = 3600000;
const char* const kFont = "fonts/typewriter.mvec";
// Centred vertically in the box.
const int kAlignment = 4;
const int kTitleSize = 36;
const int kSubtitleSize = 30;
const unsigned kBoxWidth = 800;
const unsigned kBoxHeight = 100;
// Seven outcomes, five of them one of the typewriter's sounds: some letters
// strike silently, so the typing does not sound like a metronome.
const int kSoundChoices = 7;
const int kSounds = 5;

// Where the character after the first `shown` bytes ends. A UTF-8 character
// goes on the card whole: half of one would show as a broken glyph for a tick.
int NextCharacterEnd(const TString& text, int shown)
{
    // Needs shown below the text's length. For a text starting with the bytes C3 A9, shown 0 gives
    // end 1; A9 is a continuation byte (10xxxxxx), so end moves on to 2 and both bytes appear
    // together.
    const char* bytes = text.CStr();
    const int length = text.Length();
    int end = shown + 1;
    while (end < length && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        ++end;
    return end;
}

TString LabelText(const TLuaTable* level, const char* key)
{
    // The level table holds a string table key, not the text itself. Without a string table the
    // result is empty, which Type treats as already complete.
    TString label = level ? level->GetString(key) : TString();
    TPlatform* platform = TPlatform::Get();
    TStringTable* table = platform ? platform->GetStringTable() : nullptr;
    return table ? table->GetString(label) : TString();
}

} // namespace

// ---------------------------------------------------------------------------
// ChapterView

const TClassId ChapterView::ClassId = reinterpret_cast<TClassId>(&ChapterView::Create);

TWindow* ChapterView::Create()
{
    return new ChapterView;
}

// The root is made here and not in Build because Draw dereferences it unchecked.
ChapterView::ChapterView() : mRoot(TSprite::Create(0)) {}

ChapterView::~ChapterView() = default;

void ChapterView::Build(const TLuaTable* level)
{
    mTitle = TTextSprite::Create(kBoxWidth, kBoxHeight, kAlignment, kFont, kTitleSize, TVec4(1, 1, 1, 1), 0);
    mTitle->SetPosition(200, 200);
    // Type reads its progress from the sprite's text, so it has to start empty.
    mTitle->SetText(TString());
    mSubtitle = TTextSprite::Create(kBoxWidth, kBoxHeight, kAlignment, kFont, kSubtitleSize, TVec4(1, 1, 1, 1), 0);
    mSubtitle->SetPosition(200, 300);
    mSubtitle->SetText(TString());
    // Held to an hour: the card's clock counts up to it in an int.
    mDelay = level ? ContentIntIn(*level, "delay", 0, kLongestDelayMs) : 0;
    mRoot->AddChild(mTitle);
    mRoot->AddChild(mSubtitle);
    mFullTitle = LabelText(level, "label");
    mFullSubtitle = LabelText(level, "labelsub");
}

void ChapterView::Advance()
{
    if (!mTitle || !mSubtitle)
        return;
    // The early returns keep the order: no subtitle letter before the title is whole, and no
    // waiting time counted before both are.
    if (Type(*mTitle, mFullTitle))
        return;
    if (Type(*mSubtitle, mFullSubtitle))
        return;
    if (Settings* settings = Settings::Get())
        mElapsed += static_cast<int>(settings->GetFrameTime(true));
}

bool ChapterView::Type(TTextSprite& sprite, const TString& full)
{
    const int shown = sprite.GetText().Length();
    if (shown >= full.Length())
        return false;
    Settings* settings = Settings::Get();
    const uint32_t frame = settings ? settings->GetFrameTime(false) : 0;
    // The countdown is unsigned, so this test also keeps the subtraction from wrapping. With 16 ms
    // frames, 125 falls to 13 after seven of them and the eighth types the letter.
    if (mCountdown > frame)
    {
        mCountdown -= frame;
        return true;
    }
    // Time beyond the countdown is dropped: one letter per frame at most.
    mCountdown = kLetterMs;
    sprite.SetText(full.Substr(0, NextCharacterEnd(full, shown)));
    PlayTypewriterSound();
    return true;
}

void ChapterView::PlayTypewriterSound()
{
    Settings* settings = Settings::Get();
    if (!settings)
        return;
    // A draw of 0.5 gives 3 and plays typewriter_type4; 0.8 gives 5, which is silent.
    const int k = static_cast<int>(settings->GetRandom(true).NextDouble() * kSoundChoices);
    if (k < kSounds)
        settings->PlaySound(TString::Format("audio/sound/typewriter_type%d.ogg", k + 1));
}

void ChapterView::Draw()
{
    DrawSpriteTree(*mRoot);
}

// ---------------------------------------------------------------------------
// Chapter

const TClassId Chapter::ClassId = reinterpret_cast<TClassId>(&Chapter::Create);

TWindow* Chapter::Create()
{
    return new Chapter;
}

Chapter::Chapter()
{
    if (Settings* settings = Settings::Get())
        settings->StopMusic();
}

void Chapter::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    // A pause left over from the screen before would freeze the typing.
    if (Settings* settings = Settings::Get())
        settings->framePaused = false;
    if (CurProfile* profile = CurProfile::Get())
        profile->SaveCheckpoint();
    StartAnimation(kFrameMs, true, true, false);
}

void Chapter::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    LevelManager* levels = LevelManager::Get();
    std::unique_ptr<TLuaTable> flow = style.GetTable("flow");
    // The table lives only until the end of this method, so nothing may keep a pointer to it.
    std::unique_ptr<TLuaTable> level = levels ? levels->ReadTransition(flow.get()) : nullptr;
    const int chapter = level ? ContentIntIn(*level, "chapter", 0, casefile::kChapterCount - 1) : 0;
    if (CurProfile* profile = CurProfile::Get())
        profile->SetCurrentChapter(chapter);
    if (levels)
        levels->ReadFlow(flow.get());
    TWindow* view = FindChild("view", -1);
    if (view && view->IsKindOf(ChapterView::ClassId))
    {
        mView = static_cast<ChapterView*>(view);
        mView->Build(level.get());
    }
    if (Settings* settings = Settings::Get())
    {
        // An empty bgm leaves the music as it is, already stopped by the constructor.
        const TString bgm = level ? level->GetString("bgm") : TString();
        if (bgm == "stop")
            settings->StopMusic();
        else if (bgm.Length() > 0)
            settings->PlayMusic(bgm);
        const TString sfx = level ? level->GetString("sfx") : TString();
        if (sfx.Length() > 0)
            settings->PlaySound(sfx);
    }
}

bool Chapter::Update()
{
    if (mDone)
        return true;
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    if (!mView)
        return true;
    mView->Advance();
    if (mView->IsDone())
    {
        // Set before the launch, so that later updates return early and the flow moves on only
        // once.
        mDone = true;
        if (LevelManager* levels = LevelManager::Get())
            levels->LaunchNext();
    }
    return true;
}
