// TFlashHost: plays one movie over the game window through the movie control,
// hosted in a child window of the application window. While the movie plays the
// engine draws frames without showing them, and in interactive mode leaves the
// mouse to the movie. On a platform without a movie player every start fails
// and leaves the window and the mouse as they were.
#pragma once

#include <cstdint>

#include "compat/movie/moviecontrol.h"

class TFlashHost
{
public:
    explicit TFlashHost(const char* moviePath);
    ~TFlashHost();
    TFlashHost(const TFlashHost&) = delete;
    TFlashHost& operator=(const TFlashHost&) = delete;

    bool Start(bool loop, bool textVariables, bool interactive);
    bool IsPlaying();
    // Ends the movie and gives the window back to the engine; harmless when
    // nothing plays.
    void Stop();

    // Control access; each fails when the control window is gone or the name
    // has no dispatch id.
    bool GetDispId(const char* name, DISPID* id);
    // Up to two text arguments (a second only with a first); a text result is
    // handed back as UTF-8 in a new buffer the caller frees with delete[].
    bool CallMethod(const char* method, const char* first, const char* second, char** result);
    // Put sets the string, else the bool, else the int, whichever is given
    // first; get stores an integer result into the int or a bool into the bool.
    bool AccessProperty(const char* property, bool put, const char* text, bool* flag, int* number);
    // The control's major version, 0 when it cannot be asked.
    int GetFlashVersion();

    static LRESULT RightClickFilter(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool LoadMovie(bool loop, bool textVariables);
    bool ControlAlive() const;
    bool Invoke(DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result);

    char* mMoviePath;
    struct State
    {
        HWND controlWindow = nullptr;
        HWND blockerWindow = nullptr;
        IDispatch* dispatch = nullptr;
        bool mouseShown = true;
        bool interactive = false;
        int clientWidth = 0;
        int clientHeight = 0;
    };
    State* mState;
};
