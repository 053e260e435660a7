/*
 * A level starts in two steps. Init must come first: it takes the level's table and title from the
 * flow, and for a score tally submits the total. PostInit then uses the table for the audio, drops
 * it and fills in the title. The level ends with the "continue" press, which marks it completed
 * and launches the next. Settings, profile and level manager may each be absent; the steps that
 * need them are then skipped.
 */
#include "game/framework/samplescreens.h"

#include "app/tplatform.h"
#include "data/stringtable.h"
#include "game/framework/curprofile.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "ui/tbutton.h"
#include "ui/tluaobject.h"
#include "ui/tmessage.h"
#include "ui/twindowstyle.h"

namespace
{

// Gives back the label itself when there is no platform or string table.
TString LookUp(const TString& label)
{
    TPlatform* platform = TPlatform::Get();
    TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    return strings ? strings->GetString(label) : label;
}

bool IsButtonPress(const TMessage* message, const char* name)
{
    return message && message->mType == kButtonPress && message->mName == name;
}

} // namespace

// ---------------------------------------------------------------------------
// SampleLevel

const TClassId SampleLevel::ClassId = reinterpret_cast<TClassId>(&SampleLevel::Create);

TWindow* SampleLevel::Create()
{
    return new SampleLevel;
}

SampleLevel::SampleLevel() = default;
SampleLevel::~SampleLevel() = default;

void SampleLevel::Init(TWindowStyle& style)
{
    BaseWindow::Init(style);
    if (Settings* settings = Settings::Get())
        settings->framePaused = false;
    // The saved position is the level being played, as with every controller.
    if (CurProfile* profile = CurProfile::Get())
        profile->SaveCheckpoint();
    LevelManager* levels = LevelManager::Get();
    std::unique_ptr<TLuaTable> flow = style.GetTable("flow");
    // Stays 0 when the flow has no table for this level or that table has no "chapter".
    int chapter = 0;
    if (levels && flow)
    {
        mLevel = levels->ReadTransition(flow.get());
        if (mLevel)
        {
            mTitle = mLevel->GetString("title");
            chapter = static_cast<int>(mLevel->GetNumber("chapter", 0));
        }
        levels->ReadFlow(flow.get());
    }
    // A score tally records the game total in the local high-score table, as
    // the tally's controller does.
    if (levels && levels->GetCurrentLevel().Find("sco_") == 0)
    {
        // A match at position 0 means the name begins with "sco_": "sco_01" submits, "my_sco_01"
        // does not.
        Settings* settings = Settings::Get();
        CurProfile* profile = CurProfile::Get();
        if (settings && profile)
            settings->SubmitScoreAndMedals(profile->GetTotalScore(chapter), nullptr, 0);
    }
}

void SampleLevel::PostInit(TWindowStyle& style)
{
    BaseWindow::PostInit(style);
    ApplyLevelAudio(mLevel.get());
    // Nothing after this may use the table; the title was taken out of it in Init.
    mLevel.reset();
    StartAnimation(16, true, true, false);
    if (mTitle.Length() > 0)
        SetTextLabel(FindChild("title", -1), LookUp(mTitle));
}

bool SampleLevel::OnMessage(TMessage* message)
{
    if (!IsButtonPress(message, "continue"))
        return false;
    LevelManager* levels = LevelManager::Get();
    if (levels)
    {
        // Marking comes before LaunchNext, so that the name recorded is that of the level being
        // left.
        if (CurProfile* profile = CurProfile::Get())
            profile->MarkLevelCompleted(levels->GetCurrentLevel());
        levels->LaunchNext();
    }
    return true;
}
