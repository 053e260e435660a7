/*
 * Records what services do in a shared trace, appended to from Init, Shutdown and the destructors,
 * and compares it with the expected order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/framework/service.h"

namespace
{

std::vector<std::string> gTrace;

class Traced : public Service
{
public:
    explicit Traced(std::string name, Traced* partner = nullptr) : mName(std::move(name)), mPartner(partner)
    {
    }
    ~Traced() override { gTrace.push_back("delete " + mName); }
    void Init() override { gTrace.push_back("init " + mName); }
    void Shutdown() override
    {
        // Another service is still there to be used.
        gTrace.push_back("shutdown " + mName + (mPartner ? " uses " + mPartner->mName : ""));
    }

    std::string mName;
    Traced* mPartner;
};

// Overrides neither Init nor Shutdown, so it shows in the trace only when deleted.
class Plain : public Service
{
public:
    ~Plain() override { gTrace.push_back("delete plain"); }
};

} // namespace

TEST(Services, NoServicesNothingHappens)
{
    gTrace.clear();
    InitAllServices();
    ShutdownAllServices();
    EXPECT_TRUE(gTrace.empty());
}

TEST(Services, CreationOrderForInitShutdownAndDeletion)
{
    gTrace.clear();
    auto* a = new Traced("a");
    // No pointer is kept: constructing a service is enough to enlist it, and ShutdownAllServices
    // deletes it.
    new Plain();
    new Traced("c", a);
    InitAllServices();
    ShutdownAllServices();
    // Every shutdown comes before the first deletion, so c can still read the name of a, which is
    // deleted before it.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"init a", "init c", "shutdown a", "shutdown c uses a",
                                                "delete a", "delete plain", "delete c"}));
    gTrace.clear();
    ShutdownAllServices();
    EXPECT_TRUE(gTrace.empty());
}
