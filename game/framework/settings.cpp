#include "game/framework/settings.h"

#include <cstring>
#include <new>

#include "app/tgamestate.h"
#include "base/log.h"
#include "app/tplatform.h"
#include "data/prefsdb.h"
#include "data/stringtable.h"
#include "files/tfile.h"
#include "game/framework/gamenames.h"
#include "game/framework/gameprefs.h"
#include "game/framework/levelmanager.h"
#include "game/framework/owedtally.h"
#include "game/framework/quitcheck.h"
#include "game/framework/savenotice.h"
#include "online/tqmhiscores.h"
#include "sound/tsound.h"
#include "sound/tsoundmanager.h"
#include "ui/tluabinding.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

Settings* gSettings = nullptr;

// Why the store's last commit, as the service ended, did not reach its file
// (kNone: it did), until the game's end takes it.
TPrefsTrouble gEndSaveRefused = TPrefsTrouble::kNone;
// The file beside the saved game that stopped its saving, with it, and
// whether that file is one that cannot be read.
TString gEndSaveStoppedBy;
bool gEndSaveStoppedUnreadable = false;

// The installation value naming the player the next start greets (with
// "curuserid" beside it): the last choice made in any copy of the game.
const char* const kGreetKey = "curuser";

// The movie players' scripts read their volume from this label.
const char* const kFlashVolumeFile = "user:flashvolume.xml";
const char* const kFlashVolumeRow =
    "<Row>\n<Cell ss:StyleID=\"s21\"><Data ss:Type=\"String\">FLASH_volume</Data></Cell>\n<Cell "
    "ss:StyleID=\"s21\"><Data ss:Type=\"String\">%d</Data></Cell>\n</Row>";

TSoundManager* SoundManager()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetSoundManager() : nullptr;
}

void SetMaster(bool muted)
{
    if (TSoundManager* sm = SoundManager())
        sm->SetMasterVolume(muted ? 0.0f : 1.0f);
}

void PlayOnce(const std::shared_ptr<TSound>& sound, bool loop)
{
    // The instance handle is not kept: the sound plays on by itself.
    if (sound)
        sound->Play(loop);
}

// Why the store did not take a change: it cannot write its file this run,
// or its last commit failed.
TPrefsTrouble StoreTrouble(const TPrefsDB& prefs)
{
    TPrefsTrouble trouble = prefs.GetOpenTrouble();
    return trouble != TPrefsTrouble::kNone ? trouble : prefs.GetCommitTrouble();
}

} // namespace

Settings* Settings::Create()
{
    gSettings = new (std::nothrow) Settings();
    return gSettings;
}

TPrefsTrouble Settings::TakeEndSaveRefusal(TString* stoppedBy, bool* unreadable)
{
    const TPrefsTrouble refused = gEndSaveRefused;
    gEndSaveRefused = TPrefsTrouble::kNone;
    if (stoppedBy)
        *stoppedBy = gEndSaveStoppedBy;
    if (unreadable)
        *unreadable = gEndSaveStoppedUnreadable;
    gEndSaveStoppedBy = TString();
    gEndSaveStoppedUnreadable = false;
    return refused;
}

Settings* Settings::Get()
{
    return gSettings;
}

Settings::Settings()
{
    mFrameClock.Reset();
    mFrameClock.Start();
    RegisterScriptGlobals();
    mPrefs = new TPrefsDB(true);
    // No two players of one name: the high scores keep rows and medals by
    // name, so two would share them.
    mPrefs->SetUniqueKey("name");
    mPrefs->SetUserLimit(kMostPlayers);
    SetGamePrefs(mPrefs);
    // Before the high scores read their file, a change of players that a
    // run ended in the middle of is finished as the store holds it: made
    // when the store's commit of it, which carried its mark, is there.
    mHiscores =
        new TQmHiscores(true,
                        [this](const TString& mark)
                        {
                            TString held;
                            if (!mPrefs->GetCommittedMark(held))
                                return PlayerChangeFate::kUnknown;
                            return held == mark ? PlayerChangeFate::kMade : PlayerChangeFate::kNotMade;
                        });
    // The high-score file holds only players the saved game holds: a player
    // the store cannot save yet would otherwise come back without their
    // progress, or be given to a later player of the name. A store that
    // cannot write its file this run saves no player: the high-score file
    // then takes nothing of the run either, as the player is told.
    mHiscores->SetWithheldPlayers(
        [this](const TString& name)
        { return mPrefs->GetOpenTrouble() != TPrefsTrouble::kNone || IsPlayerOnlyInMemory(name); });
    // What the high scores write for a player (a waiting tally, a medal, a
    // retried save) goes under the name the store gives that player when it
    // is written, and nowhere once the player is gone from the store: another
    // copy of the game may rename or delete them meanwhile.
    mHiscores->SetPlayerNames(
        [this](const TString& name)
        {
            for (int i = 0; i < GetNumUsers(); ++i)
                if (GetUserName(i) == name && mPrefs->GetUserIdentity(i) != 0)
                    return TString::Format("%lld", mPrefs->GetUserIdentity(i));
            return TString();
        },
        [this](const TString& identity, TString& name)
        {
            for (int i = 0; i < GetNumUsers(); ++i)
                if (TString::Format("%lld", mPrefs->GetUserIdentity(i)) == identity)
                {
                    if (!mPrefs->IsUserStillInFile(i))
                        return false;
                    name = GetUserName(i);
                    return true;
                }
            return false;
        });
    mGameModeIndex = 0;
    mHiscores->SetParameter(2, kStoryGameMode);
    // What a run that ended at a chapter's tally left owed to the high
    // scores, of every player, before anything else is written.
    for (int user = -1; user < GetNumUsers(); ++user)
        PayOwedTallies(user);
    // The player the last choice in any copy named is the one this copy
    // plays from now on.
    SetCurrentUser(mPrefs->GetGreetedUser(kGreetKey));
    mFrameTime = 0;
    mLastFrameClock = 0;
    mUiSoundIndex = 0;
    mMusicStarted = false;
    mAmbientStarted = false;
    framePaused = false;
}

Settings::~Settings()
{
    if (GamePrefs() == mPrefs)
        SetGamePrefs(nullptr);
    // The store's last commit may save a player made this run, whose scores
    // the high scores then write as they end; they ask the store which
    // players it holds, so they end before it. Whether it kept the progress
    // is for the game's end to say.
    gEndSaveRefused = mPrefs->Commit() ? TPrefsTrouble::kNone : StoreTrouble(*mPrefs);
    // Shared, not copied: nothing is allocated here.
    gEndSaveStoppedBy = gEndSaveRefused != TPrefsTrouble::kNone ? mPrefs->GetForeignJournal() : TString();
    gEndSaveStoppedUnreadable = gEndSaveRefused != TPrefsTrouble::kNone && mPrefs->IsForeignJournalUnreadable();
    delete mHiscores;
    mHiscores = nullptr;
    delete mPrefs;
    for (auto& sound : mUiSounds)
        sound.reset();
    mMusic.reset();
    mAmbient.reset();
    if (gSettings == this)
        gSettings = nullptr;
}

void Settings::RegisterScriptGlobals()
{
    TWindowManager* wm = TWindowManager::Get();
    TWindowScript* script = wm ? wm->GetWindowScript() : nullptr;
    if (!script)
        return;
    lua_State* L = script->GetState();
    RegisterLuaMember(L, "ToggleFullScreen", this, &Settings::ToggleFullScreen);
    RegisterLuaMember(L, "ToggleSoundMute", this, &Settings::ToggleSoundMute);
    RegisterLuaMember(L, "SetCurrentGameMode", this, &Settings::SetCurrentGameMode);
    RegisterLuaMember(L, "GetNumUsers", this, &Settings::GetNumUsers);
    RegisterLuaMember(L, "CreateNewUser", this, &Settings::CreateNewUser);
    RegisterLuaMember(L, "SetCurrentUser", this, &Settings::SetCurrentUser);
    RegisterLuaMember(L, "ChangeCurrentUserName", this, &Settings::ChangeCurrentUserName);
    RegisterLuaMember(L, "DeleteUser", this, &Settings::DeleteUser);
    RegisterLuaMember(L, "IsNameInUse", this, &Settings::IsNameInUse);
    RegisterLuaMember(L, "NeedsPlayerChoice", this, &Settings::NeedsPlayerChoice);
    RegisterLuaMember(L, "QuitToMainMenu", this, &Settings::QuitToMainMenu);
    RegisterLuaMember(L, "NumMedalsToSubmit", this, &Settings::GetNumMedalsToSubmit);
    RegisterLuaMember(L, "NumEarnedMedals", this, &Settings::GetNumEarnedMedals);
    RegisterLuaMember(L, "GetMedalName", this, &Settings::GetMedalName);
    RegisterLuaMember(L, "GetMedalType", this, &Settings::GetMedalType);
    RegisterLuaMember(L, "GetMedalGameMode", this, &Settings::GetMedalGameMode);
    RegisterLuaMember(L, "GetMedalGameData", this, &Settings::GetMedalGameData);
    RegisterLuaMember(L, "GetQMGameModeName", this, &Settings::GetGameModeName);
    RegisterLuaMember(L, "GetQMMedalName", this, &Settings::GetAchievementName);
    RegisterLuaMember(L, "GetLuaParamImage", this, &Settings::GetLuaParamImage);
    RegisterLuaMember(L, "IsVoiceEnabled", this, &Settings::IsVoiceEnabled);
    RegisterLuaMember(L, "PauseAllMusic", this, &Settings::PauseAllMusic);
    RegisterLuaMember(L, "PauseAllSound", this, &Settings::PauseAllSound);
    RegisterLuaMember(L, "LaunchPrivacyPolicy", this, &Settings::LaunchPrivacyPolicy);
    RegisterLuaMember(L, "ShowCursor", this, &Settings::ShowCursor);
    RegisterSaveNotice();
    RegisterQuitCheck();
}

void Settings::Init()
{
    if (TPlatform* platform = TPlatform::Get())
        platform->SetDisplayMode(800, 600, StartsFullScreen());
    TPlatform::SetSetting("vsync", "1");
    ApplyVolumes();
}

// Users

int Settings::GetNumUsers()
{
    return mPrefs->GetUserCount();
}

int Settings::GetCurrentUser()
{
    return GameCurrentUser();
}

TString Settings::GetCurrentUserName()
{
    return GetUserName(GetCurrentUser());
}

TString Settings::GetUserName(int index)
{
    return mPrefs->GetValue("name", TString(), index);
}

bool Settings::SetCurrentUser(int index)
{
    if (index >= GetNumUsers())
        return false;
    if (index < 0)
        index = -1;
    // This copy saves to the player it holds from now on; the greeting in
    // the saved game only says whom the next start greets.
    Committed(mPrefs->HoldUser(index, kGreetKey, true));
    if (index < 0)
        return true;
    // Chosen from a list read before another copy deleted the player: what
    // would be played is saved nowhere. Read again, the list no longer has
    // them, and the player held is found gone, which the player is told.
    if (IsDeletedElsewhere(index))
    {
        RereadPlayers();
        return false;
    }
    FollowPlayer(index);
    return true;
}

void Settings::FollowPlayer(int index)
{
    mHiscores->SetParameter(1, GetUserName(index));
    ApplyVolumes();
}

bool Settings::CreateNewUser(const TString& name)
{
    int current = GetCurrentUser();
    int n = GetNumUsers();
    // The name and the number of players are checked against the saved
    // game's players inside the write that makes the player.
    if (!Committed(mPrefs->CommitValue("name", name, n)))
    {
        if (mPrefs->WasValueTaken() || mPrefs->WasUserLimitReached())
            return false;
        // The saved game cannot take it now: the player is made all the
        // same, and saved (or told unsaved) with the next commit.
        mPrefs->SetValue("name", name, n, false);
    }
    for (const char* level : {"soundlevel", "musiclevel", "voicelevel"})
        Committed(mPrefs->SetIntValue(level, mPrefs->GetIntValue(level, 750, current), n, true));
    Committed(mPrefs->SetIntValue("soundoff", mPrefs->GetIntValue("soundoff", 0, current), n, true));
    SetCurrentUser(n);
    return true;
}

bool Settings::ChangeCurrentUserName(const TString& name)
{
    const int user = GetCurrentUser();
    const TString old = GetUserName(user);
    if (user < 0 || old == name)
        return Committed(mPrefs->SetValue("name", name, user, true));
    // The high-score file keeps scores and medals under the name, apart from
    // the store: the name changes in both or in neither, so nothing is ever
    // left under a name no player has (where a later player of that name
    // would find it, and deleting that player would delete it).
    return ChangePlayer(
        false, [&](const StorePart& store) { return mHiscores->RenamePlayer(old, name, store); },
        [&](const TString& mark) { return mPrefs->CommitValue("name", name, user, mark); });
}

bool Settings::DeleteUser(int index)
{
    // Reading the name of a user past the count would add that row first.
    if (index < 0 || index >= GetNumUsers())
        return false;
    // Another copy deleted the player already: their scores went with them,
    // and those under the name now are another player's.
    if (IsDeletedElsewhere(index))
    {
        RereadPlayers();
        return false;
    }
    // Like a rename, a deletion happens in the store and the high-score file
    // together or in neither: a player left in one would be found by a
    // later player of the name (given the deleted player's scores and
    // medals), or would lose them while still listed.
    const TString name = GetUserName(index);
    if (!ChangePlayer(
            true, [&](const StorePart& store) { return mHiscores->DeleteUserScores(name, store); },
            [&](const TString& mark) { return mPrefs->DeleteUserAndHoldNeighbour(index, kGreetKey, mark); }))
        return false;
    // The player before the deleted one, else the last, is picked and
    // greeted in the deletion's own write, among the players the saved game
    // held then: this copy's list may be older (another copy added or
    // deleted players since), and a pick made on it could hold nobody while
    // the saved game holds players, or a player deleted there.
    const int held = mPrefs->GetHeldUser();
    if (held >= 0)
        FollowPlayer(held);
    return true;
}

bool Settings::ChangePlayer(bool deleting, const std::function<bool(const StorePart&)>& scores,
                            const StorePart& store)
{
    const PlayerChange change = deleting ? PlayerChange::kDelete : PlayerChange::kRename;
    const char* const kept = deleting ? "the player is kept" : "the name stays as it was";
    // A store that cannot write its file this run takes no such change.
    bool storeRefused = mPrefs->GetOpenTrouble() != TPrefsTrouble::kNone;
    // The high scores go first: their file's version from before the change
    // is kept aside, and put back by a rename when the store refuses, which
    // a full disk cannot stop; a change the store has committed could only
    // be taken back by another commit, which a full disk refuses.
    if (!storeRefused && scores(
                             [&](const TString& mark)
                             {
                                 storeRefused = !store(mark);
                                 return !storeRefused;
                             }))
    {
        Committed(true);
        return true;
    }
    if (storeRefused && mPrefs->WasValueTaken())
    {
        // Not a failure to save: the saved game holds another player of the
        // name, which the player choice says.
        WriteLog("Renaming the player was refused: another player has that name; %s", kept);
        return false;
    }
    if (storeRefused)
    {
        WriteLog("%s the player could not be saved; %s, in the saved game and the high scores",
                 deleting ? "Deleting" : "Renaming", kept);
        TellStoreRefused(change, StoreTrouble(*mPrefs));
    }
    else
    {
        WriteLog("%s the player could not be saved in the high scores; %s",
                 deleting ? "Deleting" : "Renaming", kept);
        TellScoresRefused(change, *mHiscores);
    }
    return false;
}

bool Settings::IsPlayerOnlyInMemory(const TString& name)
{
    bool inMemory = false;
    for (int i = 0; i < GetNumUsers(); ++i)
    {
        if (!(GetUserName(i) == name))
            continue;
        if (mPrefs->IsUserInFile(i))
            return false;
        inMemory = true;
    }
    return inMemory;
}

bool Settings::Committed(bool committed)
{
    if (committed && mHiscores)
        mHiscores->SaveUnsaved();
    return committed;
}

bool Settings::IsDeletedElsewhere(int index)
{
    return mPrefs->IsUserGone(index) || (mPrefs->IsUserInFile(index) && !mPrefs->IsUserStillInFile(index));
}

void Settings::RereadPlayers()
{
    mPrefs->RereadUsers();
}

bool Settings::IsPlayerChosen()
{
    const int current = GetCurrentUser();
    return current >= 0 && current < GetNumUsers() && !mPrefs->IsUserGone(current);
}

bool Settings::NeedsPlayerChoice()
{
    RereadPlayers();
    return GetNumUsers() > 0 && !IsPlayerChosen();
}

bool Settings::IsNameInUse(const TString& name)
{
    int count = GetNumUsers();
    for (int i = 0; i < count; ++i)
        if (GetUserName(i) == name)
            return true;
    return false;
}

// Display

bool Settings::StartsFullScreen()
{
    return mPrefs->GetIntValue("fullscreen", 1, -1) == 1;
}

bool Settings::IsFullScreen()
{
    TPlatform* platform = TPlatform::Get();
    return platform && platform->IsFullscreen();
}

bool Settings::ToggleFullScreen()
{
    TPlatform* platform = TPlatform::Get();
    if (!platform)
        return false;
    bool wanted = !platform->IsFullscreen();
    if (!platform->SetFullscreen(wanted))
        return false;
    Committed(mPrefs->SetIntValue("fullscreen", wanted ? 1 : 0, -1, true));
    return true;
}

void Settings::StoreFullScreenState()
{
    Committed(mPrefs->SetIntValue("fullscreen", IsFullScreen() ? 1 : 0, -1, true));
}

// Sound

void Settings::ApplyVolumes()
{
    int user = GetCurrentUser();
    if (TSoundManager* sm = SoundManager())
    {
        float sound = mPrefs->GetIntValue("soundlevel", 750, user) / 1000.0f;
        sm->SetGroupVolume(0, sound);
        sm->SetGroupVolume(1, sound);
        sm->SetGroupVolume(2, mPrefs->GetIntValue("musiclevel", 750, user) / 1000.0f);
        sm->SetGroupVolume(3, mPrefs->GetIntValue("voicelevel", 750, user) / 1000.0f);
    }
    SetMaster(mPrefs->GetIntValue("soundoff", 0, user) != 0);
    WriteFlashVolume();
}

void Settings::ToggleSoundMute()
{
    int user = GetCurrentUser();
    int off = (mPrefs->GetIntValue("soundoff", 0, user) + 1) % 2;
    TGameState* state = TGameState::Get();
    if (state)
        state->SetState("mute", off);
    Committed(mPrefs->SetIntValue("soundoff", off, user, true));
    SetMaster(state && state->QueryMuteGame());
    WriteFlashVolume();
}

void Settings::WriteFlashVolume()
{
    TGameState* state = TGameState::Get();
    bool muted = state && state->QueryMuteGame();
    int volume = muted ? 0 : mPrefs->GetIntValue("musiclevel", 750, GetCurrentUser()) / 10;
    TString text = TString::Format(kFlashVolumeRow, volume);
    TFile file;
    if (!file.Open(kFlashVolumeFile, kFileWriteText))
        return;
    bool written = file.Write(text.CStr(), text.Length()) == text.Length();
    file.Close();
    TPlatform* platform = TPlatform::Get();
    if (written && platform && platform->GetStringTable())
        platform->GetStringTable()->Load(kFlashVolumeFile);
}

void Settings::PlayMusic(const TString& name)
{
    if (mMusicStarted && mMusic)
        mMusic->Stop();
    mMusicStarted = true;
    mMusic = TSound::Get(name, 0, 2);
    PlayOnce(mMusic, true);
    mMusicName = name;
}

void Settings::StopMusic()
{
    if (!mMusicStarted)
        return;
    if (mMusic)
        mMusic->Stop();
    mMusicName = TString();
}

void Settings::PlayAmbient(const TString& name)
{
    if (mAmbientStarted && mAmbient)
        mAmbient->Stop();
    mAmbientStarted = true;
    mAmbient = TSound::Get(name, 0, 1);
    PlayOnce(mAmbient, true);
}

void Settings::StopAmbient()
{
    if (mAmbientStarted && mAmbient)
        mAmbient->Stop();
}

void Settings::PlaySound(const TString& name)
{
    mUiSounds[mUiSoundIndex] = TSound::Get(name, 1, 1);
    PlayOnce(mUiSounds[mUiSoundIndex], false);
    mUiSoundIndex = (mUiSoundIndex + 1) % 8;
}

void Settings::PauseAllMusic(bool pause)
{
    if (TSoundManager* sm = SoundManager())
        sm->SetPaused(pause, 2);
}

void Settings::PauseAllSound(bool pause)
{
    if (TSoundManager* sm = SoundManager())
        sm->SetPaused(pause, 1);
}

bool Settings::IsVoiceEnabled()
{
    return TPlatform::GetSetting("voiceoveractive") == "1";
}

// Clock and random numbers

void Settings::UpdateFrameTime()
{
    uint32_t now = mFrameClock.GetTime();
    if (now >= mLastFrameClock)
    {
        mFrameTime = now - mLastFrameClock;
        if (mFrameTime > 1000)
            mFrameTime = 1000;
    }
    else
    {
        // The millisecond count wrapped around.
        mFrameTime = now - mLastFrameClock - 1;
    }
    mLastFrameClock = now;
}

void Settings::RestartFrameClock()
{
    mLastFrameClock = mFrameClock.GetTime();
}

uint32_t Settings::GetFrameTime(bool realTime) const
{
    return framePaused && !realTime ? 0 : mFrameTime;
}

TRandom& Settings::GetRandom(bool reseed)
{
    if (reseed)
        if (TPlatform* platform = TPlatform::Get())
            mRandom.Seed(platform->Random());
    return mRandom;
}

// Medals and scores

void Settings::SetCurrentGameMode(int mode)
{
    if (mode != 0 && mode != 1)
        return;
    mGameModeIndex = 0;
    mHiscores->SetParameter(2, kStoryGameMode);
}

int Settings::GetNumEarnedMedals()
{
    return mHiscores->GetMedalCount();
}

int Settings::GetNumMedalsToSubmit()
{
    return mHiscores->GetUnsubmittedMedalCount();
}

bool Settings::Medal(int index, MedalRecord& medal)
{
    return mHiscores->GetMedal(index, &medal.name, &medal.kind, &medal.mode, &medal.data);
}

TString Settings::GetMedalName(int index)
{
    MedalRecord medal;
    return Medal(index, medal) ? medal.name : TString();
}

int Settings::GetMedalType(int index)
{
    MedalRecord medal;
    return Medal(index, medal) ? medal.kind : index;
}

TString Settings::GetMedalGameMode(int index)
{
    MedalRecord medal;
    return Medal(index, medal) ? medal.mode : TString();
}

TString Settings::GetMedalGameData(int index)
{
    MedalRecord medal;
    return Medal(index, medal) ? medal.data : TString();
}

TString Settings::GetGameModeName(int index)
{
    return index == 0 ? TString(kStoryGameMode) : TString();
}

TString Settings::GetAchievementName(int index)
{
    return index >= 0 && index < kAchievementCount ? TString(kAchievementNames[index]) : TString();
}

void Settings::SubmitScoreAndMedals(int score, const uint8_t* earned, int count)
{
    mHiscores->AddLocalScore(score, mGameModeIndex != 1, nullptr);
    if (!earned || count < 1)
        return;
    for (int i = 0; i < count && i < kAchievementCount; ++i)
        if (earned[i] == 1)
            mHiscores->AddMedal(kAchievementNames[i], 0, TString());
}

bool Settings::PayOwedTallies(int user)
{
    return ::PayOwedTallies(*mPrefs, *mHiscores, user, mGameModeIndex != 1);
}

void Settings::LaunchPrivacyPolicy()
{
    // The publisher's site is configuration; only a web address is opened.
    TString site = TPlatform::GetSetting("privacypolicysite");
    const char* text = site.CStr();
    bool web = std::strncmp(text, "http://", 7) == 0 || std::strncmp(text, "https://", 8) == 0;
    for (const char* c = text; web && *c; ++c)
        web = static_cast<unsigned char>(*c) > ' ' && *c != '"' && *c != '\'';
    if (!web)
    {
        WriteLog("No privacy-policy page to open: the setting \"privacypolicysite\" is not an http or https "
                 "address");
        return;
    }
    if (TPlatform* platform = TPlatform::Get())
        platform->OpenURL((site + "/privacypolicy.html").CStr());
}

void Settings::QuitToMainMenu()
{
    if (LevelManager* manager = LevelManager::Get())
        manager->Launch("scripts/mainmenu.lua");
}

TString Settings::GetLuaParamImage()
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState("lua_param_image") : TString();
}

bool Settings::IsCheatModeOn()
{
    return GetSettingBool("cheatmode");
}

void Settings::ShowCursor(bool show)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(show);
}
