// MiniGame: the controller shared by the nine mini-games. The level's screen
// script creates it as "basewindow" with the level flow as "flow" and, among
// its children, the game's view ("view", a MiniGameView) and optionally
// "skip" and "backgroundimage". The controller owns no puzzle: it resets the
// shared mini-game keys of the game state, reads its level's table, drives
// the view every 16 ms, runs the end step 50 ms of game time after the view
// has finished, records the result in the player's profile, opens the shared
// result screen for skips and losses, hands the flow on, and writes the
// level's status record when the screen closes. The games differ only in the
// rules table each one hands the shell; three of them also draw a room scene
// behind the puzzle.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "game/framework/basewindow.h"
#include "game/screens/screenglobals.h"

class MiniGameView;
class RoomScene;
class TLuaTable;

class MiniGame : public BaseWindow
{
public:
    static const TClassId ClassId;

    // What runs once the view has finished and the end delay has run out.
    enum class EndStep
    {
        // "minigame_won" 1, the results, Finish.
        kWin,
        // After a confirmed skip the next level; otherwise as kWin.
        kWinUnlessSkipped,
        // After a confirmed skip the next level; otherwise the results and
        // Finish (the view has written "minigame_won").
        kViewWinsUnlessSkipped,
        // The view tells a win from a time-out by "minigame_won": a win is
        // recorded; a time-out is a loss, shown in the lose layout.
        kWinOrTimeOut,
        // A view that finished unsolved leaves its play time in
        // "plg_timespent"; the results, Finish.
        kLine,
    };
    // Whether the results count one more completed activity.
    enum class ActivityRule
    {
        kAlways,
        kNever,
        // Not on the level "swg_VelmorasKillerPart1".
        kNotOnVelmorasKiller,
    };
    // How much of the post-initialisation runs.
    enum class SetUp
    {
        // Base, view, level audio.
        kViewOnly,
        // Base, view, level audio, backdrop, room scene.
        kFull,
        // Base, view, backdrop, room scene, then the level audio.
        kAudioLast,
    };
    // One field of a status record.
    struct Field
    {
        const char* name;
        bool timer; // "add-timer" rather than "add-state"
    };

    struct Rules
    {
        const char* className = nullptr;
        // The skip (or quit) button's script global.
        const char* skipGlobal = nullptr;
        // "minigame_lose_bodytext" at construction; null writes none.
        const char* loseLabel = nullptr;
        // Keys zeroed before "minigame_idletime" at construction.
        const char* const* earlyCounters = nullptr;
        int earlyCounterCount = 0;
        // Keys zeroed after the status record's opening keys.
        const char* const* counters = nullptr;
        int counterCount = 0;
        // No "Venue", "PlayTime" and "EndState" at construction, no exit
        // record, and the story-mode timer stops when the controller goes.
        bool noStatusRecord = false;
        // The persuasion game's restart carries the play time over.
        bool restartCarriesTime = false;
        bool hasRoomScene = false;
        SetUp setUp = SetUp::kViewOnly;
        EndStep endStep = EndStep::kWin;
        ActivityRule activity = ActivityRule::kAlways;
        // Finish opens the result screen when "minigame_won" is 0 too.
        bool loseOpensResult = false;
        const char* recordName = nullptr;
        const Field* fields = nullptr;
        int fieldCount = 0;
        // The word search's record of the words left, written first when
        // the puzzle is not won.
        bool wordsLeftRecord = false;
    };

    // The end delay at construction, and after each end step.
    static constexpr int kFirstEndDelay = 50;
    static constexpr int kNextEndDelay = 1000;
    // The per-frame period of the controller's animation task.
    static constexpr int kFramePeriod = 16;

    ~MiniGame() override;
    const char* GetClassName() const override { return mRules.className; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || BaseWindow::IsKindOf(id); }

    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    // The base frame, the view's step, and the end step once due.
    bool Update() override;
    // The room scene, for the games that have one.
    void Draw() override;
    // The view's cursor gives way to the pointer under a screen on top, and
    // comes back where the mouse is once that screen has closed.
    void OnCovered(TWindow* above) override;
    void OnUncovered() override;
    // Stops the story-mode timer and writes the status record, unless the
    // flow is still on this level (a relaunch).
    void OnScreenExit() override;
    // A puzzle that has reached its end (HasReachedEnd) records what its end
    // step records, unless that has run, and answers the flow's next level
    // where its end leads on (won, or a skip the result screen recorded)
    // while the flow is still on the puzzle. A puzzle lost in a way that
    // deals it afresh has no end: nothing is recorded, and it is resumed.
    TString RecordEndBeforeLeaving() override;
    // The result screen has recorded the skip the player confirmed: the
    // live controller's end leads on to the next level, however far the
    // view has got with showing the solution.
    static void NoteSkipRecorded();

    // The level's "skipbodytext", when not empty, as the skip question.
    void ReadSkipBodyText(const TLuaTable* level);
    // The skip (or quit) button: asks for confirmation on the result screen,
    // unless the puzzle is settled.
    void OnSkipClick();
    // Won, or the view reports its outcome decided: the view knows that from
    // the moment of the solve, before the end step writes "minigame_won".
    bool IsPuzzleSettled() const override;
    // Opens the result screen or launches the next level, in a new layer.
    void Finish();
    // The won level into the player's profile and the game state.
    void RecordResults();

    const Rules& GetRules() const { return mRules; }
    MiniGameView* GetView() const { return mView; }
    int GetEndDelay() const { return mEndDelay; }
    int GetLevelTime() const { return mLevelTime; }
    // Null for the games without a room.
    RoomScene* GetRoomScene() const { return mRoom.get(); }

protected:
    explicit MiniGame(const Rules& rules);

private:
    // The level's table from the style's "flow" (null without one).
    std::unique_ptr<TLuaTable> ReadLevel(TWindowStyle& style, bool readFlow);
    void RunEndStep();
    // The view's outcome settled as won or lost (not one that deals the
    // puzzle afresh), with no skip merely asked, or a skip recorded: the end
    // is due, whatever is left of the animation before its end step.
    bool HasReachedEnd() const;
    // The end step's records, by the game's rule, made once whoever asks
    // first (the end step, or the player leaving); true when the skip the
    // result screen recorded is all there is (the flow only moves on).
    bool RecordEnd();
    bool RecordEndStep();
    // Whether Finish leads on to the next level (not a loss shown on the
    // result screen, nor a skip asked there).
    bool FinishLeadsOn() const;
    void WriteStatusRecord(const char* name, const Field* fields, int count);

    const Rules& mRules;
    MiniGameView* mView = nullptr;
    int mEndDelay = kFirstEndDelay;
    int mLevelTime = 0;
    std::unique_ptr<RoomScene> mRoom;
    ScreenGlobals mGlobals;
    // The level this controller plays.
    TString mLevel;
    // The end's records are made; what RecordEnd answered.
    bool mEndRecorded = false;
    bool mSkipOnly = false;
    // The result screen recorded a confirmed skip.
    bool mSkipRecorded = false;
};

#define QM_MINIGAME_CONTROLLER(Name)                                                                         \
    class Name : public MiniGame                                                                             \
    {                                                                                                        \
    public:                                                                                                  \
        static const TClassId ClassId;                                                                       \
        static const Rules kRules;                                                                           \
        static TWindow* Create();                                                                            \
        Name() : MiniGame(kRules) {}                                                                         \
        bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGame::IsKindOf(id); }        \
    };

QM_MINIGAME_CONTROLLER(EquipmentGame)
QM_MINIGAME_CONTROLLER(HeadlineGame)
QM_MINIGAME_CONTROLLER(LineGame)
QM_MINIGAME_CONTROLLER(PhotoExposeGame)
QM_MINIGAME_CONTROLLER(PhotoPourGame)
QM_MINIGAME_CONTROLLER(PhotoShakeGame)
QM_MINIGAME_CONTROLLER(TornPictureGame)
QM_MINIGAME_CONTROLLER(WordSearchGame)
QM_MINIGAME_CONTROLLER(WriteGame)

#undef QM_MINIGAME_CONTROLLER
