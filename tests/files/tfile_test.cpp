/*
 * Checks reading and writing through TFile objects and the File functions, over files on disk, in
 * a pack and in memory. The tests lay out a small tree, build the asset index and then open files
 * by name, so the files and packs must exist before the index is built. Text mode drops carriage
 * returns while binary mode keeps each byte, and the same text is read back both ways to show it.
 * The later tests cover folder creation, refused modes and paths that are not regular files.
 */
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files/assetindex.h"
#include "files/packfile.h"
#include "files/tfile.h"
#include "base/log.h"
#include "tests/support/filetree.h"
#include "tests/support/filledfifo.h"

namespace
{

std::string ReadAll(TFile& f)
{
    std::string out;
    char buffer[7]; // small reads cross the CR LF pairs
    int n;
    // Stops on zero and on a negative result alike, so append never gets a negative count, which
    // would turn into a huge size.
    while ((n = f.Read(buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    return out;
}

} // namespace

TEST(TFileClosed, AnswersTheClosedValues)
{
    TFile f;
    char c;
    EXPECT_FALSE(f.IsOpen());
    // A closed file answers -1, which can't be mistaken for the start of an open one, at 0.
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.Length(), 0);
    // True while closed, so a loop that reads until the end stops at once.
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(&c, 1), 0);
    EXPECT_EQ(f.Write(&c, 1), 0);
    EXPECT_EQ(FileGetc(nullptr), -1);
    EXPECT_TRUE(FileIsClosed(nullptr));
    EXPECT_EQ(FileOpen("no/such/file.txt", kFileReadBinary), nullptr);
}

class TFileTest : public FileTree
{
};

TEST_F(TFileTest, SeekOriginsAndGetc)
{
    // The z also ends the hex escape, as it is no hex digit; the string is four bytes.
    Put("assets/data.bin", std::string("ab\xE9z"));
    BuildAssetIndex();
    TFile* f = FileOpen("data.bin", kFileReadBinary);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Length(), 4);
    FileSeek(f, 0, kSeekEnd);
    EXPECT_EQ(FileTell(f), 4);
    // From 4, two back is offset 2, the byte E9, which is 14 * 16 + 9 = 233.
    FileSeek(f, -2, kSeekCurrent);
    EXPECT_EQ(FileGetc(f), 233); // not -23
    FileSeek(f, 0, kSeekStart);
    EXPECT_EQ(FileGetc(f), 'a');
    FileUngetc(f);
    EXPECT_EQ(FileGetc(f), 'a');
    FileClose(f);
}

TEST_F(TFileTest, GetsKeepsLineEndsAndReportsTheEnd)
{
    Put("assets/lines.txt", "ab\nc");
    BuildAssetIndex();
    TFile* f = FileOpen("lines.txt", kFileReadText);
    ASSERT_NE(f, nullptr);
    char buffer[16];
    // A size of 1 has room for the terminator alone: the text is empty, the result is not null,
    // and nothing is consumed, as the next call still gets the whole first line.
    char* end = FileGets(f, buffer, 1);
    EXPECT_EQ(end, buffer);
    EXPECT_STREQ(buffer, "");
    end = FileGets(f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ab\n");
    // The result points at the terminator, so the length is end - buffer, here 3.
    EXPECT_EQ(end, buffer + 3);
    // Null means the end was reached, not that nothing was read: the unfinished last line is still
    // in the buffer.
    EXPECT_EQ(FileGets(f, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "c");
    FileClose(f);

    // Read as bytes, a CR LF pair comes in two calls.
    Put("assets/crlf.txt", "x\r\ny\n");
    RegisterMemoryFile("crlf-memory.txt", "x\r\ny\n", 5);
    for (const char* name : {"assets/crlf.txt", "crlf-memory.txt"})
    {
        ClearAssetIndex();
        BuildAssetIndex();
        // Registered again after the clearing, so the test doesn't depend on an entry outliving
        // it.
        RegisterMemoryFile("crlf-memory.txt", "x\r\ny\n", 5);
        f = FileOpen(name, kFileReadBinary);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_NE(FileGets(f, buffer, sizeof buffer), nullptr);
        EXPECT_STREQ(buffer, "x\r");
        EXPECT_NE(FileGets(f, buffer, sizeof buffer), nullptr);
        EXPECT_STREQ(buffer, "\n");
        FileGets(f, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "y\n");
        FileClose(f);
    }
}

TEST_F(TFileTest, TextReadsDropCarriageReturnsOnEveryBackEnd)
{
    const std::string text = "one\r\ntwo\r\nthree\r\n";
    Put("assets/disk.txt", text);
    // Kept outside assets, so the name can be found only through the pack.
    Put("packsrc/packed.txt", text);
    std::filesystem::create_directories(mRoot / "assets");
    Pack("packsrc", "assets/t.qmp");
    BuildAssetIndex();
    RegisterMemoryFile("memory.txt", text.data(), text.size());

    for (const char* name : {"disk.txt", "packed.txt", "memory.txt"})
    {
        TFile f;
        ASSERT_TRUE(f.Open(name, kFileReadText)) << name;
        EXPECT_EQ(ReadAll(f), "one\ntwo\nthree\n") << name;
        // Opened again without a Close; the read must still start from the first byte.
        ASSERT_TRUE(f.Open(name, kFileReadBinary)) << name;
        EXPECT_EQ(ReadAll(f), text) << name;
    }
    RegisterMemoryFile("memory.txt", nullptr, 0);
}

TEST_F(TFileTest, WritesCreateTheirFolders)
{
    TFile f;
    ASSERT_TRUE(f.Open("user:sub/dir/file.txt", kFileWriteText));
    EXPECT_EQ(f.Write("hi\n", 3), 3);
    // Closed first, so that buffered bytes are on disk when the file is read back.
    f.Close();
    EXPECT_EQ(Get("home/user/sub/dir/file.txt"), "hi\n");

    // An unknown mode creates folders like a write mode, then reads as text.
    EXPECT_FALSE(f.Open("common:a/b/none.txt", 7));
    // The open failed for want of the file, yet its folders were made.
    EXPECT_TRUE(std::filesystem::is_directory(mRoot / "home/common/a/b"));
    Put("home/common/a/b/x.txt", "x\r\ny");
    ASSERT_TRUE(f.Open("common:a/b/x.txt", 7));
    EXPECT_EQ(ReadAll(f), "x\ny");

    EXPECT_FALSE(f.Open("user:sub/dir", kFileReadBinary)); // a folder is not a file
    ASSERT_TRUE(f.Open("user:log.txt", kFileAppendBinary));
    f.Write("1", 1);
    // The first handle is still open here; the final "12" shows that its byte was kept and the
    // second one added after it.
    ASSERT_TRUE(f.Open("user:log.txt", kFileAppendBinary));
    f.Write("2", 1);
    f.Close();
    EXPECT_EQ(Get("home/user/log.txt"), "12");
}

TEST_F(TFileTest, PackAndMemoryFilesRefuseWriteModes)
{
    Put("packsrc/p.txt", "packed");
    std::filesystem::create_directories(mRoot / "assets");
    Pack("packsrc", "assets/w.qmp");
    BuildAssetIndex();
    static const char block[] = "memory";
    RegisterMemoryFile("m.txt", block, 6);
    for (const char* name : {"p.txt", "m.txt"})
    {
        TFile f;
        EXPECT_TRUE(f.Open(name, kFileReadBinary)) << name;
        // The object is open for reading from the line above, and each write or append mode must
        // still be refused.
        for (int mode : {kFileWriteBinary, kFileWriteText, kFileAppendBinary, kFileAppendText})
            EXPECT_FALSE(f.Open(name, mode)) << name << " mode " << mode;
    }
    RegisterMemoryFile("m.txt", nullptr, 0);
}

TEST_F(TFileTest, OnlyRegularFilesOpenAndOthersAreLogged)
{
    InitLog(Root("log"));
    Put("home/user/plain.txt", "plain");
    std::filesystem::create_directories(mRoot / "home/user/folder");
    FilledFifo pipe((mRoot / "home/user/pipe").string(), "queued");
    struct Case
    {
        const char* name;
        bool opens;
    };
    for (Case c : {Case{"user:plain.txt", true}, Case{"user:pipe", false}, Case{"user:folder", false}})
    {
        for (int mode : {kFileReadBinary, kFileReadText, kFileWriteBinary, kFileAppendText})
        {
            TFile f;
            EXPECT_EQ(f.Open(c.name, mode), c.opens) << c.name << " mode " << mode;
        }
    }
    EXPECT_TRUE(pipe.Untouched()); // neither read nor written
    InitLog(TString());
    std::string log = Get("log/logfile.txt");
    // The search text starts below the test's root.
    for (const char* file :
         {"/home/user/pipe is not a regular file", "/home/user/folder is not a regular file"})
        EXPECT_NE(log.find(file), std::string::npos) << file << "\n" << log;
    EXPECT_EQ(log.find("plain.txt"), std::string::npos) << log;
}
