// Talking with a portal's host page: the host modes chosen on the command line,
// the call texts posted to the host window eight bytes a message, the pause and
// mute state the page controls, the play clock whose seconds the page is told,
// and the page's numbered commands. One host state per process, main thread only.
#pragma once

#include <cstdint>

// What the host state needs of the platform. The default one goes through the
// platform facade; tests put a recorder in its place.
class THostPort
{
public:
    virtual ~THostPort() = default;
    // One WM_USER message to the host window named by "-wnd=".
    virtual void Post(uint32_t wParam, uint32_t lParam) = 0;
    // Milliseconds of a monotonic clock (host pauses, score broadcasts).
    virtual uint32_t GetTickCount() = 0;
    // The game is hosted with "-pq=".
    virtual bool IsHostedMode() = 0;
    // A host pause hides the game's cursor and shows the system arrow; its end
    // puts the game's cursor back.
    virtual void ShowPauseCursor() = 0;
    virtual void RestoreGameCursor() = 0;
    // Lets go of the mouse when the game window holds it.
    virtual void ReleaseMouseCapture() = 0;
    virtual float GetMasterVolume() = 0;
    virtual void SetMasterVolume(float volume) = 0;
};
// Null brings back the platform's own port.
void SetHostPort(THostPort* port);
// Everything back to its state at process start (tests run many visits).
void ResetHostState();

void InstallVoskHandler();
void InstallDrovelHandler();
void InstallQoxHandler();
bool IsVoskHostMode();
bool IsDrovelHostMode();
// Sets the drovel host mode directly (the installer sets it; tests too).
void SetDrovelHostMode(bool on);

// Cuts the text and its terminating zero into 8-byte posts; a call that asks for
// it pauses the game until the page resumes it.
void PostHostText(const char* text, bool pauseAfter);

void HostScoreSubmit(int score);
void HostGameEnd();
void HostScoreBroadcast(int score);
void HostSetLevel(int level, int sublevel);
void HostGameBreak();
void HostGameReady(const char* mode);
void HostLoadBroadcast(int percent);
void HostSessionReady();
void HostSetGamePaused(bool paused);
void HostRestartButton();

// A numbered command of the host page (the "windowmessage" value).
void HostCommand(int kind);
// The command numbers that do something; the page's other numbers are ignored.
bool IsHostCommandKind(int kind);
void SetHostMute(bool mute);
bool HostTakeJumpToMenu();
bool HostTakeRestart();

// The host page's pause: while it holds, the event loop idles and the engine
// clock stands still.
void HostPauseStart();
void HostPauseEnd();
bool IsHostPaused();
bool IsHostMuted();
// Milliseconds the host page has held the game paused.
uint32_t GetHostPausedTime();

void HostSetReplayInterval(int seconds);
bool HostReplayIntervalPassed();
// Whole seconds of the play clock (the "time" of score messages).
int HostPlaySeconds();
