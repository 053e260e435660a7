#include "base/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "compat/system/compat_time.h"
#include "compat/system/sysfiles.h"

namespace
{

const uint32_t kWrapLimit = 102400;
const uint32_t kWrapOffset = 51200;
const char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

// Everything below is touched only with gLogMutex held. The path is never
// handed out shared: its count is not thread-safe.
std::mutex gLogMutex;
TString gLogPath;
uint32_t gWriteOffset = 0;
int32_t gMemoryMax = 0;
// This copy's claim on the folder whose log it writes. Every copy of the game
// (a second one with "--multiple", or one started from another folder) logs
// into the same user data folder; each line goes to this copy's own write
// offset, so a log another running copy writes is neither deleted nor written.
int gFolderClaim = -1;
// The texts written through WriteLogOnce since the log was started.
std::set<std::string> gWrittenOnce;
// The log's file, opened at its first line and kept open from then on: a
// line written when the program has used up its open files (its own limit,
// `ulimit -n`, or the system's) needs no descriptor of its own. Null until
// then, or while it cannot be opened.
std::FILE* gLogFile = nullptr;
// The file it is, to tell when the name has been removed or given to another
// file meanwhile (a player clearing the log): then the name is opened again.
compat::FileIdentity gLogIdentity;
// While the file cannot be opened, lines go to the standard error stream,
// after one line there that says why; this is set once that line is out.
bool gToldUnwritable = false;
// A file that was opened but refused a line (the program's own file-size
// limit, `ulimit -f`, or a full disk) is closed and not tried again until
// the log starts anew: its lines go to the standard error stream, after one
// line there that says why.
bool gWriteFailed = false;

// Set while a TLogHush of the thread lives.
thread_local bool tHushed = false;

// Start-up writes lines before it knows the folder of the log (the data folders,
// the modules loaded at the first string comparison and the test hook come
// first). Until the first InitLog decides whether this copy keeps a log, each
// line is kept with its time and written, in order, once the log starts. A copy
// that keeps no log (another copy's log is there, logging is switched off)
// drops them. The kept lines are bounded: the first kMaxEarlyLines lines of at
// most kMaxEarlyBytes of text in all; the rest are counted, and the count is
// written after them.
struct EarlyLine
{
    std::string time;
    std::string text;
    bool once; // written through WriteLogOnce
};
const size_t kMaxEarlyLines = 64;
const size_t kMaxEarlyBytes = 16384;
bool gLogDecided = false;
std::vector<EarlyLine> gEarlyLines;
size_t gEarlyBytes = 0;
size_t gEarlyDropped = 0;

// The local time as ctime prints it, without the newline:
// "Wed Jun 30 21:49:08 1993". Own tables keep it free of the locale.
void FormatTime(char (&out)[64])
{
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (!compat_localtime(std::time(nullptr), &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 ||
        tm.tm_mon > 11)
    {
        out[0] = 0;
        return;
    }
    std::snprintf(out, sizeof out, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday], kMonths[tm.tm_mon],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

// A control character in a text (a file name holding a line break, above all)
// would start a line of its own that looks like one the program wrote; each is
// written as an escape instead, so one call is one line.
std::string EscapeControls(const char* text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char* p = text; *p; ++p)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f)
        {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += static_cast<char>(c);
    }
    return out;
}

void CloseLogFile()
{
    if (gLogFile)
        std::fclose(gLogFile);
    gLogFile = nullptr;
    gToldUnwritable = false;
    gWriteFailed = false;
}

// Opens the log's file once (not inherited by child programs), and again
// when its name has been removed or leads to another file. A log that
// is there is written over in place; only a log that is not there is made,
// so a failure for any other reason never empties one.
bool OpenLogFile()
{
    if (gLogFile)
    {
        compat::FileIdentity named;
        if (compat::GetFileIdentity(gLogPath.CStr(), named) && named == gLogIdentity)
            return true;
        std::fclose(gLogFile);
        gLogFile = nullptr;
    }
    gLogFile = std::fopen(gLogPath.CStr(), "r+be");
    if (!gLogFile && errno == ENOENT)
    {
        // A log made anew (its name removed meanwhile) is written from its
        // start, not after a gap as long as the lines the old one held.
        gLogFile = std::fopen(gLogPath.CStr(), "w+be");
        if (gLogFile)
            gWriteOffset = 0;
    }
    if (gLogFile)
    {
        gToldUnwritable = false;
        compat::GetFileIdentity(gLogPath.CStr(), gLogIdentity);
        return true;
    }
    if (!gToldUnwritable)
    {
        const std::string why = compat::OpenFailureText(errno);
        std::fprintf(stderr, "The log %s cannot be opened (%s); its lines go here\n", gLogPath.CStr(),
                     why.c_str());
        gToldUnwritable = true;
    }
    return false;
}

// Appends one line with its time; gLogMutex is held.
void AppendLine(const char* time, const char* text)
{
    if (gLogPath.Length() == 0)
    {
        return;
    }
    TString line = TString::Format("%s: %s\n", time, EscapeControls(text).c_str());
    if (gWriteFailed || !OpenLogFile())
    {
        std::fwrite(line.CStr(), 1, size_t(line.Length()), stderr);
        std::fflush(stderr);
        return;
    }
    std::FILE* file = gLogFile;
    bool written = true;
    uint32_t offset = gWriteOffset;
    if (offset > kWrapLimit)
    {
        std::fseek(file, long(kWrapOffset), SEEK_SET);
        written = std::fwrite(kWrapBanner, 1, sizeof kWrapBanner - 1, file) == sizeof kWrapBanner - 1;
        offset = uint32_t(kWrapOffset + sizeof kWrapBanner - 1);
    }
    else
    {
        std::fseek(file, long(offset), SEEK_SET);
    }
    errno = 0;
    written = written && std::fwrite(line.CStr(), 1, size_t(line.Length()), file) == size_t(line.Length());
    written = std::fflush(file) == 0 && written;
    if (!written)
    {
        const int error = errno;
        std::fclose(gLogFile);
        gLogFile = nullptr;
        gWriteFailed = true;
        const std::string why = compat::WriteFailureText(error != 0 ? error : EIO);
        std::fprintf(stderr, "The log %s cannot be written (%s); its lines go here\n", gLogPath.CStr(),
                     why.c_str());
        std::fwrite(line.CStr(), 1, size_t(line.Length()), stderr);
        std::fflush(stderr);
        return;
    }
    gWriteOffset = offset + uint32_t(line.Length());
}

// One line from a caller: kept while the log is undecided, else written now.
void TakeLine(const TString& text, bool once)
{
    if (gLogDecided && gLogPath.Length() == 0)
    {
        return;
    }
    char time[64];
    FormatTime(time);
    if (gLogDecided)
    {
        AppendLine(time, text.CStr());
        return;
    }
    size_t size = size_t(text.Length());
    if (gEarlyDropped > 0 || gEarlyLines.size() >= kMaxEarlyLines || size > kMaxEarlyBytes - gEarlyBytes)
    {
        ++gEarlyDropped;
        return;
    }
    gEarlyBytes += size;
    gEarlyLines.push_back(EarlyLine{time, text.CStr(), once});
}

} // namespace

void InitLog(const TString& text)
{
    static const char kMemoryMax[] = "__MEMORYMAX__";
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (std::strncmp(text.CStr(), kMemoryMax, sizeof kMemoryMax - 1) == 0)
    {
        // The number follows "__MEMORYMAX__=".
        gMemoryMax = text.Length() > 14 ? TString(text.CStr() + 14).ToInt() : 0;
        return;
    }
    CloseLogFile();
    compat::ReleaseFolder(gFolderClaim);
    gFolderClaim = -1;
    gWrittenOnce.clear();
    std::vector<EarlyLine> early;
    early.swap(gEarlyLines);
    size_t dropped = gEarlyDropped;
    gEarlyBytes = 0;
    gEarlyDropped = 0;
    gLogDecided = true;
    if (text.Length() == 0)
    {
        gLogPath = TString();
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(text.CStr(), ec);
    int claim = compat::ClaimFolder(text.CStr());
    if (claim == compat::kClaimedElsewhere)
    {
        // Another running copy keeps its log here: this copy keeps none.
        gLogPath = TString();
        return;
    }
    gFolderClaim = claim;
    gLogPath = TString(text.CStr()) + "/logfile.txt";
    std::filesystem::remove(gLogPath.CStr(), ec);
    gWriteOffset = 0;
    for (const EarlyLine& line : early)
    {
        if (line.once)
        {
            gWrittenOnce.insert(line.text);
        }
        AppendLine(line.time.c_str(), line.text.c_str());
    }
    if (dropped > 0)
    {
        char time[64];
        FormatTime(time);
        TString note = TString::Format("Lines written before the log started and not kept: %zu", dropped);
        AppendLine(time, note.CStr());
    }
}

TLogHush::TLogHush() : mWasHushed(tHushed)
{
    tHushed = true;
}

TLogHush::~TLogHush()
{
    tHushed = mWasHushed;
}

void WriteLog(const char* format, ...)
{
    if (tHushed)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    TString text = TString::FormatV(format, args);
    va_end(args);

    std::lock_guard<std::mutex> lock(gLogMutex);
    TakeLine(text, false);
}

void WriteLogOnce(const char* format, ...)
{
    if (tHushed)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    TString text = TString::FormatV(format, args);
    va_end(args);

    std::lock_guard<std::mutex> lock(gLogMutex);
    if ((gLogDecided && gLogPath.Length() == 0) || !gWrittenOnce.insert(text.CStr()).second)
    {
        return;
    }
    TakeLine(text, true);
}

void WriteLogAndTell(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TString text = TString::FormatV(format, args);
    va_end(args);

    std::lock_guard<std::mutex> lock(gLogMutex);
    TakeLine(text, false);
    // A line the log took to its file, kept for a log not started yet, or
    // dropped with logging off is not on the terminal yet.
    if (!gLogDecided || gLogPath.Length() == 0 || gLogFile)
    {
        std::fprintf(stderr, "%s\n", EscapeControls(text.CStr()).c_str());
        std::fflush(stderr);
    }
}

TString GetLogPath()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    return TString(gLogPath.CStr()); // a body of its own for the caller's thread
}

int32_t GetMemoryInUse()
{
    return 0;
}

int32_t GetMemoryPeak()
{
    return 0;
}

int32_t GetMemoryMax()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gMemoryMax;
}
