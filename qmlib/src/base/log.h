// The engine's plain-text log, "logfile.txt" in the per-user data folder.
// Every line is written whole (seek, write, flush) under one lock, so any
// thread may log; the file wraps around inside itself to stay bounded. The
// file is opened at the first line and kept open, so that later lines need
// no descriptor; while it cannot be opened (the open-files limit reached,
// above all), its lines go to the standard error stream, after one line
// there that says which file could not be opened and why.
#pragma once

#include <cstdint>

#include "base/tstring.h"

// Starts logging in a folder (deleting an old log there), turns logging off
// for a null or empty text, or, for "__MEMORYMAX__=<n>", only stores n as the
// memory maximum. The run routine calls it with the user data folder. While
// another running process logs in that folder, its log is left alone and this
// process keeps none. The lines written before the first call (a bounded
// number) are written first when it starts the log, and dropped otherwise.
void InitLog(const TString& text);

// Appends one line: the local time as ctime prints it, ": ", the text.
// Lines written while logging is off are dropped; lines written before it was
// first started or switched off are kept for the log (see InitLog).
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As WriteLog, but a text this log already holds from an earlier call is not
// written again: for failures that a caller may meet every frame, such as a
// picture that cannot be loaded and is asked for again and again.
void WriteLogOnce(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While one lives, the lines its thread writes through WriteLog and
// WriteLogOnce are dropped: for a step tried again and again whose failure
// was told once already (a run of refused saves, many a second). What
// WriteLogAndTell says always goes out.
class TLogHush
{
public:
    TLogHush();
    ~TLogHush();
    TLogHush(const TLogHush&) = delete;
    TLogHush& operator=(const TLogHush&) = delete;

private:
    bool mWasHushed;
};

// As WriteLog, and the same line on the standard error stream, for the reason
// the program cannot go on: said on the terminal as well as in the log, and
// once only where the log's lines go to that stream already (see above).
void WriteLogAndTell(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A copy of the log file's full path; empty while logging is off.
TString GetLogPath();

// Counters shown by the renderer's debug overlay; this engine keeps them at 0.
int32_t GetMemoryInUse();
int32_t GetMemoryPeak();
// The value last given through "__MEMORYMAX__=".
int32_t GetMemoryMax();
