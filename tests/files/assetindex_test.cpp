/*
 * Builds small folder trees on disk, indexes them with BuildAssetIndex and checks which file a
 * logical name then reaches. ResolvePath shows the location chosen, Contents reads through TFile
 * to prove the right bytes arrive, and List walks the index by prefix. The tree is laid out before
 * the index is built, except where a test wants a file found on disk afterwards. Tests that check
 * messages start the log first and re-initialise it before they read the log file back.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/assetindex.h"
#include "base/log.h"
#include "files/tfile.h"
#include "app/tplatform.h"
#include "tests/support/filetree.h"
#include "tests/support/filledfifo.h"

namespace
{

std::string Contents(const char* name)
{
    TFile f;
    if (!f.Open(name, kFileReadBinary))
        return "<none>";
    std::string out(static_cast<size_t>(f.Length()), '\0');
    // Cuts the buffer to the count really read, so a short read does not leave zero bytes at the
    // end.
    out.resize(static_cast<size_t>(f.Read(out.data(), static_cast<int>(out.size()))));
    return out;
}

// The cursor starts empty and carries the last name found into the next call, so names come out in
// index order.
std::vector<std::string> List(const char* prefix, bool recursive)
{
    std::vector<std::string> out;
    TString cursor;
    while (NextIndexEntry(prefix, cursor, recursive))
        out.push_back(cursor.CStr());
    return out;
}

} // namespace

// Only the first test calls BuildTree; the others lay out just the files they need, so a change to
// this tree touches one test.
class AssetIndexTest : public FileTree
{
protected:
    // A mixed-case assets tree, two packs made by the pack tool, loose files
    // that override pack entries, a data folder and an exclusion list.
    void BuildTree()
    {
        // Both packs hold x.lua with different text, which shows the winning pack. Their source
        // folders lie outside "assets", so these files can be reached through the packs alone.
        Put("packa/x.lua", "from a");
        Put("packa/Images/Shared.png", "pack shared");
        Put("packa/only_a.txt", "only a");
        Put("packb/x.lua", "from b");
        Put("packb/Sounds/Hit.OGG", "pack sound");
        std::filesystem::create_directories(mRoot / "assets");
        Pack("packa", "assets/A.qmp");
        Pack("packb", "assets/b.qmp"); // byte order: "A.qmp" sorts first

        Put("assets/Images/Logo.PNG", "logo");
        // Lower-cased, this is the same name as packa's Images/Shared.png. It also needs a disk
        // that keeps "Images" and "images" apart.
        Put("assets/images/shared.png", "loose shared");
        Put("assets/Scripts/A.lua", "a");
        Put("assets/Scripts/Sub/B.lua", "b");
        Put("assets/Secret/Plan.txt", "secret");
        Put("assets/hidden.txt", "hidden");
        Put("assets/.svn/entries", "svn");
        Put("assets/Dup.txt", "upper");
        Put("assets/dup.txt", "lower");
        Put("home/user/Strings_Extra.xml", "extra");
        Put("home/user/hidden_user.dat", "u");
        // Mixes CR LF, LF, blank and tab as separators. What stays after "-*" is hidden.txt,
        // secret and the user file, whose key is written in another case than the file. No file is
        // called junk, so ExclusionTokens is the test that proves the dropping.
        Put("final.txt", "junk\r\n-*\nhidden.txt secret\n\tUSER:Hidden_User.dat\n");
    }
};

TEST_F(AssetIndexTest, ResolutionOrderAndExclusions)
{
    BuildTree();
    BuildAssetIndex();

    // Logical names match without regard to case; disk paths keep theirs.
    TString logo = ResolvePath("images/logo.png", true);
    EXPECT_STREQ(logo.CStr(), "assets/Images/Logo.PNG");
    for (const char* same : {"Images/Logo.PNG", "assets/images/logo.png", "ASSETS\\images/logo.png"})
        EXPECT_STREQ(ResolvePath(same, true).CStr(), logo.CStr()) << same;
    // Differs from the accepted "ASSETS\\images/logo.png" in its second backslash: one is allowed
    // after the assets folder, but further in it does not separate folders.
    EXPECT_STREQ(ResolvePath("assets\\images\\logo.png", true).CStr(), "");
    EXPECT_EQ(Contents("IMAGES/LOGO.png"), "logo");

    // A loose file beats a pack entry; the pack that sorts last beats others.
    EXPECT_EQ(Contents("images/shared.png"), "loose shared");
    EXPECT_EQ(Contents("x.lua"), "from b");
    // Losing x.lua to b.qmp costs A.qmp that one name; its other entries stay reachable.
    EXPECT_EQ(Contents("only_a.txt"), "only a");
    EXPECT_EQ(Contents("sounds/hit.ogg"), "pack sound");
    // A location inside a pack starts with '@' and one in memory with '&', so the first character
    // tells them from a disk path.
    EXPECT_EQ(ResolvePath("x.lua", true).At(0), '@');

    // Case twins resolve alike on every run: the later name in sorted order.
    EXPECT_EQ(Contents("dup.txt"), "lower");

    // final.txt: "-*" dropped junk; a folder key excludes all below it.
    EXPECT_FALSE(FileExists("hidden.txt"));
    EXPECT_FALSE(FileExists("secret/plan.txt"));
    EXPECT_FALSE(FileExists("user:hidden_user.dat"));
    // No token in final.txt names .svn, yet its content must stay out of the index.
    EXPECT_FALSE(FileExists(".svn/entries"));
    EXPECT_TRUE(FileExists("scripts/a.lua"));
    EXPECT_TRUE(FileExists("user:strings_extra.xml"));
    EXPECT_EQ(Contents("user:STRINGS_EXTRA.XML"), "extra");

    // Without recursion only direct entries are listed, so scripts/sub/b.lua is left out. Names
    // come back in lower case with their folder.
    EXPECT_EQ(List("scripts", false), (std::vector<std::string>{"scripts/a.lua"}));
    EXPECT_EQ(List("scripts", true), (std::vector<std::string>{"scripts/a.lua", "scripts/sub/b.lua"}));
    EXPECT_EQ(List("user:", false), (std::vector<std::string>{"user:strings_extra.xml"}));
}

TEST_F(AssetIndexTest, ExclusionTokens)
{
    // Tokens take effect from left to right: "-*" forgets a and b, and c, coming after it, stays.
    // The last check asks for "C" because case does not count.
    ParseExclusionList("a b -* c");
    EXPECT_FALSE(IsExcluded("a"));
    EXPECT_FALSE(IsExcluded("b"));
    EXPECT_TRUE(IsExcluded("C"));
}

TEST_F(AssetIndexTest, OversizedExclusionFileIsIgnoredAndLogged)
{
    InitLog(Root("log"));
    // The valid token stands at the very front, so finding hidden.txt afterwards shows that the
    // whole list was ignored, not merely cut off at some length.
    Put("final.txt", "hidden.txt " + std::string(100000, ' '));
    Put("assets/hidden.txt", "h");
    BuildAssetIndex();
    EXPECT_TRUE(FileExists("hidden.txt"));
    InitLog(TString());
    EXPECT_NE(Get("log/logfile.txt").find("final.txt ignored"), std::string::npos);
}

TEST_F(AssetIndexTest, ContentThatIsNoRegularFileIsSkippedAndLogged)
{
    InitLog(Root("log"));
    Put("assets/hidden.txt", "h");
    Put("assets/plain.txt", "plain");
    // Were they opened, start-up would read these (or, with no writer, wait for one).
    FilledFifo pack((mRoot / "assets/fifo.qmp").string(), std::string("QMPK\1\0\0\0", 8));
    // Holds a real token: had the pipe been read as the exclusion list, hidden.txt would be
    // missing below.
    FilledFifo exclusions((mRoot / "final.txt").string(), "hidden.txt");
    FilledFifo asset((mRoot / "assets/queue.txt").string(), "queued");
    BuildAssetIndex();
    EXPECT_TRUE(FileExists("hidden.txt"));
    EXPECT_EQ(Contents("plain.txt"), "plain");
    EXPECT_EQ(Contents("queue.txt"), "<none>");
    // Asked after the lookups, so this covers the attempt to open queue.txt by name as well as the
    // indexing.
    EXPECT_TRUE(pack.Untouched());
    EXPECT_TRUE(exclusions.Untouched());
    EXPECT_TRUE(asset.Untouched());
    InitLog(TString());
    std::string log = Get("log/logfile.txt");
    for (const char* line : {"final.txt is not a regular file", "assets/fifo.qmp is not a regular file",
                             "assets/queue.txt is not a regular file"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(AssetIndexTest, AFolderIsScannedOnceWhateverLinksLeadToIt)
{
    Put("assets/x.txt", "x");
    Put("assets/sub/y.txt", "y");
    // Reached only through the link "ext". A relative target counts from the folder that holds the
    // link, so "../outside" leads from assets to this folder.
    Put("outside/z.txt", "z");
    // A link to a folder not yet scanned is scanned like the folder itself.
    std::filesystem::create_directory_symlink("../outside", mRoot / "assets/ext");
    struct Case
    {
        const char* link;
        // Written relative to the link's own folder. Each of the three leads back to assets: from
        // home/user, for example, "../../assets" climbs two folders and enters it.
        const char* target;
    };
    for (Case c :
         {Case{"assets/self", "."}, Case{"assets/sub/up", ".."}, Case{"home/user/back", "../../assets"}})
    {
        InitLog(Root("log"));
        std::filesystem::create_directory_symlink(c.target, mRoot / c.link);
        // Names left from the previous round could hide a loss in this one, so each round starts
        // with an empty index.
        ClearAssetIndex();
        BuildAssetIndex();
        std::vector<std::string> names;
        // The cursor image is a memory entry and not part of the tree, so it is left out of the
        // comparison.
        for (const auto& entry : GetAssetIndex())
            if (std::string(entry.first.CStr()) != "__systemcursor__.png")
                names.push_back(entry.first.CStr());
        // The exact list leaves no room for a second route to the same file, such as self/x.txt or
        // sub/up/x.txt.
        EXPECT_EQ(names, (std::vector<std::string>{"ext/z.txt", "sub/y.txt", "x.txt"})) << c.link;
        // The next case must have its own link as the only one leading back to assets.
        std::filesystem::remove(mRoot / c.link);
        InitLog(TString());
        EXPECT_NE(Get("log/logfile.txt").find(std::string(c.link) + " skipped: it was scanned already"),
                  std::string::npos)
            << c.link;
    }
}

TEST_F(AssetIndexTest, DataFolderRoots)
{
    BuildAssetIndex();
    // Reading a missing file gives nothing and caches nothing.
    EXPECT_STREQ(ResolvePath("user:save.dat", true).CStr(), "");
    EXPECT_EQ(GetAssetIndex().count("user:save.dat"), 0u);
    // Writing gives the path in the user folder and caches it.
    std::string expected = (mRoot / "home/user/save.dat").string();
    // The file does not exist yet, so there is no disk spelling to keep and the path takes the
    // lower-cased name.
    EXPECT_EQ(std::string(ResolvePath("User:Save.dat", false).CStr()), expected);
    // Still no such file on disk: the read succeeds here, unlike the one above, because the write
    // lookup cached the path.
    EXPECT_EQ(std::string(ResolvePath("user:save.dat", true).CStr()), expected);

    EXPECT_STREQ(ResolvePath("::missing.txt", true).CStr(), "");
    // Unlike "user:", the "::" root gives no path for a missing file even when writing.
    EXPECT_STREQ(ResolvePath("::missing.txt", false).CStr(), "");
    Put("Present.TXT", "p");
    EXPECT_STREQ(ResolvePath("::present.txt", true).CStr(), "Present.TXT");
    EXPECT_STREQ(ResolvePath("nothing-at-all", false).CStr(), "");

    // A name whose file lies on disk in another case finds it.
    Put("home/desktop/Notes/Todo.TXT", "todo");
    EXPECT_EQ(Contents("desktop:notes/todo.txt"), "todo");
}

TEST_F(AssetIndexTest, DiskFilesNamedLikeLocationsStayDiskFiles)
{
    BuildAssetIndex();
    // Read as a pack entry or a memory block, these names would read
    // wherever their numbers point.
    for (const char* name : {"@0:0,4", "&4096,8"})
    {
        Put(name, "disk");
        std::string rooted = std::string("::") + name;
        // The leading "./" keeps '@' or '&' from being the first character, so opening the result
        // treats it as a disk path.
        EXPECT_EQ(std::string(ResolvePath(rooted.c_str(), true).CStr()), std::string("./") + name);
        EXPECT_EQ(Contents(rooted.c_str()), "disk") << name;
    }
}

TEST_F(AssetIndexTest, NamesThatLeaveTheirRootAreRefused)
{
    InitLog(Root("log"));
    // Lies just above the user folder, so the empty answer for "user:../outside.txt" comes from
    // the refusal and not from a missing file.
    Put("home/outside.txt", "o");
    BuildAssetIndex();
    for (const char* bad : {"user:../outside.txt", "user:a//b.txt", "user:", "user:dir/", "common:x/../../y",
                            "::../outside.txt", "::/etc/passwd", "desktop:..\\outside.txt"})
    {
        EXPECT_STREQ(ResolvePath(bad, true).CStr(), "") << bad;
        // The stronger check for "user:" names, since a harmless missing file there would still
        // get a path for writing.
        EXPECT_STREQ(ResolvePath(bad, false).CStr(), "") << bad;
    }
    TFile f;
    EXPECT_FALSE(f.Open("user:../escape.txt", kFileWriteBinary));
    // This is where the name would have led; the refusal has to come before anything is created.
    EXPECT_FALSE(std::filesystem::exists(mRoot / "home/escape.txt"));
    InitLog(TString());
    EXPECT_NE(Get("log/logfile.txt").find("Refused file name user:../outside.txt"), std::string::npos);
}

TEST_F(AssetIndexTest, MissingFoldersAreLogged)
{
    InitLog(Root("log"));
    std::filesystem::remove_all(mRoot / "home/common");
    BuildAssetIndex(); // neither "assets" nor the common folder exists
    EXPECT_FALSE(FileExists("anything"));
    InitLog(TString());
    std::string log = Get("log/logfile.txt");
    EXPECT_NE(log.find("Asset folder assets cannot be read"), std::string::npos);
    EXPECT_NE(log.find("home/common cannot be read"), std::string::npos);
}

TEST_F(AssetIndexTest, HostedGameIndexesNoDataFolders)
{
    Put("home/user/x.txt", "x");
    // Must be set before the index is built. It is cleared right after, because settings are
    // shared by the whole process and would reach later tests.
    TPlatform::SetSetting("activex", "1");
    BuildAssetIndex();
    TPlatform::ClearSettings();
    EXPECT_TRUE(List("user:", false).empty());
    // Left out of the index, the file is still found by looking on disk when it is asked for.
    EXPECT_EQ(Contents("user:x.txt"), "x");
}

TEST_F(AssetIndexTest, MemoryFilesAndTheSystemCursor)
{
    BuildAssetIndex();
    EXPECT_EQ(ResolvePath("__systemcursor__.png", true).At(0), '&');
    // A PNG file starts with one non-text byte followed by the letters "PNG", hence the offset of
    // 1.
    EXPECT_EQ(Contents("__systemcursor__.png").substr(1, 3), "PNG");

    static const char block[] = "in memory";
    // The length 9 leaves out the terminating zero. The name is registered in mixed case and found
    // in lower case.
    RegisterMemoryFile("Mem/Block.txt", block, 9);
    EXPECT_EQ(Contents("mem/block.txt"), "in memory");
    // Registering a null block under the same name removes the entry.
    RegisterMemoryFile("mem/block.txt", nullptr, 0);
    EXPECT_FALSE(FileExists("mem/block.txt"));
}
