#include "base/log.h"
#include "tests/support/openfiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

const size_t kBannerAt = 51200;
const size_t kWrapLimit = 102400;
const std::string kBanner = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

// A fresh folder per test; logging is switched off again afterwards.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder =
            fs::temp_directory_path() / ("qm_log_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mFolder);
    }
    void TearDown() override
    {
        InitLog(TString());
        fs::remove_all(mFolder);
    }

    std::string ReadLog() const
    {
        std::ifstream in(mFolder / "sub" / "logfile.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path mFolder;
};

// The time as ctime prints it, ": ", then the text.
bool IsLine(const std::string& line, const std::string& text)
{
    // A upper-case letter, a lower-case, d digit, # digit or blank.
    static const char kMask[] = "Aaa Aaa #d dd:dd:dd dddd";
    if (line.size() != 24 + 2 + text.size() || line.substr(24) != ": " + text)
    {
        return false;
    }
    for (size_t i = 0; i < 24; ++i)
    {
        char c = line[i];
        bool ok = kMask[i] == 'A'   ? (c >= 'A' && c <= 'Z')
                  : kMask[i] == 'a' ? (c >= 'a' && c <= 'z')
                  : kMask[i] == 'd' ? (c >= '0' && c <= '9')
                  : kMask[i] == '#' ? (c == ' ' || (c >= '0' && c <= '9'))
                                    : c == kMask[i];
        if (!ok)
        {
            return false;
        }
    }
    return true;
}

TEST_F(LogTest, NothingIsWrittenWhileLoggingIsOff)
{
    InitLog(TString());
    WriteLog("dropped %d", 1);
    EXPECT_EQ(GetLogPath().Length(), 0);
}

TEST_F(LogTest, StartingDeletesTheOldLogAndWritesWholeLines)
{
    fs::create_directories(mFolder / "sub");
    std::ofstream(mFolder / "sub" / "logfile.txt") << "old content that must go\n";

    InitLog((mFolder / "sub").c_str());
    EXPECT_EQ(std::string(GetLogPath().CStr()), (mFolder / "sub" / "logfile.txt").string());
    EXPECT_FALSE(fs::exists(mFolder / "sub" / "logfile.txt"));

    WriteLog("%s, version %s.", "Quillmoor", "1.0");
    WriteLog("second %d", 2);
    std::string log = ReadLog();
    size_t newline = log.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_TRUE(IsLine(log.substr(0, newline), "Quillmoor, version 1.0.")) << log;
    EXPECT_TRUE(IsLine(log.substr(newline + 1, log.size() - newline - 2), "second 2")) << log;
    EXPECT_EQ(log.back(), '\n');
}

// Whatever a text holds (a file name may hold a line break), one call writes one
// line: control characters are written as escapes, other bytes as they are.
TEST_F(LogTest, ControlCharactersAreEscapedSoEachCallIsOneLine)
{
    InitLog((mFolder / "sub").c_str());
    struct Case
    {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"Odd\nName.qmmod", "Odd\\nName.qmmod"},
        {"a\r\nFri Jan  1 00:00:00 2027: forged", "a\\r\\nFri Jan  1 00:00:00 2027: forged"},
        {"tab\there", "tab\\there"},
        {std::string("bell\x07 esc\x1b del\x7f"), "bell\\x07 esc\\x1b del\\x7f"},
        {"caf\xc3\xa9 .\\soundmanager", "caf\xc3\xa9 .\\soundmanager"},
    };
    for (const Case& c : cases)
        WriteLog("%s", c.text.c_str());
    std::vector<std::string> lines;
    std::istringstream in(ReadLog());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), std::size(cases)) << ReadLog();
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(IsLine(lines[i], cases[i].written)) << lines[i];
}

// A text written through WriteLogOnce is not written again until a new log
// starts; plain lines and other texts are not affected.
TEST_F(LogTest, TextsWrittenOnceAreNotRepeated)
{
    InitLog((mFolder / "sub").c_str());
    WriteLogOnce("Picture '%s' not found", "a.png");
    WriteLogOnce("Picture '%s' not found", "a.png");
    WriteLog("plain");
    WriteLogOnce("Picture '%s' not found", "b.png");
    WriteLogOnce("Picture '%s' not found", "a.png");
    std::vector<std::string> lines;
    std::istringstream in(ReadLog());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << ReadLog();
    EXPECT_TRUE(IsLine(lines[0], "Picture 'a.png' not found")) << lines[0];
    EXPECT_TRUE(IsLine(lines[1], "plain")) << lines[1];
    EXPECT_TRUE(IsLine(lines[2], "Picture 'b.png' not found")) << lines[2];

    InitLog((mFolder / "sub").c_str());
    WriteLogOnce("Picture '%s' not found", "a.png");
    std::string log = ReadLog();
    EXPECT_TRUE(IsLine(log.substr(0, log.size() - 1), "Picture 'a.png' not found")) << log;
}

// Runs `body` in a child process (another copy of the program on the same
// user data folder) and returns its exit status.
template <class Body>
int InChildProcess(Body body)
{
    pid_t child = fork();
    if (child == 0)
    {
        body();
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(LogTest, ASecondCopyLeavesTheLogOfARunningCopyAlone)
{
    InitLog((mFolder / "sub").c_str());
    WriteLog("first copy, one");
    EXPECT_EQ(InChildProcess(
                  [&]
                  {
                      InitLog((mFolder / "sub").c_str());
                      WriteLog("second copy");
                  }),
              0);
    WriteLog("first copy, two");
    std::string log = ReadLog();
    EXPECT_EQ(log.find('\0'), std::string::npos);
    size_t newline = log.find('\n');
    ASSERT_NE(newline, std::string::npos) << log;
    EXPECT_TRUE(IsLine(log.substr(0, newline), "first copy, one")) << log;
    EXPECT_TRUE(IsLine(log.substr(newline + 1, log.size() - newline - 2), "first copy, two")) << log;

    // Once the first copy has stopped logging, the next one starts afresh.
    InitLog(TString());
    EXPECT_EQ(InChildProcess(
                  [&]
                  {
                      InitLog((mFolder / "sub").c_str());
                      WriteLog("next copy");
                  }),
              0);
    log = ReadLog();
    EXPECT_TRUE(IsLine(log.substr(0, log.size() - 1), "next copy")) << log;
}

// Once the program has used up its open files (its own limit, `ulimit -n`),
// the log's file, opened at the first line and kept, takes every later line;
// a log that cannot be opened at all says which and why on the standard
// error stream, where its lines then go, so nothing is lost unsaid.
TEST_F(LogTest, LinesWrittenWithNoOpenFileLeftReachTheLogOrTheTerminal)
{
    const struct
    {
        const char* what;
        bool lineBefore; // a line written before the limit is reached
    } cases[] = {{"the log opened before", true}, {"the log not opened yet", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        const fs::path errors = mFolder / "stderr.txt";
        EXPECT_EQ(InChildProcess(
                      [&]
                      {
                          std::FILE* to = std::freopen(errors.c_str(), "w", stderr);
                          if (!to)
                              _exit(3);
                          InitLog((mFolder / "sub").c_str());
                          if (c.lineBefore)
                              WriteLog("before the limit");
                          if (!LimitOpenFilesTo(0))
                              _exit(4);
                          WriteLog("at the limit %d", 1);
                          WriteLog("at the limit %d", 2);
                      }),
                  0);
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        const std::string said = text.str();
        std::string log = ReadLog();
        std::vector<std::string> lines;
        std::istringstream logLines(log);
        for (std::string line; std::getline(logLines, line);)
            lines.push_back(line);
        if (c.lineBefore)
        {
            ASSERT_EQ(lines.size(), 3u) << log;
            EXPECT_TRUE(IsLine(lines[0], "before the limit")) << log;
            EXPECT_TRUE(IsLine(lines[1], "at the limit 1")) << log;
            EXPECT_TRUE(IsLine(lines[2], "at the limit 2")) << log;
            EXPECT_EQ(said, "");
        }
        else
        {
            EXPECT_EQ(log, "");
            std::istringstream saidLines(said);
            std::vector<std::string> told;
            for (std::string line; std::getline(saidLines, line);)
                told.push_back(line);
            ASSERT_EQ(told.size(), 3u) << said;
            const std::string path = (mFolder / "sub" / "logfile.txt").string();
            EXPECT_EQ(told[0].rfind("The log " + path + " cannot be opened (too many open files: the program's "
                                    "own open-files limit (",
                                    0),
                      0u)
                << said;
            EXPECT_NE(told[0].find(") is reached); its lines go here"), std::string::npos) << said;
            EXPECT_TRUE(IsLine(told[1], "at the limit 1")) << said;
            EXPECT_TRUE(IsLine(told[2], "at the limit 2")) << said;
        }
    }
}

// A line told to the player (the start's last word, "The game cannot start:
// ...") reaches the standard error stream once, wherever the log's lines go:
// beside a log file that takes it, with logging off, and as one of the log's
// own lines where the log cannot be opened or cannot be written (the
// program's own file-size limit, `ulimit -f 0`), after one line that says why.
TEST_F(LogTest, ALineToldReachesTheTerminalOnceWhereverTheLogsLinesGo)
{
    const std::string path = (mFolder / "sub" / "logfile.txt").string();
    const std::string told = "The game cannot start: the reason";
    enum class Log
    {
        kOpen,
        kOff,
        kCannotOpen,
        kCannotWrite
    };
    const struct
    {
        const char* what;
        Log log;
        std::vector<std::string> said; // on the terminal; lines the log writes there start with "@"
        std::vector<std::string> logged;
    } cases[] = {
        {"the log's file is open", Log::kOpen, {told}, {"before", told}},
        {"logging is off", Log::kOff, {told}, {}},
        {"the log cannot be opened",
         Log::kCannotOpen,
         {"The log " + path + " cannot be opened (too many open files: the program's own open-files limit (",
          "@before", "@" + told},
         {}},
        {"the log cannot be written",
         Log::kCannotWrite,
         {"The log " + path +
              " cannot be written (file too large: the program's own file-size limit (0 bytes) is reached); "
              "its "
              "lines go here",
          "@before", "@" + told},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        // A pipe, which no file-size limit holds.
        int terminal[2];
        ASSERT_EQ(pipe(terminal), 0);
        EXPECT_EQ(InChildProcess(
                      [&]
                      {
                          if (dup2(terminal[1], 2) != 2)
                              _exit(3);
                          if (c.log == Log::kCannotWrite)
                          {
                              // As the game does: the signal would end it.
                              signal(SIGXFSZ, SIG_IGN);
                              rlimit size{};
                              getrlimit(RLIMIT_FSIZE, &size);
                              size.rlim_cur = 0;
                              if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                                  _exit(4);
                          }
                          InitLog(c.log == Log::kOff ? TString() : TString((mFolder / "sub").c_str()));
                          if (c.log == Log::kCannotOpen && !LimitOpenFilesTo(0))
                              _exit(4);
                          WriteLog("before");
                          WriteLogAndTell("%s", told.c_str());
                      }),
                  0);
        close(terminal[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(terminal[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        close(terminal[0]);
        std::istringstream in(text);
        std::vector<std::string> said;
        for (std::string line; std::getline(in, line);)
            said.push_back(line);
        ASSERT_EQ(said.size(), c.said.size()) << ::testing::PrintToString(said);
        for (size_t i = 0; i < said.size(); ++i)
        {
            const std::string& expected = c.said[i];
            if (expected[0] == '@')
                EXPECT_TRUE(IsLine(said[i], expected.substr(1))) << said[i];
            else if (i == 0 && c.log == Log::kCannotOpen)
                EXPECT_EQ(said[i].rfind(expected, 0), 0u) << said[i];
            else
                EXPECT_EQ(said[i], expected);
        }
        std::istringstream logLines(ReadLog());
        std::vector<std::string> logged;
        for (std::string line; std::getline(logLines, line);)
            logged.push_back(line);
        ASSERT_EQ(logged.size(), c.logged.size()) << ReadLog();
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_TRUE(IsLine(logged[i], c.logged[i])) << logged[i];
    }
}

// A log removed while the program runs (a player clearing it) is made anew
// at the next line, which is its first: the new file does not begin with the
// room the removed one's lines took, as zero bytes.
TEST_F(LogTest, ALogRemovedWhileRunningIsMadeAnewFromItsStart)
{
    InitLog((mFolder / "sub").c_str());
    WriteLog("before, one");
    WriteLog("before, two");
    fs::remove(mFolder / "sub" / "logfile.txt");
    WriteLog("after, one");
    WriteLog("after, two");
    const std::string log = ReadLog();
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_TRUE(IsLine(lines[0], "after, one")) << log;
    EXPECT_TRUE(IsLine(lines[1], "after, two")) << log;
}

TEST_F(LogTest, MemoryMaximumLeavesTheLogAsItWas)
{
    InitLog((mFolder / "sub").c_str());
    WriteLog("one");
    InitLog("__MEMORYMAX__=123456");
    EXPECT_EQ(GetMemoryMax(), 123456);
    EXPECT_EQ(std::string(GetLogPath().CStr()), (mFolder / "sub" / "logfile.txt").string());
    WriteLog("two");
    std::string log = ReadLog();
    ASSERT_EQ(log.size(), 2 * (24 + 2 + 3 + 1));
    EXPECT_TRUE(IsLine(log.substr(0, 29), "one"));
    EXPECT_TRUE(IsLine(log.substr(30, 29), "two"));
    EXPECT_EQ(GetMemoryInUse(), 0);
    EXPECT_EQ(GetMemoryPeak(), 0);
}

// Lines of one fixed length, so the offsets of a wrapping log can be worked
// out independently: the next write offset after `count` lines.
const size_t kLineLength = 24 + 2 + 100 + 1;

std::string LineText(int thread, int index)
{
    char head[32];
    std::snprintf(head, sizeof head, "t%d l%05d ", thread, index);
    std::string text = head;
    text.resize(100, 'x');
    return text;
}

size_t OffsetAfter(size_t count)
{
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (offset > kWrapLimit)
        {
            offset = kBannerAt + kBanner.size();
        }
        offset += kLineLength;
    }
    return offset;
}

TEST_F(LogTest, WrapsAroundBehindABanner)
{
    InitLog((mFolder / "sub").c_str());
    size_t before = kWrapLimit / kLineLength + 1; // the last of these passes the limit
    for (size_t i = 0; i < before; ++i)
    {
        WriteLog("%s", LineText(0, int(i)).c_str());
    }
    std::string old = ReadLog();
    ASSERT_EQ(old.size(), before * kLineLength);
    ASSERT_GT(old.size(), kWrapLimit);

    const int after = 5;
    for (int i = 0; i < after; ++i)
    {
        WriteLog("%s", LineText(1, i).c_str());
    }
    std::string log = ReadLog();
    EXPECT_EQ(log.size(), old.size()); // never truncated
    EXPECT_EQ(log.compare(0, kBannerAt, old, 0, kBannerAt), 0);
    EXPECT_EQ(log.substr(kBannerAt, kBanner.size()), kBanner);
    size_t offset = kBannerAt + kBanner.size();
    for (int i = 0; i < after; ++i, offset += kLineLength)
    {
        EXPECT_TRUE(IsLine(log.substr(offset, kLineLength - 1), LineText(1, i))) << i;
    }
    EXPECT_EQ(offset, OffsetAfter(before + after));
    EXPECT_EQ(log.substr(offset), old.substr(offset)); // the old tail stays
}

TEST_F(LogTest, ThreadsWritingAtOnceLeaveEveryLineWhole)
{
    InitLog((mFolder / "sub").c_str());
    const int threads = 8, lines = 150;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
    {
        writers.emplace_back(
            [t]
            {
                for (int i = 0; i < lines; ++i)
                {
                    WriteLog("%s", LineText(t, i).c_str());
                }
            });
    }
    for (std::thread& w : writers)
    {
        w.join();
    }

    std::string log = ReadLog();
    size_t end = OffsetAfter(threads * lines);
    ASSERT_GT(threads * lines * kLineLength, kWrapLimit + kLineLength); // it did wrap
    ASSERT_GE(log.size(), end);
    ASSERT_EQ(log.substr(kBannerAt, kBanner.size()), kBanner);

    // Before the banner: whole lines, the last one cut by the banner. After
    // it up to the last write: whole lines. Each thread's lines in order.
    auto check = [&](size_t from, size_t to, bool lastCut) -> size_t
    {
        std::map<int, int> last;
        size_t count = 0;
        for (size_t p = from; p < to; p += kLineLength)
        {
            std::string line = log.substr(p, std::min(kLineLength - 1, to - p));
            if (lastCut && p + kLineLength > to)
            {
                EXPECT_EQ(line.find('\n'), std::string::npos);
                break;
            }
            std::string text = line.substr(std::min<size_t>(26, line.size()));
            int t = -1, i = -1;
            if (!IsLine(line, text) || std::sscanf(text.c_str(), "t%d l%5d", &t, &i) != 2 ||
                text != LineText(t, i) || log[p + kLineLength - 1] != '\n')
            {
                ADD_FAILURE() << "not a whole line at " << p << ": " << line;
                return count;
            }
            auto it = last.find(t);
            EXPECT_TRUE(it == last.end() || it->second < i) << "thread " << t << " out of order";
            last[t] = i;
            ++count;
        }
        return count;
    };
    EXPECT_EQ(check(0, kBannerAt, true), kBannerAt / kLineLength);
    size_t after = check(kBannerAt + kBanner.size(), end, false);
    EXPECT_EQ(after, (end - kBannerAt - kBanner.size()) / kLineLength);
}

// Lines written before the log starts, as start-up writes them. Each case runs
// in a fresh copy of this program, whose log has never been started: the
// statement of a death test of the style that starts the program anew. The
// copy finds the test's folder in the environment.
const char kEarlyFolder[] = "QM_EARLY_LOG_TEST_FOLDER";

class EarlyLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* folder = std::getenv(kEarlyFolder))
        {
            mInCopy = true;
            mFolder = folder;
            return;
        }
        mFolder =
            fs::temp_directory_path() / ("qm_earlylog_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mFolder);
        setenv(kEarlyFolder, mFolder.c_str(), 1);
    }
    void TearDown() override
    {
        if (mInCopy)
        {
            return;
        }
        unsetenv(kEarlyFolder);
        InitLog(TString());
        fs::remove_all(mFolder);
    }

    // The texts of the log's lines in a folder; each must be a whole line.
    std::vector<std::string> Texts(const fs::path& folder) const
    {
        std::ifstream in(folder / "logfile.txt", std::ios::binary);
        std::vector<std::string> texts;
        for (std::string line; std::getline(in, line);)
        {
            std::string text = line.size() > 26 ? line.substr(26) : std::string();
            EXPECT_TRUE(IsLine(line, text)) << line;
            texts.push_back(text);
        }
        return texts;
    }

    bool mInCopy = false;
    fs::path mFolder;
};

TEST_F(EarlyLogTest, LinesBeforeTheStartAreWrittenFirstInOrder)
{
    EXPECT_EXIT(
        {
            WriteLog("early %d", 1);
            WriteLogOnce("early once");
            WriteLog("early %d", 2);
            WriteLogOnce("early once");
            InitLog(mFolder.c_str());
            WriteLogOnce("early once"); // written already, if before the start
            WriteLog("after");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Texts(mFolder), (std::vector<std::string>{"early 1", "early once", "early 2", "after"}));
}

// At most 64 lines of at most 16384 bytes in all are kept; the count of the
// others follows them. Once one line is dropped, every later one is dropped
// too, however short: the log never holds a line while an earlier one is
// missing.
TEST_F(EarlyLogTest, KeptLinesAreBoundedAndTheRestCounted)
{
    struct Case
    {
        std::vector<size_t> sizes; // of the lines written, in order
        size_t kept;               // the first ones kept
    };
    auto same = [](size_t lines, size_t size) { return std::vector<size_t>(lines, size); };
    const Case cases[] = {
        {same(64, 10), 64},
        {same(65, 10), 64},
        {same(2, 8192), 2},
        {same(3, 8192), 2},
        {{8000, 8000, 384}, 3},
        {{8000, 8000, 385}, 2},
        // The third passes the byte limit; the short one after it would fit.
        {{8000, 8000, 8000, 10}, 2},
        {{8000, 8000, 385, 10, 10}, 2},
    };
    auto text = [](size_t i, size_t size)
    {
        std::string t = "line " + std::to_string(i) + " ";
        t.resize(size, 'x');
        return t;
    };
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const Case& c = cases[k];
        EXPECT_EXIT(
            {
                for (size_t i = 0; i < c.sizes.size(); ++i)
                    WriteLog("%s", text(i, c.sizes[i]).c_str());
                InitLog((mFolder / std::to_string(k)).c_str());
                WriteLog("after");
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const Case& c = cases[k];
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.kept; ++i)
            expected.push_back(text(i, c.sizes[i]));
        if (c.sizes.size() > c.kept)
            expected.push_back("Lines written before the log started and not kept: " +
                               std::to_string(c.sizes.size() - c.kept));
        expected.push_back("after");
        // Compared line by line: a long line would fill the report.
        std::vector<std::string> texts = Texts(mFolder / std::to_string(k));
        EXPECT_EQ(texts.size(), expected.size()) << "case " << k;
        for (size_t i = 0; i < std::min(texts.size(), expected.size()); ++i)
            EXPECT_TRUE(texts[i] == expected[i])
                << "case " << k << ", line " << i << ": " << texts[i].substr(0, 60);
    }
}

// A copy that keeps no log drops what it kept: switched off first, or beside
// a running copy whose log is in the folder.
TEST_F(EarlyLogTest, LinesBeforeTheStartAreDroppedWhenNoLogStarts)
{
    EXPECT_EXIT(
        {
            WriteLog("early");
            InitLog(TString());
            InitLog((mFolder / "off").c_str());
            WriteLog("after");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Texts(mFolder / "off"), std::vector<std::string>{"after"});

    if (!mInCopy)
    {
        InitLog((mFolder / "running").c_str());
        WriteLog("running copy");
    }
    EXPECT_EXIT(
        {
            WriteLog("second copy, early");
            InitLog((mFolder / "running").c_str());
            WriteLog("second copy, after");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    WriteLog("running copy, later");
    EXPECT_EQ(Texts(mFolder / "running"), (std::vector<std::string>{"running copy", "running copy, later"}));
}

} // namespace
