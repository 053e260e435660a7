#include "compat/instancelock.h"

#include <gtest/gtest.h>

#include <unistd.h>

using qmcompat::InstanceLock;

namespace
{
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
    EXPECT_EQ(first.PollRaiseRequests(), 0);

    InstanceLock second;
    EXPECT_EQ(second.Acquire(name), InstanceLock::Result::AlreadyRunning);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(InstanceLock::RequestRaise(name));
    EXPECT_TRUE(InstanceLock::RequestRaise(name));
    EXPECT_EQ(first.PollRaiseRequests(), 2);
    EXPECT_EQ(first.PollRaiseRequests(), 0);
}

TEST(InstanceLock, ReleasedLockCanBeTakenAgain)
{
    std::string name = UniqueName("b");
    {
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
    name += std::to_string(getpid());
    InstanceLock a;
    EXPECT_EQ(a.Acquire(name), InstanceLock::Result::Acquired);
    EXPECT_LT(InstanceLock::SocketPath(name).size(), 108u);
    EXPECT_TRUE(InstanceLock::RequestRaise(name));
    EXPECT_EQ(a.PollRaiseRequests(), 1);
}
