/*
 * Keeps one process-wide state of the conversation between the game and its host page, and turns
 * game events into call texts for that page. Game-side functions build a text and hand it to
 * PostHostText, which cuts it into messages and may pause the game. Answers come back through
 * HostCommand, which changes pause and focus flags at once but leaves menu jumps and restarts as
 * requests for the game to collect with the HostTake functions. Changes of pause, focus or running
 * state are followed by ApplyHostMute, which works out the volume from all the flags together.
 * Platform access goes through gPort, so the logic runs the same against a substitute port.
 */
#include "online/hostmessaging.h"

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "base/tclock.h"
#include "base/tstring.h"
#include "compat/system/compat_time.h"
#include "online/tvoskdrovelhandler.h"
#include "sound/tsoundmanager.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

constexpr uint32_t kWmUser = 0x0400;
// Least number of milliseconds between two score broadcasts.
constexpr uint32_t kBroadcastGap = 5000;

// The default port. It looks the platform up again on each call and keeps no pointer, so calls
// made without a platform object do nothing or answer zero.
class PlatformPort : public THostPort
{
public:
    void Post(uint32_t wParam, uint32_t lParam) override
    {
        // A missing host window simply drops the message.
        if (TPlatform* p = TPlatform::Get())
            p->PostHostMessage(kWmUser, wParam, lParam);
    }
    uint32_t GetTickCount() override { return timeGetTime(); }
    bool IsHostedMode() override { return TPlatform::IsHostedMode(); }
    void ShowPauseCursor() override
    {
        if (TPlatform* p = TPlatform::Get())
            p->ShowHostPauseCursor(true);
    }
    void RestoreGameCursor() override
    {
        if (TPlatform* p = TPlatform::Get())
            p->ShowHostPauseCursor(false);
    }
    void ReleaseMouseCapture() override
    {
        if (TPlatform* p = TPlatform::Get())
            p->ReleaseMouseCapture();
    }
    float GetMasterVolume() override
    {
        TSoundManager* s = Sound();
        return s ? s->GetGroupVolume(-1) : 0.0f;
    }
    void SetMasterVolume(float volume) override
    {
        if (TSoundManager* s = Sound())
            s->SetMasterVolume(volume);
    }

private:
    static TSoundManager* Sound()
    {
        TPlatform* p = TPlatform::Get();
        return p ? p->GetSoundManager() : nullptr;
    }
};

// The default values are the state at process start, and ResetHostState relies on that: a new
// field needs a default that is right before any command has arrived.
struct HostState
{
    bool vosk = false;
    bool drovel = false;
    // Once set, load progress and further ready messages are no longer sent.
    bool readySent = false;
    bool gameRunning = false;
    // Requests left by HostCommand. They stay set until the matching HostTake function collects
    // them, and two requests before a collection count as one.
    bool jumpToMenu = false;
    bool restart = false;
    // Decides what command 7 means: at the menu it starts play, elsewhere it asks for a restart.
    bool atMenu = true;
    bool focusAway = false;
    bool muteRequested = false;
    // The game's own pause and the page's pause are kept apart because they can overlap; the play
    // clock may run again only when both are over.
    bool gamePaused = false;
    bool hostPaused = false;
    uint32_t pauseStart = 0;
    uint32_t pausedTotal = 0;
    bool muted = false;
    // Meaningful only while muted is true.
    float savedVolume = 0.0f;
    bool scoreSubmitted = false;
    int breakCounter = 0;
    // No broadcast yet (or since the last start of play): the next one goes out
    // at once, whatever the clock reads.
    bool broadcastSent = false;
    uint32_t lastBroadcast = 0;
    int level = 0;
    int sublevel = 0;
    TClock playClock;
    // Negative means no interval is set, and HostReplayIntervalPassed then answers false.
    int replayInterval = -1;
};

HostState gHost;
PlatformPort gPlatformPort;
THostPort* gPort = &gPlatformPort;

bool InHostMode()
{
    return gHost.vosk || gHost.drovel;
}

// Call this after changing any flag it reads. The volume is touched only when the wanted state
// differs from the current one, so repeated calls are harmless.
void ApplyHostMute()
{
    if (!InHostMode())
        return;
    // Without the drovel mode, a game that is not running is silent too; in drovel mode that alone
    // does not mute.
    bool wanted = gHost.focusAway || gHost.gamePaused || gHost.hostPaused || gHost.muteRequested ||
                  (!gHost.drovel && !gHost.gameRunning);
    if (wanted && !gHost.muted)
    {
        // Saved on the change to mute only. Saving again while muted would store 0 and lose the
        // volume to go back to.
        gHost.savedVolume = gPort->GetMasterVolume();
        gPort->SetMasterVolume(0.0f);
        gHost.muted = true;
    }
    else if (!wanted && gHost.muted)
    {
        gPort->SetMasterVolume(gHost.savedVolume);
        gHost.savedVolume = 0.0f;
        gHost.muted = false;
    }
}

void AddHandler()
{
    TGameState::Get();
    TGameState::AddHandler(new TVoskDrovelHandler);
}

// Builds the value byte by byte, so the result does not depend on the machine's byte order: the
// bytes of "Rest" (52 65 73 74 hex) give 0x74736552.
uint32_t ReadLittleEndian(const unsigned char* b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// Decodes the UTF-8 character at `c` strictly: overlong forms, surrogates, code
// points beyond U+10FFFF, stray continuation bytes and cut-off sequences are
// ill-formed. Answers false for those; `length` is then the bytes to skip (the
// lead and the continuation bytes that were still right for it, at least one),
// and the text's terminating zero ends a cut-off sequence.
bool DecodeUtf8(const unsigned char* c, uint32_t* code, size_t* length)
{
    size_t n = 1;
    uint32_t value = c[0];
    unsigned char low = 0x80, high = 0xBF; // the range of the byte after the lead
    if (c[0] < 0x80)
    {
        *code = value;
        *length = 1;
        return true;
    }
    // C0 and C1 are left out because they could only begin overlong forms. They fall to the last
    // branch, as do stray continuation bytes and leads above F4.
    if (c[0] >= 0xC2 && c[0] <= 0xDF)
    {
        n = 2;
        value = c[0] & 0x1F;
    }
    else if (c[0] >= 0xE0 && c[0] <= 0xEF)
    {
        n = 3;
        value = c[0] & 0x0F;
        if (c[0] == 0xE0)
            low = 0xA0; // shorter forms are overlong
        else if (c[0] == 0xED)
            high = 0x9F; // U+D800 and up are surrogates
    }
    else if (c[0] >= 0xF0 && c[0] <= 0xF4)
    {
        n = 4;
        value = c[0] & 0x07;
        if (c[0] == 0xF0)
            low = 0x90;
        else if (c[0] == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    }
    else
    {
        *length = 1;
        return false;
    }
    for (size_t i = 1; i < n; ++i)
    {
        // With E2 82 41 the check fails at i = 2, so two bytes are skipped and the 41 is read next
        // as a plain "A".
        if (c[i] < low || c[i] > high)
        {
            *length = i;
            return false;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
        // 0xE9. The narrowed range applies to the second byte alone, so it is widened again here.
        value = value << 6 | (c[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    *code = value;
    *length = n;
    return true;
}

// Control characters: C0, DEL, C1 (the next-line U+0085 among them) and the
// line and paragraph separators U+2028 and U+2029.
bool IsControlCharacter(uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

// The mode comes from scripts; it must not be able to end the quoted call text
// or the element it stands in, nor bring control characters (a line break, DEL,
// a next-line or separator character) into the page's call. It is read as
// characters, never as bytes: an ill-formed sequence is dropped whole, and only
// whole characters are copied, so nothing dropped can join its neighbours into
// a character that was not there.
std::string EscapeForCallText(const char* text)
{
    std::string out;
    const auto* c = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*c)
    {
        uint32_t code = 0;
        size_t length = 0;
        bool wellFormed = DecodeUtf8(c, &code, &length);
        const char* character = reinterpret_cast<const char*>(c);
        // Advances before the check below, so a dropped character is passed over too. The length
        // is at least one, which guarantees that the loop ends.
        c += length;
        if (!wellFormed || IsControlCharacter(code))
            continue;
        switch (code)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out.append(character, length);
            break;
        }
    }
    return out;
}

} // namespace

// The port is borrowed: it is not deleted here and must stay alive until another one is set.
void SetHostPort(THostPort* port)
{
    gPort = port ? port : &gPlatformPort;
}

// The port and the handlers already added are not part of this state and stay as they are.
void ResetHostState()
{
    gHost = HostState();
}

void InstallVoskHandler()
{
    gHost.vosk = true;
    AddHandler();
}

void InstallDrovelHandler()
{
    gHost.drovel = true;
    AddHandler();
}

// Sets no mode flag, so by itself it leaves the functions guarded by InHostMode inactive.
void InstallQoxHandler()
{
    AddHandler();
}

bool IsVoskHostMode()
{
    return gHost.vosk;
}

bool IsDrovelHostMode()
{
    return gHost.drovel;
}

void SetDrovelHostMode(bool on)
{
    gHost.drovel = on;
}

void PostHostText(const char* text, bool pauseAfter)
{
    if (!InHostMode() || !text)
        return;
    // A page hosting through "-pq=" takes no call texts; its game simply runs.
    if (gPort->IsHostedMode())
    {
        gHost.gameRunning = true;
        return;
    }
    // In drovel mode a text never pauses the game, whatever the caller asks.
    if (gHost.drovel)
        pauseAfter = false;
    // The terminating zero is posted too, as the mark of the text's end. "Restart" with its zero
    // fills exactly one message; a text of eight characters needs a second one for the zero.
    size_t total = std::strlen(text) + 1;
    for (size_t at = 0; at < total; at += 8)
    {
        // Bytes after the zero are cleared so the same text always posts alike.
        unsigned char piece[8] = {};
        std::memcpy(piece, text + at, total - at < 8 ? total - at : 8);
        gPort->Post(ReadLittleEndian(piece), ReadLittleEndian(piece + 4));
    }
    if (pauseAfter)
        HostPauseStart();
    // Comes after the pause so that the mute takes it into account. Callers that change a flag
    // before posting rely on this call as well.
    ApplyHostMute();
}

void HostScoreSubmit(int score)
{
    if (!InHostMode())
        return;
    if (gHost.drovel)
    {
        // The casts to long match the %ld in the format; passing a plain int there would be
        // undefined where the sizes differ.
        TString text = TString::Format(
            "ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level><sublevel>%d</sublevel></game>\")",
            static_cast<long>(score), static_cast<long>(HostPlaySeconds()), gHost.level, gHost.sublevel);
        PostHostText(text.CStr(), false);
        // Unlocks HostRestartButton, which posts nothing before a score has gone out.
        gHost.scoreSubmitted = true;
    }
    else
    {
        TString text = TString::Format("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time></game>\")",
                                       static_cast<long>(score), static_cast<long>(HostPlaySeconds()));
        PostHostText(text.CStr(), false);
    }
}

void HostGameEnd()
{
    if (!InHostMode())
        return;
    // Cleared before the post, because PostHostText ends by working out the mute from it.
    gHost.gameRunning = false;
    PostHostText("GameEnd(\"<gamedata></gamedata>\")", true);
}

void HostScoreBroadcast(int score)
{
    if (!InHostMode() || !gHost.gameRunning)
        return;
    uint32_t now = gPort->GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100 is
    // 512 milliseconds, still within the gap.
    if (gHost.broadcastSent && now - gHost.lastBroadcast < kBroadcastGap)
        return;
    gHost.broadcastSent = true;
    gHost.lastBroadcast = now;
    TString text = TString::Format("ScoreBroadcast(\"<game><score>%ld</score><time>%ld</time></game>\")",
                                   static_cast<long>(score), static_cast<long>(HostPlaySeconds()));
    PostHostText(text.CStr(), false);
}

// Kept for the next drovel score submission; nothing is posted here.
void HostSetLevel(int level, int sublevel)
{
    gHost.level = level;
    gHost.sublevel = sublevel;
}

void HostGameBreak()
{
    if (!InHostMode())
        return;
    // Raised before use, so the first break after a start of play is number 1.
    ++gHost.breakCounter;
    TString text =
        TString::Format("GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", gHost.breakCounter);
    PostHostText(text.CStr(), true);
}

void HostGameReady(const char* mode)
{
    if (!InHostMode())
        return;
    std::string text = "GameReady(\"<data><mode>" + EscapeForCallText(mode) + "</mode></data>\")";
    PostHostText(text.c_str(), true);
}

void HostLoadBroadcast(int percent)
{
    if (!gHost.vosk || gHost.readySent)
        return;
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    TString text =
        TString::Format("LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")", percent);
    PostHostText(text.CStr(), true);
}

void HostSessionReady()
{
    if (!InHostMode() || gHost.readySent)
        return;
    // Set before posting, which also ends the load broadcasts.
    gHost.readySent = true;
    PostHostText("SessionReady(\"<data></data>\")", true);
}

void HostSetGamePaused(bool paused)
{
    if (!InHostMode() || paused == gHost.gamePaused)
        return;
    gHost.gamePaused = paused;
    // During a host pause the clock already stands still and the page is not told. HostPauseEnd
    // later reads gamePaused to decide whether the clock may run.
    if (!gHost.hostPaused)
    {
        if (paused)
            gHost.playClock.Pause();
        else
            gHost.playClock.Start();
        if (gHost.drovel)
            PostHostText(paused ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")", true);
    }
    ApplyHostMute();
}

void HostRestartButton()
{
    if (!gHost.drovel || !HostReplayIntervalPassed() || !gHost.scoreSubmitted)
        return;
    PostHostText("Restart", false);
}

// Must agree with the cases of HostCommand.
bool IsHostCommandKind(int kind)
{
    return kind >= 1 && kind <= 10;
}

void HostCommand(int kind)
{
    if (!InHostMode())
        return;
    switch (kind)
    {
    case 1:
        gHost.jumpToMenu = true;
        break;
    case 2:
        gHost.focusAway = true;
        break;
    case 3:
        gHost.focusAway = false;
        break;
    case 4:
        if (gPort->IsHostedMode())
            gPort->ReleaseMouseCapture();
        HostPauseStart();
        break;
    case 5:
    case 6:
    case 9:
    case 10:
        HostPauseEnd();
        break;
    case 7:
        gHost.gameRunning = true;
        gHost.broadcastSent = false;
        gHost.lastBroadcast = 0;
        // Cleared before HostPauseEnd, which would otherwise keep the pause cursor on screen
        // because it takes the game to be paused still.
        gHost.gamePaused = false;
        HostPauseEnd();
        // Comes after HostPauseEnd, which may have started the clock, so the new play does not
        // inherit the old time.
        gHost.playClock.Reset();
        gHost.playClock.Start();
        gHost.breakCounter = 0;
        if (gHost.atMenu)
            gHost.atMenu = false;
        else
            gHost.restart = true;
        break;
    case 8:
        gHost.restart = true;
        break;
    default:
        break;
    }
    ApplyHostMute();
}

// The request is remembered even outside a host mode, where ApplyHostMute leaves the volume alone.
void SetHostMute(bool mute)
{
    gHost.muteRequested = mute;
    ApplyHostMute();
}

// Answers true once per request and clears it, so the caller must act on the answer.
bool HostTakeJumpToMenu()
{
    if (!InHostMode())
        return false;
    bool taken = gHost.jumpToMenu;
    gHost.jumpToMenu = false;
    if (taken)
    {
        // Back at the menu, the next command 7 starts play instead of asking for a restart.
        gHost.atMenu = true;
        gHost.gameRunning = false;
        ApplyHostMute();
    }
    return taken;
}

bool HostTakeRestart()
{
    if (!InHostMode())
        return false;
    bool taken = gHost.restart;
    gHost.restart = false;
    if (taken)
    {
        gHost.gameRunning = true;
        ApplyHostMute();
    }
    return taken;
}

// A second start during a pause is ignored, so pauses do not nest and one end is enough. The mute
// is left to the caller.
void HostPauseStart()
{
    if (gHost.hostPaused)
        return;
    gHost.hostPaused = true;
    gHost.pauseStart = gPort->GetTickCount();
    // When the game has paused itself, its clock is already stopped and its cursor is left alone.
    if (!gHost.gamePaused)
    {
        gHost.playClock.Pause();
        gPort->ShowPauseCursor();
    }
}

void HostPauseEnd()
{
    if (!gHost.hostPaused)
        return;
    gHost.hostPaused = false;
    // Added only when a pause ends, so GetHostPausedTime does not include one still in progress.
    gHost.pausedTotal += gPort->GetTickCount() - gHost.pauseStart;
    gHost.pauseStart = 0;
    if (!gHost.gamePaused)
    {
        gHost.playClock.Start();
        gPort->RestoreGameCursor();
    }
}

bool IsHostPaused()
{
    return InHostMode() && gHost.hostPaused;
}

bool IsHostMuted()
{
    return InHostMode() && gHost.muted;
}

uint32_t GetHostPausedTime()
{
    return InHostMode() ? gHost.pausedTotal : 0;
}

void HostSetReplayInterval(int seconds)
{
    gHost.replayInterval = seconds;
}

bool HostReplayIntervalPassed()
{
    if (!InHostMode() || gHost.replayInterval < 0)
        return false;
    // Strictly greater, on whole seconds: with an interval of 30 the answer is false at 30 and
    // true from 31.
    return HostPlaySeconds() > gHost.replayInterval;
}

// The fraction is cut off, not rounded: 1999 milliseconds count as 1 second.
int HostPlaySeconds()
{
    return static_cast<int>(gHost.playClock.GetTime() / 1000);
}
