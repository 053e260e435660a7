// Precompiled chunks: the header, round trips, the other byte order and damaged data.
#include "luatest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

// Writer callback for lua_dump. The blocks are appended in call order, so the string behind `ud`
// ends up holding the whole chunk. The cast is unchecked: `ud` must point to a live std::string.
int collect(lua_State*, const void* p, size_t size, void* ud)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

// Compiles the source under the fixed name "=chunk" and returns its precompiled form. The checks
// are EXPECT because ASSERT needs a function that returns void, so a failed load is recorded and
// the code carries on.
std::string dump(const std::string& source)
{
    lua_State* L = lua_open();
    std::string out;
    EXPECT_EQ(luatest::load(L, source, "=chunk"), 0);
    EXPECT_EQ(lua_dump(L, collect, &out), 1);
    lua_close(L);
    return out;
}

// Runs a source or a chunk and returns what it wrote, or the load or run error.
std::string run_chunk(const std::string& chunk, const char* name = "=chunk")
{
    lua_State* L = lua_open();
    std::string sink;
    luatest::openhelpers(L, &sink);
    int status = luatest::load(L, chunk, name);
    if (status == 0)
        status = lua_pcall(L, 0, 0, 0);
    // A failed load and a failed call both leave their message on top of the stack, so one branch
    // serves both. Text the program wrote before failing stays in front of "error N:". The message
    // is copied into `sink` before the state closes and frees it.
    if (status != 0)
        sink += "error " + std::to_string(status) + ": " + lua_tostring(L, -1);
    lua_close(L);
    return sink;
}

// Rewrites a little-endian chunk in big-endian order, field by field.
struct Swapper
{
    // Held by reference, so the chunk must outlive the Swapper; a temporary must not be passed
    // here.
    const std::string& in;
    size_t pos = 0;
    std::string out = {};

    // Copies `n` bytes unchanged, for text and single-byte fields. Each step moves `pos` by as
    // much as it adds to `out`, so the two sizes stay equal.
    void bytes(size_t n)
    {
        out += in.substr(pos, n);
        pos += n;
    }
    void swapped(size_t n)
    {
        std::string part = in.substr(pos, n);
        std::reverse(part.begin(), part.end());
        out += part;
        pos += n;
    }
    // Swaps a four-byte field and returns its value as read before swapping, because the callers
    // use it as a length or a loop count. The memcpy avoids a misaligned read and takes the bytes
    // in host order, so this needs a little-endian host.
    uint32_t word()
    {
        uint32_t v;
        memcpy(&v, in.data() + pos, 4);
        swapped(4);
        return v;
    }
    // A string is a length word followed by that many bytes. Only the length has a byte order; a
    // length of 0 copies nothing more.
    void string()
    {
        uint32_t n = word();
        bytes(n);
    }
    // Walks one function record in the order it is stored. The format has no markers to
    // resynchronise on, so one field skipped or read with the wrong width makes everything after
    // it misread.
    void function()
    {
        string();
        word(); // line defined
        // Four single-byte fields, the number of upvalues first, which have no byte order to
        // change.
        bytes(4);
        for (uint32_t n = word(); n > 0; n--)
            word();
        // Each local variable is a name followed by two words.
        for (uint32_t n = word(); n > 0; n--)
        {
            string();
            word();
            word();
        }
        for (uint32_t n = word(); n > 0; n--)
            string();
        for (uint32_t n = word(); n > 0; n--)
        {
            // The type byte decides what follows: 3 is an eight-byte number, 4 a string, 9 a count
            // of 16-bit units that are swapped one by one. For other types nothing follows, as
            // with nil.
            int type = (unsigned char)in[pos];
            bytes(1);
            if (type == 3)
                swapped(8);
            else if (type == 4)
                string();
            else if (type == 9)
                for (uint32_t units = word(); units > 0; units--)
                    swapped(2);
        }
        // Nested functions come before the parent's own code, so the recursion has to happen here
        // and not after the instruction loop.
        for (uint32_t n = word(); n > 0; n--)
            function();
        for (uint32_t n = word(); n > 0; n--)
            word();
    }
    // The header is 22 bytes: 5 copied, 1 byte-order flag, 8 single-byte fields and an 8-byte
    // number that is swapped. The main function follows directly.
    std::string run()
    {
        bytes(5);
        out += '\0'; // big-endian writer
        // The flag was written as a new value and not copied, so `pos` is moved by hand to keep
        // step with `out`.
        pos++;
        bytes(8);
        swapped(8);
        function();
        return out;
    }
};

// Touches the parts of the format that the tests care about: loops, a nested function, and wide,
// byte and fractional number constants.
const char* program = "local t = {} for i = 1, 5 do t[i] = i * i end\n"
                      "local function sum(a) local s = 0 for i = 1, 5 do s = s + a[i] end return s end\n"
                      "out(sum(t), L\"w\\x263A\" .. 1, 'str', 2.5, nil == false)";

} // namespace

TEST(LuaChunk, HeaderBytes)
{
    std::string chunk = dump("return 1");
    const unsigned char header[] = {0x1B, 0x4C, 0x75, 0x61, 0x50, 0x01, 0x04, 0x04, 0x04, 0x06, 0x08,
                                    0x09, 0x09, 0x08, 0xB6, 0x09, 0x93, 0x68, 0xE7, 0xF5, 0x7D, 0x41};
    // Must be fatal, since the memcmp below would otherwise read past the end of a short chunk.
    ASSERT_GE(chunk.size(), sizeof(header));
    EXPECT_EQ(0, memcmp(chunk.data(), header, sizeof(header)));
    // the final instruction RETURN 0 1 is the last four bytes
    EXPECT_EQ(chunk.substr(chunk.size() - 4), std::string("\x1F\x80\x00\x00", 4));
}

TEST(LuaChunk, WideConstantLayout)
{
    std::string chunk = dump("x = L\"ab\"");
    // The eleven bytes are type 9, a count of 3 and three 16-bit units: 'a', 'b' and a closing
    // zero that is included in the count. The explicit length is needed because the pattern
    // contains zero bytes.
    EXPECT_NE(chunk.find(std::string("\x09\x03\x00\x00\x00\x61\x00\x62\x00\x00\x00", 11)), std::string::npos);
}

TEST(LuaChunk, RoundTripRunsAsTheSource)
{
    std::string expected = run_chunk(program);
    // 1 + 4 + 9 + 16 + 25 gives 55. Joining a wide string with the number 1 gives a wide string,
    // which the helper prints in its L"..." form.
    EXPECT_EQ(expected, "55\tL\"w\\x263a1\"\tstr\t2.5\tfalse\n");
    EXPECT_EQ(run_chunk(dump(program)), expected);
}

TEST(LuaChunk, OtherByteOrderLoads)
{
    std::string chunk = dump(program);
    Swapper swapper{chunk};
    std::string big = swapper.run();
    // Swapping never changes a length, so a different size means the walk lost its place or
    // stopped early.
    ASSERT_EQ(big.size(), chunk.size());
    EXPECT_EQ(run_chunk(big), run_chunk(program));
}

TEST(LuaChunk, DamagedChunksFailWithMessages)
{
    std::string chunk = dump(program);
    // 22 bytes are exactly the header, so it is accepted and the failure comes from the first
    // field of the main function.
    EXPECT_EQ(run_chunk(chunk.substr(0, 22), "=x"), "error 3: unexpected end of file in x");
    for (size_t cut = 0; cut < chunk.size(); cut += 7)
    {
        std::string got = run_chunk(chunk.substr(0, cut), "@cut.luac");
        // A cut of 0 gives empty input, which has no signature byte to mark it as a chunk, so its
        // result is not checked. The other cuts all end before the last byte and must fail.
        if (cut > 0)
        {
            EXPECT_EQ(got.substr(0, 8), "error 3:") << cut;
        }
    }
    std::string bad = chunk;
    // Byte 0 stays intact, so the input is still taken for a chunk and fails on the rest of the
    // signature.
    bad[1] = 'X';
    EXPECT_EQ(run_chunk(bad, "=x"), "error 3: bad signature in x");
    bad = chunk;
    // The version byte holds major and minor in its two hex digits, so 0x51 reads as 5.1 and 0x40
    // below as 4.0.
    bad[4] = 0x51;
    EXPECT_EQ(run_chunk(bad, "@x"), "error 3: x too new: read version 5.1; expected at most 5.0");
    bad[4] = 0x40;
    EXPECT_EQ(run_chunk(bad, "@x"), "error 3: x too old: read version 4.0; expected at least 5.0");
    bad = chunk;
    bad[7] = 8;
    EXPECT_EQ(run_chunk(bad, "x"), "error 3: virtual machine mismatch in x: size of size_t is 4 but read 8");
    bad = chunk;
    // Offset 21 is the last byte of the header's test number, which fills offsets 14 to 21.
    bad[21] = 0;
    EXPECT_EQ(run_chunk(bad, "x"), "error 3: unknown number format in x");
    bad = chunk;
    bad.replace(bad.size() - 4, 4, std::string("\x3F\x80\x00\x00", 4)); // opcode 63 in place of RETURN
    // The chunk name here starts with the signature byte, and the message then says "binary
    // string" instead of quoting the name.
    EXPECT_EQ(run_chunk(bad, "\x1bLua"), "error 3: bad code in binary string");
    bad = chunk;
    bad.replace(22, 4, std::string("\x05\x00\x00\x00", 4)); // source size past the end
    EXPECT_EQ(run_chunk(bad, "x").substr(0, 33), "error 3: unexpected end of file i");
    bad = chunk;
    // Overwrites the instruction just before the final RETURN. Only the prefix of the result is
    // compared, so the wording of the message is left open.
    bad.replace(bad.size() - 8, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(run_chunk(bad, "x").substr(0, 8), "error 3:");
}

TEST(LuaChunk, DumpRefusesFunctionsWithUpvaluesAndCFunctions)
{
    lua_State* L = lua_open();
    std::string out;
    ASSERT_EQ(luatest::load(L, "local a = 1 return function() return a end"), 0);
    // Running the outer function leaves the inner closure on the stack, with `a` as its one
    // upvalue.
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_dump(L, collect, &out), 0);
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    EXPECT_EQ(lua_dump(L, collect, &out), 0);
    // One check covers both refusals: neither may have called the writer, even for a header.
    EXPECT_TRUE(out.empty());
    lua_close(L);
}

// Functions nested deeper than the compiler can nest them are refused before the loader's
// recursion can exhaust the C stack; the deepest source nesting still loads.
TEST(LuaChunk, NestingDepthIsBounded)
{
    // Builds a chunk of depth + 1 functions, each the only child of the one before. The first loop
    // writes the leading parts from the outside in. The second writes the code from the inside
    // out, because a function's code follows its children. Depth 1 gives two leading parts with
    // child counts 1 and 0, then two code blocks.
    auto nested = [](int depth)
    {
        // The 22 header bytes come from a real dump, so they match this build, and `word` writes
        // in the same host order.
        std::string chunk = dump("return 1").substr(0, 22);
        auto word = [&chunk](uint32_t v) { chunk.append(reinterpret_cast<const char*>(&v), 4); };
        const uint32_t ret = 0x0000801F; // RETURN 0 1
        for (int d = depth; d >= 0; d--)
        {
            word(0); // source: the parent's
            word(0); // line defined
            chunk += std::string("\0\0\1\2", 4);
            word(0); // line information
            word(0); // locals
            word(0); // upvalue names
            word(0); // constants
            word(d > 0 ? 1 : 0);
        }
        for (int d = 0; d <= depth; d++)
        {
            word(1);
            word(ret);
        }
        return chunk;
    };
    // 150 levels load, and the main function returns at once, so nothing is written.
    EXPECT_EQ(run_chunk(nested(150), "=x"), "");
    EXPECT_EQ(run_chunk(nested(100000), "=x"), "error 3: bad code in x");

    // local functions nest one syntax level each: the deepest the compiler accepts
    std::string source;
    // Each level defines a function and calls it right after its `end`, so "deep" is written only
    // if all 198 nested functions survive the dump and run.
    for (int i = 0; i < 198; i++)
        source += "local function f() ";
    source += "out('deep')";
    for (int i = 0; i < 198; i++)
        source += " end f()";
    EXPECT_EQ(run_chunk(dump(source)), "deep\n");
}

// Damaged function records: counts below zero, upvalue names that do not match, unknown
// constant types.
TEST(LuaChunk, DamagedFunctionRecords)
{
    // Builds a chunk with one function whose suspicious fields are parameters. A count of -1 is
    // written as it is with no entries after it, since the loader must stop at the count.
    auto record = [](uint8_t nups, int32_t nlines, int32_t nupnames, uint8_t ktype)
    {
        std::string chunk = dump("return 1").substr(0, 22);
        auto word = [&chunk](int32_t v) { chunk.append(reinterpret_cast<const char*>(&v), 4); };
        word(0); // source: the chunk name
        word(0); // line defined
        chunk += char(nups);
        chunk += std::string("\0\1\2", 3);
        word(nlines);
        word(0); // locals
        word(nupnames);
        for (int32_t i = 0; i < nupnames; i++)
            word(0);
        word(1); // one constant
        chunk += char(ktype);
        // Only a number carries data after its type byte. For an unknown type the loader has to
        // give up at the type byte, so what follows does not matter.
        if (ktype == 3)
            chunk.append(8, '\0');
        word(0); // nested functions
        word(1);
        word(0x0000801F); // RETURN 0 1
        return chunk;
    };
    struct Case
    {
        std::string chunk;
        const char* result;
    } cases[] = {
        {record(0, 0, 0, 3), ""},
        {record(0, -1, 0, 3), "error 3: bad integer in x"},
        {record(0, 0, 2, 3), "error 3: bad nupvalues in x: read 2; expected 0"},
        {record(0, 0, 0, 7), "error 3: bad constant type (7) in x"},
        {record(1, 0, 1, 3), "error 3: bad code in x"}, // the main function takes no upvalues
    };
    for (const Case& c : cases)
        EXPECT_EQ(run_chunk(c.chunk, "=x"), c.result);
}
