// The game's persistent and audible state: the preferences store, the
// high-score client, the player profiles and the current one, volumes and
// mute, music, ambience and interface sounds, the frame clock and random
// generator, full-screen mode and the medals. Scripts reach it through its
// globals on the window script.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/tclock.h"
#include "base/trandom.h"
#include "base/tstring.h"
#include "game/framework/service.h"

class TPrefsDB;
enum class TPrefsTrouble;
class TQmHiscores;
class TSound;

class Settings : public Service
{
public:
    // Makes the service and stores it in the global. The engine setting
    // "encryptionkey" must be set before, for the preferences store.
    static Settings* Create();
    // The service, or null.
    static Settings* Get();
    // The service ends with the store's last commit: why that did not reach
    // the file (the file not written this run, or the commit refused), or
    // kNone when it did or no service ended since the last call. With
    // `stoppedBy`, the file beside the saved game that stopped its saving
    // this run (see TPrefsDB::GetForeignJournal), empty when none did, and
    // with `unreadable`, whether that file is one that cannot be read.
    static TPrefsTrouble TakeEndSaveRefusal(TString* stoppedBy = nullptr, bool* unreadable = nullptr);
    ~Settings() override;

    // The display (800 by 600, full screen unless "fullscreen" is stored as
    // not 1), "vsync" and the current user's volumes.
    void Init() override;

    TPrefsDB* GetPrefs() const { return mPrefs; }
    TQmHiscores* GetHiscores() const { return mHiscores; }

    int GetNumUsers();
    int GetCurrentUser();
    TString GetCurrentUserName();
    TString GetUserName(int index);
    // Ignored at or above the user count; below 0 only stored. False when
    // the player is not one the saved game holds any more (another copy
    // deleted them): the player is told, and the list is read again.
    bool SetCurrentUser(int index);
    // The new user starts with the current user's volumes and mute. False,
    // with no player added, when the saved game holds a player of the name
    // already or kMostPlayers players (another copy may have made one a
    // moment before).
    bool CreateNewUser(const TString& name);
    // The player's scores and medals go with the name. False, with the old
    // name kept everywhere, when the store or the high-score file could not
    // take the change, or the saved game holds a player of the new name.
    bool ChangeCurrentUserName(const TString& name);
    // Deletes the user with their scores, medals and remembered account, and
    // selects the user before it, else the last one left (-1 only when none
    // is left): picked among the players the saved game holds as the
    // deletion is written, and greeted by the next start from that same
    // write. The list is then the saved game's as that write found it.
    // False, with everything kept, when the store or the high-score file
    // could not take the deletion (the player is then told why).
    bool DeleteUser(int index);
    bool IsNameInUse(const TString& name);
    // Whether this copy plays a player: one is chosen, and no commit found
    // them deleted in another copy since.
    bool IsPlayerChosen();
    // Reads the players again; true while the saved game holds players and
    // this copy plays none of them (none was chosen, or the one chosen was
    // deleted in another copy). Nothing is played then, so that nothing is
    // saved as no one's: a player is chosen first.
    bool NeedsPlayerChoice();
    // Lists the players as the saved game holds them now: those another
    // copy of the game added or deleted since are in the list or out of it.
    void RereadPlayers();
    // The most players a saved game is given: as many as the player choice
    // lists, so each can be chosen, renamed and deleted there. A saved game
    // that holds more already keeps them all.
    static constexpr int kMostPlayers = 10;

    // What the display starts as: full screen unless "fullscreen" is stored
    // as anything but 1 (so a new installation starts full screen).
    bool StartsFullScreen();
    bool IsFullScreen();
    // True, and the new state stored, when the platform switched.
    bool ToggleFullScreen();
    void StoreFullScreenState();

    void ApplyVolumes();
    void ToggleSoundMute();
    // The movie players' volume, as the label "FLASH_volume".
    void WriteFlashVolume();
    void PlayMusic(const TString& name);
    void StopMusic();
    TString GetMusicName() const { return mMusicName; }
    void PlayAmbient(const TString& name);
    void StopAmbient();
    // One of the last eight interface sounds, kept alive while it plays.
    void PlaySound(const TString& name);
    void PauseAllMusic(bool pause);
    void PauseAllSound(bool pause);
    bool IsVoiceEnabled();

    // The time of the last frame in milliseconds, capped at one second.
    void UpdateFrameTime();
    // 0 while the game frame is paused, unless real time is asked for.
    uint32_t GetFrameTime(bool realTime) const;
    // The next frame counts from now: time spent before a level started or
    // while it lay under a pause is no play.
    void RestartFrameClock();
    TRandom& GetRandom(bool reseed);

    void SetCurrentGameMode(int mode);
    int GetCurrentGameMode() const { return mGameModeIndex; }
    int GetNumEarnedMedals();
    int GetNumMedalsToSubmit();
    TString GetMedalName(int index);
    int GetMedalType(int index);
    TString GetMedalGameMode(int index);
    TString GetMedalGameData(int index);
    TString GetGameModeName(int index);
    TString GetAchievementName(int index);
    void SubmitScoreAndMedals(int score, const uint8_t* earned, int count);
    // Writes to the high-score file what the user's chapter tallies still
    // owe it (see owedtally.h); true when nothing stays owed.
    bool PayOwedTallies(int user);
    // Opens "/privacypolicy.html" of the setting "privacypolicysite" when that
    // is an http or https address.
    void LaunchPrivacyPolicy();
    void QuitToMainMenu();
    TString GetLuaParamImage();
    bool IsCheatModeOn();

    // Written directly by game code: the game frame time reads 0 while set.
    bool framePaused = false;

private:
    Settings();
    void RegisterScriptGlobals();
    struct MedalRecord
    {
        TString name;
        int kind = 0;
        TString mode;
        TString data;
    };
    // The current user's medal at an index; false when there is none.
    bool Medal(int index, MedalRecord& medal);
    // The high scores and the volumes follow the player now played.
    void FollowPlayer(int index);
    void ShowCursor(bool show);
    // The store's part of a change of players, committed with the mark it
    // is given.
    using StorePart = std::function<bool(const TString& mark)>;
    // A rename or a deletion, made in the high scores and the store as one:
    // `scores` makes it in the high scores and runs `store`, the store's
    // part, once their file holds it. False, and the player told why, when
    // either refused it.
    bool ChangePlayer(bool deleting, const std::function<bool(const StorePart&)>& scores,
                      const StorePart& store);
    // True when another copy of the game deleted the player from the saved
    // game: found so by a commit, or the file no longer holds them.
    bool IsDeletedElsewhere(int index);
    // True when the store holds a player of the name only in memory (made
    // this run and not committed yet), and no player of it in its file.
    bool IsPlayerOnlyInMemory(const TString& name);
    // The result of a commit, after the high scores had their turn: a
    // commit that worked may have saved a player whose scores waited for it.
    bool Committed(bool committed);

    TClock mFrameClock;
    TRandom mRandom;
    TPrefsDB* mPrefs = nullptr;
    TQmHiscores* mHiscores = nullptr;
    std::shared_ptr<TSound> mUiSounds[8];
    int mUiSoundIndex = 0;
    std::shared_ptr<TSound> mMusic;
    TString mMusicName;
    bool mMusicStarted = false;
    std::shared_ptr<TSound> mAmbient;
    bool mAmbientStarted = false;
    int mGameModeIndex = 0;
    uint32_t mFrameTime = 0;
    uint32_t mLastFrameClock = 0;
};
