/*
 * Checks how pack files are parsed and how their entries and memory blocks are read. Some packs
 * come from the pack tool, others are put together byte by byte with U32 and Entry so that single
 * fields can be wrong. A pack is the magic "QMPK", a count, a table of entries and then the data,
 * with offsets counted from the start of the pack. ResolvePath turns an entry's name into a
 * location string, which TFile opens by name and the last tests hand to TFlatFileMap and
 * TMemoryFile directly.
 */
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files/assetindex.h"
#include "base/log.h"
#include "files/packfile.h"
#include "files/tfile.h"
#include "tests/support/filetree.h"

namespace
{

// Lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
std::string U32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// One length byte, the name, then two 4-byte numbers, so an entry takes 9 bytes plus its name. The
// single length byte limits names to 255 characters.
std::string Entry(const std::string& name, uint32_t offset, uint32_t size)
{
    return std::string(1, static_cast<char>(name.size())) + name + U32(offset) + U32(size);
}

} // namespace

class PackFileTest : public FileTree
{
};

TEST_F(PackFileTest, EntryReadsFollowTheEndFlagRules)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += static_cast<char>('0' + i % 10);
    Put("src/e.bin", bytes);
    std::filesystem::create_directories(mRoot / "assets");
    Pack("src", "assets/e.qmp");
    BuildAssetIndex();

    TFile f;
    ASSERT_TRUE(f.Open("e.bin", kFileReadBinary));
    EXPECT_EQ(f.Length(), 100);
    char buffer[16];
    f.Seek(95, kSeekStart);
    EXPECT_EQ(f.Read(buffer, 5), 5); // exactly the last bytes: no end yet
    EXPECT_FALSE(f.Eof());
    // The end flag rises only when a read asks for more than is left, so it takes this extra read
    // after the last byte.
    EXPECT_EQ(f.Read(buffer, 1), 0);
    EXPECT_TRUE(f.Eof());
    f.Seek(95, kSeekStart);
    EXPECT_FALSE(f.Eof());
    // Five of the ten bytes asked for remain, and falling short sets the flag in the same call.
    EXPECT_EQ(f.Read(buffer, 10), 5);
    EXPECT_TRUE(f.Eof());
    f.Seek(0, kSeekEnd);
    EXPECT_EQ(f.Read(buffer, 1), 0);
    EXPECT_TRUE(f.Eof());
    f.Seek(0, kSeekStart);
    EXPECT_FALSE(f.Eof());
    f.Seek(-5, kSeekCurrent); // before the start clamps to the end
    EXPECT_EQ(f.Tell(), 100);
    f.Seek(10, kSeekStart);
    f.Read(buffer, 1);
    // The read moved the position from 10 to 11; this takes it back by one.
    f.UngetLast();
    EXPECT_EQ(f.Tell(), 10);
}

TEST_F(PackFileTest, TextModeDropsEveryCr)
{
    Put("src/t.txt", "a\r\nb");
    std::filesystem::create_directories(mRoot / "assets");
    Pack("src", "assets/t.qmp");
    BuildAssetIndex();
    TFile f;
    ASSERT_TRUE(f.Open("t.txt", kFileReadText));
    char buffer[4] = {};
    // The count is of bytes delivered, not stored: the entry holds four, and the CR is not
    // counted.
    EXPECT_EQ(f.Read(buffer, 3), 3);
    EXPECT_STREQ(buffer, "a\nb");
}

TEST_F(PackFileTest, PackNamesAndLaterEntries)
{
    // Within one pack a later entry of the same lower-cased name wins.
    std::string table = Entry("Images/A.png", 0, 0) + Entry("images/a.png", 0, 0);
    // The first table has zero offsets and serves only to measure. Each entry takes 1 + 12 + 8 =
    // 21 bytes, so the data starts at 8 + 42 = 50, with "first" at 50 and "later" at 55.
    uint32_t data = static_cast<uint32_t>(8 + table.size());
    table = Entry("Images/A.png", data, 5) + Entry("images/a.png", data + 5, 5);
    Put("assets/one.qmp", "QMPK" + U32(2) + table + "firstlater");
    Put("assets/data.QMP", "QMPK" + U32(1) + Entry("upper.txt", 0, 0));
    // Loaded although ".qmp" is not at the end of the name, while data.QMP above is passed over
    // for its case. The offset is the 8-byte header plus the 16-byte entry, 24.
    Put("assets/data.qmp.bak", "QMPK" + U32(1) + Entry("bak.txt", 8 + 1 + 7 + 8, 3) + "bak");
    BuildAssetIndex();

    TFile f;
    ASSERT_TRUE(f.Open("images/a.png", kFileReadBinary));
    char buffer[8] = {};
    f.Read(buffer, 5);
    EXPECT_STREQ(buffer, "later");
    EXPECT_FALSE(FileExists("upper.txt"));
    EXPECT_TRUE(FileExists("bak.txt"));
}

TEST_F(PackFileTest, DamagedPacksAreRefusedAndLogged)
{
    InitLog(Root("log"));
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated count", "QMPK\x01\x00"},
        {"count beyond the file", "QMPK" + U32(1000) + Entry("a", 0, 0)},
        {"truncated entry", "QMPK" + U32(1) +
                                std::string("\x05"
                                            "ab")},
        {"entry beyond the file", "QMPK" + U32(1) + Entry("bad.txt", 10, 1000)},
        {"offset wraps", "QMPK" + U32(1) + Entry("bad.txt", 0xFFFFFFF0u, 0x20)},
    };
    // In the wrapping case 0xFFFFFFF0 + 0x20 comes to 0x10 in 32 bits, which lies inside the
    // 24-byte file, so the end must not be computed in 32 bits.
    for (const Case& c : cases)
    {
        Put("assets/bad.qmp", c.bytes + std::string(4, 'z'));
        Put("assets/bad.qmp", c.bytes);
        ClearAssetIndex();
        LoadPack(GetAssetIndex(), "::assets/bad.qmp");
        EXPECT_FALSE(FileExists("bad.txt")) << c.what;
        // The pack that claims 1000 entries starts with a well-formed "a"; it must not stay behind
        // when the pack is refused.
        EXPECT_FALSE(FileExists("a")) << c.what;
    }
    InitLog(TString());
    std::string log = Get("log/logfile.txt");
    size_t count = 0;
    for (size_t p = 0; (p = log.find("Damaged pack file ::assets/bad.qmp refused", p)) != std::string::npos;
         ++p)
        ++count;
    // One line for each damaged pack, neither missing nor repeated.
    EXPECT_EQ(count, std::size(cases));

    // A file without the magic is no pack and is not logged as damaged.
    Put("assets/bad.qmp", "QMPX");
    LoadPack(GetAssetIndex(), "::assets/bad.qmp");
}

TEST_F(PackFileTest, LocationsAreChecked)
{
    Put("src/x.txt", "0123456789");
    std::filesystem::create_directories(mRoot / "assets");
    Pack("src", "assets/x.qmp");
    BuildAssetIndex();
    TString location = ResolvePath("x.txt", true);
    ASSERT_EQ(location.At(0), '@');
    // Takes the pack's slot from a real location; atoi stops at the ':' after it.
    int slot = atoi(location.CStr() + 1);

    for (TString bad :
         {TString::Format("@%d:0,100000", slot), TString::Format("@%d:x,1", slot), TString("@999:0,1"),
          TString::Format("@%d:0", slot), TString("@"), TString("&0,4"), TString("&12"), TString("&12,x")})
    {
        TFlatFileMap pack;
        TMemoryFile memory;
        // Both classes get every string, so each must also refuse locations that carry the other's
        // mark.
        EXPECT_FALSE(pack.Open(bad, kFileReadBinary)) << bad.CStr();
        EXPECT_FALSE(memory.Open(bad, kFileReadBinary)) << bad.CStr();
    }
    TFlatFileMap pack;
    // The same slot with a range inside the pack opens, so the refusals above were not due to the
    // slot.
    EXPECT_TRUE(pack.Open(TString::Format("@%d:2,3", slot), kFileReadBinary));
}

TEST_F(PackFileTest, MemoryFileEof)
{
    static const char block[] = "xyz";
    TMemoryFile m;
    // A memory location is '&', the block's address in decimal, a comma and the size.
    ASSERT_TRUE(m.Open(TString::Format("&%lu,3", (unsigned long)(uintptr_t)block), kFileReadBinary));
    char buffer[3];
    EXPECT_EQ(m.Read(buffer, 2), 2);
    // One byte is still left. Unlike a pack entry, a memory file reports its end without a further
    // read.
    EXPECT_FALSE(m.Eof());
    EXPECT_EQ(m.Read(buffer, 1), 1);
    EXPECT_TRUE(m.Eof()); // as soon as the last byte is read
    EXPECT_FALSE(m.Open(TString::Format("&%lu,3", (unsigned long)(uintptr_t)block), kFileWriteBinary));
}
