/*
 * Passes game-state writes on to the host messaging functions and answers game-state reads from
 * them. HandleEvent picks the host call by key and returns true for the host's own commands, while
 * keys that follow the game's course return false after their call. GetValue replaces the value of
 * two keys and otherwise hands back the one it was given. The queries go straight to the host
 * functions, so the handler itself holds nothing but the mQox flag and the text of its last
 * answer.
 */
#include "online/tvoskdrovelhandler.h"

#include "app/tgamestate.h"
#include "base/tstring.h"
#include "online/hostmessaging.h"

#include <cstdlib>
#include <cstring>

namespace
{

// A decimal integer at the start of the text; 0 for any other text. Numbers
// beyond the int range (a command line's, a script's) are held at its ends,
// never wrapped into another number.
int ReadNumber(const char* text)
{
    return TString(text ? text : "").ToInt();
}

// Supplies the half of a pair that an event does not carry: a level event brings the level and
// reads the sublevel here, a sublevel event the reverse. Without a game state the number is 0.
int StateNumber(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? ReadNumber(state->GetState(key).CStr()) : 0;
}

// "-com_interval", one separator character, then the number of seconds. The
// option with nothing after it reads as absent.
int ReadReplayInterval(const char* commandLine)
{
    static const char kOption[] = "-com_interval";
    const char* at = std::strstr(commandLine, kOption);
    if (!at)
        return -1;
    // sizeof counts the closing zero, hence the - 1. The separator itself is not examined, so
    // "-com_interval=90" and "-com_interval 90" both give 90.
    const char* separator = at + sizeof(kOption) - 1;
    if (*separator == '\0')
        return -1;
    return ReadNumber(separator + 1);
}

} // namespace

TVoskDrovelHandler::TVoskDrovelHandler() : mQox(false) {}

TVoskDrovelHandler::~TVoskDrovelHandler() = default;

bool TVoskDrovelHandler::HandleEvent(const char* key, const char* value)
{
    if (!key)
        return false;
    if (!value)
        value = "";
    if (std::strcmp(key, "windowmessage") == 0)
    {
        HostCommand(ReadNumber(value));
        return true;
    }
    if (std::strcmp(key, "loadbroadcast") == 0)
    {
        HostLoadBroadcast(100);
        return true;
    }
    if (std::strcmp(key, "sessionready") == 0)
    {
        HostSessionReady();
        return true;
    }
    if (std::strcmp(key, "mute") == 0)
    {
        SetHostMute(ReadNumber(value) != 0);
        return true;
    }
    if (std::strcmp(key, "cmdline") == 0)
    {
        if (IsDrovelHostMode())
            HostSetReplayInterval(ReadReplayInterval(value));
        else if (std::strstr(value, "-qox"))
            mQox = true;
    }
    else if (std::strcmp(key, "level") == 0)
        HostSetLevel(ReadNumber(value), StateNumber("sublevel"));
    else if (std::strcmp(key, "sublevel") == 0)
        HostSetLevel(StateNumber("level"), ReadNumber(value));
    else if (std::strcmp(key, "pause") == 0)
        HostSetGamePaused(ReadNumber(value) != 0);
    else if (std::strcmp(key, "breaknow") == 0)
        HostGameBreak();
    else if (std::strcmp(key, "score") == 0)
        HostScoreBroadcast(ReadNumber(value));
    else if (std::strcmp(key, "gamemode") == 0)
        HostGameReady(value);
    else if (std::strcmp(key, "gameover") == 0)
    {
        // The score is read from the game state, since this branch ignores the event's value, and
        // goes out before the end of the game is announced.
        HostScoreSubmit(StateNumber("score"));
        HostGameEnd();
    }
    else if (std::strcmp(key, "restartbutton") == 0)
        HostRestartButton();
    return false;
}

const char* TVoskDrovelHandler::GetValue(const char* key, const char* value)
{
    if (!key)
        return value;
    if (std::strcmp(key, "systemmode") == 0)
    {
        // Later tests override earlier ones: qox wins over vosk, and vosk over drovel.
        const char* mode = nullptr;
        if (IsDrovelHostMode())
            mode = "drovel";
        if (IsVoskHostMode())
            mode = "vosk";
        if (mQox)
            mode = "qox";
        if (!mode)
            return value;
        mAnswer = mode;
        // The pointer leads into mAnswer and holds until the next answered key replaces the text.
        return mAnswer.c_str();
    }
    if (std::strcmp(key, "restartbutton") == 0)
    {
        mAnswer = TString::Format("%d", HostReplayIntervalPassed() ? 1 : 0).CStr();
        return mAnswer.c_str();
    }
    return value;
}

bool TVoskDrovelHandler::QueryRestartMode()
{
    return HostTakeRestart();
}

bool TVoskDrovelHandler::QueryJumpToMenu()
{
    return HostTakeJumpToMenu();
}

bool TVoskDrovelHandler::QueryMuteGame()
{
    return IsHostMuted();
}

bool TVoskDrovelHandler::QueryPaused()
{
    return IsHostPaused();
}
