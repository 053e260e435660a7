/*
 * Formats particle errors and messages as engine log lines, through one object built on first use.
 */
#include "particles/tfailure.h"

#include "base/log.h"

void TFailure::Error(const char* message, int line, const char* file)
{
    WriteLog("%s(%d): %s", file, line, message);
}

void TFailure::Message(const char* text)
{
    // Passed as an argument, so percent signs in the text print unchanged.
    WriteLog("%s", text);
}

TFailure& GetFailure()
{
    static TFailure failure;
    return failure;
}
