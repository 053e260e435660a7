// The description language and the compiler: expressions built by the
// built-in vocabulary, compiled into programs and run on particles.
#include <string>
#include <vector>

#include "particles/particlenodes.h"
#include "particles/t2dparticlerenderer.h"
#include "particlefixture.h"

namespace
{

// Class names of a program's nodes with their argument counts.
std::vector<std::string> Names(const TParticleProgram& program)
{
    std::vector<std::string> out;
    for (const TParticleProgramEntry& e : program)
    {
        std::string name = e.node->GetClassName();
        // The class name alone would not tell two reads or two constants apart, so reads show
        // their base and width, and numbers their value cut to an integer. Two- and four-part
        // vectors show only their size.
        if (auto* get = dynamic_cast<FGetParticleParam*>(e.node.get()))
            name = "get " + std::to_string(get->GetBase()) + "," + std::to_string(get->GetWidth());
        else if (auto* f = dynamic_cast<FPush<float>*>(e.node.get()))
            name = "push " + std::to_string(int(f->GetValue()));
        else if (dynamic_cast<FPush<TVec2>*>(e.node.get()))
            name = "push2";
        else if (dynamic_cast<FPush<TVec4>*>(e.node.get()))
            name = "push4";
        // The number after the slash is how many arguments the node takes from the stack, so 0
        // marks a leaf.
        out.push_back(name + "/" + std::to_string(e.argc));
    }
    return out;
}

using S = std::vector<std::string>;

} // namespace

TEST_F(ParticleTest, CompileOrderIsLeavesFirst)
{
    // Operands come before the node that uses them, as a stack machine needs. The built-in members
    // fill fields 0 to 9, so the first allocated member starts at 10. The sum of two pairs is
    // again a pair, hence the size of 2.
    Run("pVelocity = Allocate(2); sizes = CompileParameters({pPosition + fTimeScale(pVelocity)})");
    EXPECT_EQ(Names(mSystem->GetScratchProgram()), (S{"get 0,2/0", "get 10,2/0", "FTimeScale/1", "FAdd/2"}));
    EXPECT_EQ(Number("sizes[1]"), 2);
    // Accumulating moves the scratch program to the end of the stream and leaves the scratch empty
    // for the next statement.
    Run("AccumulateAnimStream()");
    EXPECT_TRUE(mSystem->GetScratchProgram().empty());
    EXPECT_EQ(mSystem->GetAnimStream().size(), 4u);
}

TEST_F(ParticleTest, CompileParamByValueType)
{
    // Two kinds of failure differ here: a value that is no expression, such as nil or 'abc', gives
    // width 0 and no program, while a table of no or five elements gives nil. A numeric string
    // counts as its number. An index into a member pushes the member's base and the key, but an
    // index into a computed vector needs that vector on the stack first, hence the two index
    // nodes.
    const struct
    {
        const char* value;
        bool hasWidth;
        int width;
        S program;
    } cases[] = {
        {"3", true, 1, {"push 3/0"}},
        {"'2'", true, 1, {"push 2/0"}},
        {"'abc'", true, 0, {}},
        {"nil", true, 0, {}},
        {"true", true, 0, {}},
        {"{1, 2}", true, 2, {"push2/0"}},
        {"Color(1, 1, 1, 1)", true, 4, {"push4/0"}},
        {"Value(5)", true, 1, {"push 5/0"}},
        {"{}", false, 0, {}},
        {"{1, 2, 3, 4, 5}", false, 0, {}},
        {"{fAge(), 2}", true, 2, {"FAge/0", "push 2/0", "FVec/2"}},
        {"pColor", true, 4, {"get 5,4/0"}},
        {"pPosition[1]", true, 1, {"push 0/0", "push 1/0", "FIndex/2"}},
        // A vector's own elements are plain values; indexing builds a node
        // only where the key is absent, as in an expression.
        {"Vec2(1, 2)[2]", true, 1, {"push 2/0"}},
        {"(pUp * 2)[2]", true, 1, {"get 2,2/0", "push 2/0", "FMul/2", "push 2/0", "FVIndex/2"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        Run(std::string("w = CompileParam(") + c.value + ")");
        EXPECT_EQ(IsNil("w"), !c.hasWidth);
        if (c.hasWidth)
        {
            EXPECT_EQ(Number("w"), c.width);
        }
        EXPECT_EQ(Names(mSystem->GetScratchProgram()), c.program);
        // Empties the scratch program; otherwise the next case would also list this one's nodes.
        Run("AccumulateInitStream()");
    }
}

TEST_F(ParticleTest, IndexingBuildsIndexNodes)
{
    Run("n = pPosition[1]; v = (pUp * 2)[2]");
    // The node keeps the member's base, 0 for the position, and the key as the script wrote it,
    // counted from 1.
    EXPECT_EQ(Number("n.params[1]"), 0);
    EXPECT_EQ(Number("n.params[2]"), 1);
    Run("isIndex = n.cmd == 'index' and v.cmd == 'vindex'");
    EXPECT_EQ(Number("isIndex and 1 or 0"), 1);
}

TEST_F(ParticleTest, MemberStatementsGoToTheirStreams)
{
    Run("pColor:Init(Color(1, 1, 1, 1))");
    // An assignment pushes the value first, then the member's base and width: the color is four
    // floats from field 5.
    EXPECT_EQ(Names(mSystem->GetInitStream()), (S{"push4/0", "push 5/0", "push 4/0", "FAssign/3"}));
    Run("pVelocity = Allocate(2); pPosition:Anim(pPosition + fTimeScale(pVelocity))");
    EXPECT_EQ(Names(mSystem->GetAnimStream()),
              (S{"get 0,2/0", "get 10,2/0", "FTimeScale/1", "FAdd/2", "push 0/0", "push 2/0", "FAssign/3"}));
    // The global Init compiles into the animation stream too.
    Run("Init(fExpire(0))");
    // The seven entries from before plus the pushed 0 and the expiry node make nine, and the init
    // stream keeps its four.
    EXPECT_EQ(mSystem->GetAnimStream().size(), 9u);
    EXPECT_EQ(mSystem->GetInitStream().size(), 4u);
}

TEST_F(ParticleTest, VectorTimesScalarWorksAndScalarTimesVectorFails)
{
    // The default up vector is (0, -1), so doubling it in the init stream gives (0, -2).
    Run("SetNumParticles(2); pUp:Init(pUp * 2)");
    mSystem->CreateParticles(1);
    EXPECT_EQ(Live()[0][2], 0.0f);
    EXPECT_EQ(Live()[0][3], -2.0f);

    // A number's own metatable answers first and has no multiplication, so
    // the expression fails where the script builds it and nothing compiles.
    size_t before = mSystem->GetInitStream().size();
    // Run through the script object directly, because the test needs the nonzero status of the
    // failed chunk.
    std::string text = "pUp:Init(2 * pUp)";
    EXPECT_NE(mSystem->GetScript()->DoLuaString(text.c_str(), int(text.size()), 0), 0);
    EXPECT_NE(Log().find("attempt to perform arithmetic"), std::string::npos);
    EXPECT_EQ(mSystem->GetInitStream().size(), before);
    EXPECT_TRUE(mSystem->GetScratchProgram().empty());
}

TEST_F(ParticleTest, AFailingStatementSkipsTheNextForThatParticle)
{
    // Comparing a pair with a single number fails when the particle is run, not when the statement
    // is compiled. Both statements sit in one animation stream, so the failure also stops the
    // addition after it and pB in field 11 stays 0.
    Run("pA = Allocate(1); pB = Allocate(1); SetNumParticles(4);"
        "pA:Anim(fLess(Vec2(1, 1), 2)); pB:Anim(pB + 1)");
    mSystem->CreateParticles(1);
    mSystem->Update(16);
    EXPECT_EQ(Live()[0][11], 0.0f);

    // The old system is destroyed before the new one is built; assigning alone would have both
    // alive for a moment.
    mSystem.reset();
    mSystem = std::make_unique<TLuaParticleSystem>();
    Run("pA = Allocate(1); pB = Allocate(1); SetNumParticles(4);"
        "pA:Anim(fLess(1, 2)); pB:Anim(pB + 1)");
    mSystem->CreateParticles(1);
    mSystem->Update(16);
    mSystem->Update(16);
    // The comparison holds and stores 1, and the program goes on, so two updates raise pB from 0
    // to 2.
    EXPECT_EQ(Live()[0][10], 1.0f);
    EXPECT_EQ(Live()[0][11], 2.0f);
}

TEST_F(ParticleTest, UnaryMinusNegates)
{
    // The 3 is wrapped in Value because Lua would work out a plain -3 itself and no negation node
    // would be built. For a vector each component changes sign.
    Run("SetNumParticles(2); pScale:Init(-Value(3)); pUp:Init(-Vec2(1, 2))");
    mSystem->CreateParticles(1);
    EXPECT_EQ(Live()[0][4], -3.0f);
    EXPECT_EQ(Live()[0][2], -1.0f);
    EXPECT_EQ(Live()[0][3], -2.0f);
}

TEST_F(ParticleTest, UnknownNodesAlertAndDropTheirStatement)
{
    // The apostrophe checks that the name reaches the alert unharmed. The dropped statement leaves
    // nothing behind, not even the push of its argument 1, so the stream holds the up vector's
    // four entries alone.
    Run("SetNumParticles(2); pScale:Init(CreateValue(\"it's\", {1})); pUp:Init(Vec2(4, 5))");
    EXPECT_NE(Log().find("Type not found: it's"), std::string::npos) << Log();
    EXPECT_EQ(Names(mSystem->GetInitStream()), (S{"push2/0", "push 2/0", "push 2/0", "FAssign/3"}));
}

TEST_F(ParticleTest, GeneratorAndTimeout)
{
    // 50 a second over 16 ms is 0.8 of a particle. The first call therefore gives 0, and the
    // fraction is carried on, so twenty calls give 16; dropping it each time would give none at
    // all.
    Run("g = NewParticleGenerator(); first = g(50, 16); total = first;"
        "for i = 2, 20 do total = total + g(50, 16) end");
    EXPECT_EQ(Number("first"), 0);
    EXPECT_EQ(Number("total"), 16);
    EXPECT_FALSE(IsNil("ParticlesPerSecond"));

    // The answers fit a check made before the new step is added: c finds 1.0 s gone, which is not
    // more than 1, and d finds 1.1.
    Run("to = NewTimeout(1); a = to(0.5); b = to(0.5); c = to(0.1); d = to(0.1)");
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Number(std::string(name) + " and 1 or 0"), 0) << name;
    EXPECT_EQ(Number("d and 1 or 0"), 1);
}

// Frames at a rate of 0 spawn nothing and owe nothing: the frames at 50 per
// second around them add up as if those frames had not been.
TEST_F(ParticleTest, GeneratorAtRateZeroSpawnsNothingAndLaterRatesWork)
{
    struct Case
    {
        const char* rates; // one rate per 16 ms frame
        // Counted apart from the total, so that a particle spawned in a frame at rate 0 is noticed
        // even when the total still comes out right.
        double zeroTotal;  // spawned at rate 0
        double total;
    };
    const Case cases[] = {
        {"{0, 0, 0, 0, 0}", 0, 0},
        {"{0, 0, 0, 0, 0, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}", 0,
         16},
        {"{50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 0, 0, 0, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}", 0,
         16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rates);
        Run(std::string("g = NewParticleGenerator(); zeroTotal = 0; total = 0; for _, r in ipairs(") +
            c.rates +
            ") do local n = g(r, 16); total = total + n; if r == 0 then zeroTotal = zeroTotal + n end end");
        EXPECT_EQ(Number("zeroTotal"), c.zeroTotal);
        EXPECT_EQ(Number("total"), c.total);
    }
}

TEST_F(ParticleTest, GravityAccelaratesTheVelocityOnly)
{
    // The second call neither allocates another velocity nor cancels the first: there are the five
    // built-in members and one velocity, and the 100 still acts.
    Run("SetUpGravity(100); SetUpGravity(0); SetNumParticles(2)");
    EXPECT_EQ(mSystem->GetMemberWidths().size(), 6u);
    Run("pPosition:Init(Vec2(3, 4))");
    mSystem->CreateParticles(1);
    // Half a second at 100 adds 50 to the vertical velocity in field 11. The position stays, since
    // no statement here adds the velocity to it.
    mSystem->Update(500);
    EXPECT_EQ(Live()[0][0], 3.0f);
    EXPECT_EQ(Live()[0][1], 4.0f);
    EXPECT_EQ(Live()[0][10], 0.0f);
    EXPECT_EQ(Live()[0][11], 50.0f);
}

TEST_F(ParticleTest, HelpersOfTheVocabulary)
{
    Run("SetBlendMode(kBlendAdditiveAlpha)");
    auto* renderer = static_cast<T2dParticleRenderer*>(mSystem->GetRenderer());
    EXPECT_EQ(renderer->GetBlendMode(), 2);
    // A fractional mode must not round up to 3, and the unknown option below must leave the mode
    // as it is.
    Run("SetRendererOption1('blendmode', 2.9)");
    EXPECT_EQ(renderer->GetBlendMode(), 2);
    Run("SetRendererOption2('other', 1, 2)");
    EXPECT_EQ(renderer->GetBlendMode(), 2);

    // Create runs when the new particles are already in the pool, so it counts all 3.
    Run("SetNumParticles(5); function Create() created = GetParticleCount() end; Spawn(3)");
    EXPECT_EQ(Number("created"), 3);

    // Without an editor these helpers hand back their arguments, so a script that uses them still
    // gets its values.
    Run("s = GUI_Slider(4); r, g, b, a = GUI_ColorPick(1, 2, 3, 4); p = GUI_PickTexture('x')");
    EXPECT_EQ(Number("s"), 4);
    EXPECT_EQ(Number("a"), 4);
    Run("isX = p == 'x'");
    EXPECT_EQ(Number("isX and 1 or 0"), 1);
    // There is no node of its own for "greater": the script builds it from fLess.
    EXPECT_EQ(Number("fGreater(1, 2).cmd == 'fLess' and 1 or 0"), 1);
    EXPECT_EQ(Number("math.floor(2.5)"), 2);
}

TEST_F(ParticleTest, SharedFunctionsGetNegativeHandles)
{
    FPush<TVec2> first(TVec2(1, 2));
    FPush<TVec3> second(TVec3(1, 2, 3));
    // Handles count down from -1, so they cannot be mistaken for a member's base, which starts at
    // 0. The script gets handle and result width in the same form as a member's base and width.
    EXPECT_EQ(mSystem->AddFunction("dFirst", &first), -1);
    EXPECT_EQ(mSystem->AddFunction("dSecond", &second), -2);
    Run("b1, s1 = GetParticleMemberParts(dFirst); b2, s2 = GetParticleMemberParts(dSecond)");
    EXPECT_EQ(Number("b1"), -1);
    EXPECT_EQ(Number("s1"), 2);
    EXPECT_EQ(Number("b2"), -2);
    EXPECT_EQ(Number("s2"), 3);
    EXPECT_EQ(first.mName, TString("dFirst"));
}
