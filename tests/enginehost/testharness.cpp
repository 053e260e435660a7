// A test hook for the run routine: it replaces the command line before the
// engine reads it and names no window to notify at exit.
#include "compat/window/windows.h"

extern "C" __attribute__((visibility("default"))) HWND TestHook(const char** commandLine)
{
    static const char kReplaced[] = "-printsettings options=harnessed=1";
    *commandLine = kReplaced;
    return nullptr;
}
