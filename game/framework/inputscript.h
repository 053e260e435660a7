// Scripted input for tests of the whole game: with "-inputscript=<file>" on the
// command line the game plays the steps of that file as a user would, posting
// mouse and window messages into the platform's message queue. One step per
// line, blanks separate the words, "#" starts a comment line:
//   level <name>     wait until <name> is the current level and no screen
//                    change is pending
//   wait <window>    wait until a shown window of that name is on the top layer
//   click <window>   wait as above, then press and release the left button over
//                    the window's centre
//   click <window> <x> <y>
//                    the same at that point of the window, counted from its
//                    top left corner (for the buttons a view draws itself)
//   press <window> [<x> <y>]    as a click, but the button stays down
//   drag <window> [<x> <y>]     the mouse moves there with the button down
//   release <window> [<x> <y>]  the mouse moves there and the button goes up
//   type <text>      type the text's characters into the focused field, one
//                    key each (a word of printable ASCII: blanks separate
//                    the words)
//   close            ask the window to close (its close box)
//   deactivate       the game loses the activation; "activate" gives it back
//   sleep <ms>       let that much time pass, up to 60000 ms; a sleep is no
//                    wait and never gives up
//   shot <name>      once a frame drawn after this step began has been
//                    presented, write it as "<name>.png" into the folder
//                    QM_SCREENSHOT_DIR names (letters, digits, '-' and '_');
//                    without that variable the step does nothing
// A wait that is not met within 30 seconds ends the game; the log then holds
// "Input script: gave up at line N: <step>" and the game exits non-zero. When
// every step ran, the log holds "Input script: done".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/tstring.h"

class TPlatform;

struct InputStep
{
    enum Kind
    {
        kLevel,
        kWait,
        kClick,
        kPress,
        kDrag,
        kRelease,
        kType,
        kClose,
        kDeactivate,
        kActivate,
        kSleep,
        kShot
    };
    Kind kind = kWait;
    std::string argument;
    int milliseconds = 0;
    // A click's point inside the window; negative for its centre.
    int x = -1;
    int y = -1;
    int line = 0;
};

// The longest script read, the longest sleep accepted and the longest a step
// may wait for its condition.
constexpr size_t kInputScriptMaxBytes = 64 * 1024;
constexpr int kInputScriptMaxSleep = 60000;
constexpr int64_t kInputScriptWaitLimit = 30000;

// Parses a script; false, with the line's number and the reason in the error,
// for anything it does not know.
bool ParseInputScript(const std::string& text, std::vector<InputStep>* steps, std::string* error);

// The file named by "-inputscript=" (up to the first blank, or in double
// quotes); empty when the option is absent.
std::string ReadInputScriptOption(const char* commandLine);

// Whether a step not done after `waited` milliseconds gives up the script:
// a wait past the limit does, a sleep never does.
bool InputStepGivesUp(const InputStep& step, int64_t waited);

// Reads and parses the script named on the command line and plays it through
// a task on the platform's task list. A script that cannot be read or parsed is
// logged and the game quits. Nothing happens without the option.
void StartInputScript(TPlatform* platform, const char* commandLine);

// Whether a script was given that could not be played or gave up: the game's
// exit status must then say that it failed.
bool InputScriptFailed();
