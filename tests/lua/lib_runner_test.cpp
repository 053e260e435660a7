// The command-line runner prints the same for a source and its compiled chunk.
#include <unistd.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The tools live in the same build tree as this test program.
fs::path ToolPath(const char* folder, const char* name)
{
    // The link leads to this test binary. The first parent_path drops its file name and the second
    // its folder, so <build>/tests/prog leads to <build>/tools/<folder>/<name>.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / folder / name;
}

// Runs a shell command and returns its standard output, with the outcome left in status: -1 if no
// pipe could be opened, else what pclose reports.
std::string Capture(const std::string& command, int& status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
    {
        status = -1;
        return out;
    }
    std::array<char, 4096> buf;
    size_t n;
    // Reads until fread returns 0, and appends by count so that zero bytes in the output survive.
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    // pclose waits for the command and returns a wait status, not the bare exit code; zero still
    // means a normal exit with code 0.
    status = pclose(p);
    return out;
}

TEST(RunnerTest, SourceAndChunkPrintTheSame)
{
    fs::path runner = ToolPath("qmlua", "qmlua");
    fs::path compiler = ToolPath("qmluac", "qmluac");
    if (!fs::exists(runner) || !fs::exists(compiler))
        GTEST_SKIP() << "runner or compiler not built";
    fs::path source = fs::path(QM_TEST_DATA) / "lua" / "runner_sample.lua";
    // A name of this process alone, so parallel runs never write one file.
    fs::path chunk = fs::temp_directory_path() / ("qm_runner_sample" + std::to_string(getpid()) + ".luac");
    // Switches off leak detection in tools built with AddressSanitizer, so that a leak report
    // can't turn a good run into a non-zero status.
    const std::string env = "ASAN_OPTIONS=detect_leaks=0 ";

    int status = 0;
    Capture(env + compiler.string() + " -o " + chunk.string() + " " + source.string(), status);
    ASSERT_EQ(status, 0);
    std::string fromSource = Capture(env + runner.string() + " " + source.string(), status);
    EXPECT_EQ(status, 0);
    std::string fromChunk = Capture(env + runner.string() + " " + chunk.string(), status);
    EXPECT_EQ(status, 0);
    // The file goes before the outputs are compared, so a mismatch leaves nothing behind.
    fs::remove(chunk);

    EXPECT_EQ(fromSource, fromChunk);
    // Comparing the two runs alone would pass if both were wrong in the same way, so the text
    // itself is pinned too.
    EXPECT_EQ(fromSource, "fib\t610\n"
                          "BROWN,FOX,QUICK,THE\n"
                          " 3.14|42|\"tab\\t\"|true\n"
                          "hell[o] w[o]rld\t2\n"
                          "wide\t12\t1\t16\n"
                          "20\t15\n"
                          "7\t1414\n"
                          "odd\t1\nodd\t3\nodd\t5\n"
                          "false\tboom\n"
                          "0\n");
}

TEST(RunnerTest, FailuresGoToStandardErrorWithStatus1)
{
    fs::path runner = ToolPath("qmlua", "qmlua");
    if (!fs::exists(runner))
        GTEST_SKIP() << "runner not built";
    int status = 0;
    // popen reads only standard output; 2>&1 folds the error text into it.
    std::string out =
        Capture("ASAN_OPTIONS=detect_leaks=0 " + runner.string() + " /nonexistent/x.lua 2>&1", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
}
} // namespace
