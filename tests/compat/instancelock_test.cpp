/*
 * Checks a lock that one holder at a time can have under a given name, and the requests by which
 * others ask that holder to come forward. The plain tests run in the environment as it stands,
 * under names made from the process id. The fixture's tests point the environment into a scratch
 * folder first, then check which runtime folder is chosen and what the lock leaves in it.
 */
#include "compat/system/instancelock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using compat::InstanceLock;

namespace
{
// The tag keeps the tests of one process apart and the process id keeps test programs running side
// by side apart: "a" in process 1234 gives "qmtesta1234".
std::string UniqueName(const char* tag)
{
    return std::string("qmtest") + tag + std::to_string(getpid());
}
} // namespace

TEST(InstanceLock, SecondHolderIsRefusedAndCanAskTheFirstToComeForward)
{
    std::string name = UniqueName("a");
    InstanceLock first;
    ASSERT_EQ(first.Acquire(name), InstanceLock::Result::Acquired);
    // With no request waiting the poll has to return at once, as nothing else in this thread could
    // wake it.
    EXPECT_EQ(first.PollRaiseRequests(), 0);

    InstanceLock second;
    EXPECT_EQ(second.Acquire(name), InstanceLock::Result::AlreadyRunning);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(InstanceLock::RequestRaise(name));
    EXPECT_TRUE(InstanceLock::RequestRaise(name));
    // Requests add up until they are polled, and the poll uses them up: two were sent, so it gives
    // 2 and then 0.
    EXPECT_EQ(first.PollRaiseRequests(), 2);
    EXPECT_EQ(first.PollRaiseRequests(), 0);
}

TEST(InstanceLock, ReleasedLockCanBeTakenAgain)
{
    std::string name = UniqueName("b");
    {
        // There is no explicit release: the end of this block destroys the holder, and that alone
        // must free the name.
        InstanceLock first;
        ASSERT_EQ(first.Acquire(name), InstanceLock::Result::Acquired);
    }
    // Nobody listens any more.
    EXPECT_FALSE(InstanceLock::RequestRaise(name));
    InstanceLock again;
    EXPECT_EQ(again.Acquire(name), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, DifferentInstallationsDoNotMeet)
{
    InstanceLock a, b;
    EXPECT_EQ(a.Acquire(UniqueName("c1")), InstanceLock::Result::Acquired);
    EXPECT_EQ(b.Acquire(UniqueName("c2")), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, LongNamesStayWithinTheSystemLimits)
{
    std::string name(400, 'x');
    // The process id comes after the 400 equal characters, so shortening a name by just cutting
    // its end would lose the part that differs between processes.
    name += std::to_string(getpid());
    InstanceLock a;
    EXPECT_EQ(a.Acquire(name), InstanceLock::Result::Acquired);
    // A Unix socket address on Linux has 108 bytes for its path; staying below that leaves room
    // for the terminating null.
    EXPECT_LT(InstanceLock::SocketPath(name).size(), 108u);
    EXPECT_TRUE(InstanceLock::RequestRaise(name));
    EXPECT_EQ(a.PollRaiseRequests(), 1);
}

namespace
{

// Runs with the environment the runtime folder is chosen from pointed into a
// scratch folder, and restores it after.
class RuntimeFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qmruntimeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mRoot = tmpl;
        for (const char* name : kNames)
        {
            const char* v = std::getenv(name);
            // The value is copied because later setenv calls may invalidate getenv's pointer;
            // nullopt keeps an unset variable distinct from an empty one.
            mSaved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CACHE_HOME");
        Set("TMPDIR", "tmp");
        Set("HOME", "home");
        std::filesystem::create_directories(mRoot + "/tmp");
        std::filesystem::create_directories(mRoot + "/home");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : mSaved)
        {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        std::filesystem::remove_all(mRoot);
    }
    // Sets the variable to an absolute path below the scratch folder, without creating anything
    // there.
    void Set(const char* name, const std::string& under) { setenv(name, (mRoot + "/" + under).c_str(), 1); }
    std::string Path(const std::string& under) const { return mRoot + "/" + under; }
    void MakeFolder(const std::string& under, mode_t mode)
    {
        std::filesystem::create_directories(Path(under));
        // The umask can take bits away when the folder is created, so the exact mode is set
        // afterwards.
        chmod(Path(under).c_str(), mode);
    }

    // A variable that a test changes must be listed here, or its value would leak into later
    // tests.
    static constexpr const char* kNames[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "TMPDIR", "HOME"};
    std::string mRoot;
    std::vector<std::pair<const char*, std::optional<std::string>>> mSaved;
};

} // namespace

TEST_F(RuntimeFolderTest, OnlyAPrivateFolderOfOurOwnIsUsed)
{
    const std::string temp = "tmp/qm-runtime-" + std::to_string(getuid());
    const std::string cache = "home/.cache/qm-runtime";

    // A private XDG_RUNTIME_DIR is used as it is.
    MakeFolder("run", 0700);
    Set("XDG_RUNTIME_DIR", "run");
    EXPECT_EQ(InstanceLock::RuntimeFolder(), Path("run"));
    // One that others may enter is not; the folder in the temporary folder is
    // made instead, private whatever the umask.
    chmod(Path("run").c_str(), 0755);
    // This umask, 0277, also takes the owner's write bit: a plain mkdir with 0700 would give 0500,
    // which the mode check below would catch.
    mode_t mask = umask(0077 | 0200);
    EXPECT_EQ(InstanceLock::RuntimeFolder(), Path(temp));
    umask(mask);
    struct stat st;
    ASSERT_EQ(lstat(Path(temp).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    unsetenv("XDG_RUNTIME_DIR");

    // A name in the temporary folder that is not a private folder of ours:
    // the folder in the user's cache folder.
    std::filesystem::remove_all(Path(temp));
    MakeFolder("elsewhere", 0700);
    // The link's target is itself a private folder of this user, so only being a link can rule it
    // out.
    std::filesystem::create_directory_symlink(Path("elsewhere"), Path(temp));
    EXPECT_EQ(InstanceLock::RuntimeFolder(), Path(cache)) << "a link";
    std::filesystem::remove(Path(temp));
    MakeFolder(temp, 0755);
    EXPECT_EQ(InstanceLock::RuntimeFolder(), Path(cache)) << "open to others";
    std::filesystem::remove_all(Path(temp));
    std::ofstream(Path(temp)) << "file";
    EXPECT_EQ(InstanceLock::RuntimeFolder(), Path(cache)) << "a file";
    Set("XDG_CACHE_HOME", "cachehome");
    MakeFolder("cachehome", 0755);
    // The cache folder itself may be open to others, 0755 here.
    EXPECT_EQ(InstanceLock::RuntimeFolder(), Path("cachehome/qm-runtime"));
}

TEST_F(RuntimeFolderTest, AFolderAnotherUserMadeFirstDoesNotOpenTheLock)
{
    // Only root can give a folder away to another user.
    if (getuid() != 0)
        GTEST_SKIP() << "needs to make a folder owned by another user";
    const std::string temp = "tmp/qm-runtime-" + std::to_string(getuid());
    MakeFolder(temp, 0777);
    ASSERT_EQ(chown(Path(temp).c_str(), 65534, 65534), 0);

    std::string name = UniqueName("squat");
    InstanceLock first;
    ASSERT_EQ(first.Acquire(name), InstanceLock::Result::Acquired);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(InstanceLock::LockPath(name).rfind(Path("home/.cache/qm-runtime/"), 0), 0u)
        << InstanceLock::LockPath(name);
    InstanceLock second;
    EXPECT_EQ(second.Acquire(name), InstanceLock::Result::AlreadyRunning);
    EXPECT_TRUE(InstanceLock::RequestRaise(name));
    EXPECT_EQ(first.PollRaiseRequests(), 1);
    // Nothing may have been written into the other user's folder on the way to the fallback.
    EXPECT_TRUE(std::filesystem::is_empty(Path(temp)));
}

TEST_F(RuntimeFolderTest, LockFilesAreRemovedWhenTheHolderEnds)
{
    std::string name = UniqueName("gone");
    std::string lockPath;
    {
        InstanceLock lock;
        ASSERT_EQ(lock.Acquire(name), InstanceLock::Result::Acquired);
        lockPath = InstanceLock::LockPath(name);
        EXPECT_TRUE(std::filesystem::exists(lockPath));
        // A copy that opened the file before the holder ended still finds it held.
        InstanceLock late;
        EXPECT_EQ(late.Acquire(name), InstanceLock::Result::AlreadyRunning);
    }
    // Both locks are gone by now, the refused one first, as it was declared last.
    EXPECT_FALSE(std::filesystem::exists(lockPath));
    EXPECT_FALSE(std::filesystem::exists(InstanceLock::SocketPath(name)));
    InstanceLock again;
    EXPECT_EQ(again.Acquire(name), InstanceLock::Result::Acquired);
}
