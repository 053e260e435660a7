/*
 * Checks the XML reader and writer: what tree loose or broken markup gives, how text is escaped,
 * and that written output reads back the same. Trees are compared as one-line strings, which show
 * structure, attributes and text together. Compressed input is built in memory with a header whose
 * sizes can be made false, so the tests can reach the separate refusals. Where a refusal must be
 * logged, the test opens the log first and closes it before reading the file.
 */
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "base/log.h"
#include "data/xml.h"
#include "tests/support/filetree.h"

namespace
{

// Builds "ZXML", the packed size, the plain size, then the zlib stream, which so starts at byte
// 12. A negative size argument means the true size; any other value is written as given, to make a
// header that lies.
std::string Zxml(const std::string& text, int declaredPacked = -1, int declaredPlain = -1)
{
    uLongf packedSize = compressBound(text.size());
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    packed.resize(packedSize);
    // Low byte first whatever the machine: 1000 is written as E8 03 00 00.
    auto u32 = [](uint32_t v)
    {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    return "ZXML" + u32(declaredPacked < 0 ? packed.size() : declaredPacked) +
           u32(declaredPlain < 0 ? text.size() : declaredPlain) + packed;
}

// A compact rendering of a tree: name(attr=value[q]...){text}[children].
std::string Show(TXmlNode& node)
{
    // The document node has no name, so a parsed text shows as "()" followed by its top-level
    // nodes in brackets.
    std::string out = node.mName.CStr();
    out += "(";
    for (int i = 0; i < node.GetAttributeCount(); ++i)
    {
        const TXmlAttribute* a = node.GetAttributeAt(i);
        out += std::string(i ? " " : "") + a->mName.CStr() + "=" + a->mValue.CStr() + (a->mQuoted ? "q" : "");
    }
    out += ")";
    if (node.GetText().Length())
        out += std::string("{") + node.GetText().CStr() + "}";
    if (node.GetChildCount())
    {
        out += "[";
        for (int i = 0; i < node.GetChildCount(); ++i)
            out += (i ? "," : "") + Show(*node.GetChild(i));
        out += "]";
    }
    return out;
}

// Expects the parse to succeed, so even unclosed tags and empty input must count as readable.
std::string ParseShow(const std::string& text)
{
    TXmlNode doc;
    EXPECT_TRUE(doc.ParseString(text.c_str()));
    return Show(doc);
}

} // namespace

// Runs of spaces in text shrink to one unless quoted, and "a=b" comes back as "a = b". A closing
// tag ends the innermost open node whatever its name: in "<a><b></a>x" it closes b, and x belongs
// to a. An empty quoted string inside a node ends that node, so "after" lands on the document.
// Declarations and comments become nodes without needing a closing tag.
TEST(Xml, ReadsByTheTolerantRules)
{
    struct Case
    {
        const char* in;
        const char* tree;
    } cases[] = {
        {"<a b=\"1\" c=2/>", "()[a(b=1q c=2)]"},
        {"<a>  Hello   world  </a>", "()[a(){Hello world}]"},
        {"<a>x \"y  z\"</a>", "()[a(){x y  z}]"},
        {"<a>&lt;b&gt;</a>", "()[a(){<b>}]"},
        {"<?xml version=\"1.0\"?><r/>", "()[?xml(version=1.0q),r()]"},
        {"<a><!-- note --><b/></a>", "()[a()[!--(),b()]]"},
        {"<a><b></a>x", "()[a(){x}[b()]]"},
        {"<a>a=b</a>", "()[a(){a = b}]"},
        {"<a><b>1</b>\"\" after</a>", "(){after}[a()[b(){1}]]"},
        {"<one/><two/>", "()[one(),two()]"},
        {"<a k=\"\"/>", "()[a(k=q)]"},
        {"<a>caf\xC3\xA9 &#195;&#169;</a>", "()[a(){caf\xC3\xA9 \xC3\xA9}]"},
        {"<a>&amp;amp; &#65; &#x41; &unknown;</a>", "([a(){&amp; A \x00"}, // "&#x41;" is read as byte 0
        {"<a>unclosed", "()[a(){unclosed}]"},
        {"", "()"},
    };
    for (const Case& c : cases)
    {
        // The zero byte ends the text as a C string, so this case compares just what comes before
        // it and doesn't use its tree column.
        if (strstr(c.in, "&#x41;"))
        {
            TXmlNode doc;
            doc.ParseString(c.in);
            EXPECT_STREQ(doc.GetChild(0)->GetText().CStr(), "&amp; A ") << c.in;
            continue;
        }
        EXPECT_EQ(ParseShow(c.in), c.tree) << c.in;
    }
}

TEST(Xml, EscapeRoundTrips)
{
    // Escaping goes byte by byte: the two UTF-8 bytes of one letter become two references, 195 and
    // 169.
    EXPECT_STREQ(XmlEscape("\xC3\xA9").CStr(), "&#195;&#169;");
    EXPECT_STREQ(XmlEscape("<a href='x'>&\"\n").CStr(), "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&#10;");
    TString text("&#195;&#169;");
    int length = text.Length();
    bool entity = false;
    // Works in place and updates length, here from 12 to 2; the flag reports that a reference was
    // replaced.
    XmlUnescape(text, length, &entity);
    EXPECT_STREQ(text.CStr(), "\xC3\xA9");
    EXPECT_EQ(length, 2);
    EXPECT_TRUE(entity);
}

TEST(Xml, TreeAccessAndWriting)
{
    TXmlNode doc;
    TXmlNode* settings = doc.AddChild("Settings");
    settings->SetAttribute("n", 5);
    // Setting a name again replaces its value, which is why three attributes are counted below and
    // not four.
    settings->SetAttribute("n", 5);
    settings->SetAttribute("LowMemoryVideo", TString("1"));
    settings->AddAttribute("raw", "a<b", false);
    // 16 is the length of the text.
    settings->AddChild("child")->AddText("some text & more", 16);
    EXPECT_EQ(settings->GetAttributeCount(), 3);
    bool quoted = false;
    EXPECT_STREQ(settings->GetAttribute("n", &quoted).CStr(), "5");
    EXPECT_TRUE(quoted);
    EXPECT_STREQ(settings->GetAttribute("missing").CStr(), "");
    EXPECT_EQ(doc.FindChild("settings"), nullptr); // names are case-sensitive

    const char* expected = "<Settings\n"
                           "    n=\"5\"\n"
                           "    LowMemoryVideo=\"1\"\n"
                           "    raw=a&lt;b>\n"
                           "    <child>\n"
                           "    some text &amp; more\n"
                           "    </child>\n"
                           "</Settings>\n";
    EXPECT_STREQ(settings->ToString().CStr(), expected);

    // What the writer prints reads back as the same tree.
    TXmlNode again;
    // The parse hangs the tree under a document node, so the written element is its first child.
    again.ParseString(settings->ToString().CStr());
    EXPECT_EQ(Show(*again.GetChild(0)), Show(*settings));

    TString name;
    TXmlNode* child;
    // Rewinds the position that NextChild moves on; after the one child, NextChild returns false.
    settings->FirstChild();
    ASSERT_TRUE(settings->NextChild(name, child));
    EXPECT_STREQ(name.CStr(), "child");
    EXPECT_FALSE(settings->NextChild(name, child));
}

TEST(Xml, LongOutputGrowsTheSizeHint)
{
    TXmlNode root("r");
    for (int i = 0; i < 300; ++i)
        root.AddChild("item")->SetAttribute("i", i);
    TString first = root.ToString();
    EXPECT_GT(first.Length(), 4096);
    TString second = root.ToString();
    EXPECT_STREQ(first.CStr(), second.CStr());
    // The second run allocates exactly what the first one needed, plus the terminator, so the size
    // was remembered.
    EXPECT_EQ(second.Capacity(), first.Length() + 1);
}

class XmlFiles : public FileTree
{
};

TEST_F(XmlFiles, CompressedFileGivesTheSameTreeAsItsText)
{
    const std::string text = "<?xml version=\"1.0\"?>\n<settings>\n  <vsync>1</vsync>\n  <name a=\"x y\">Tav "
                             "&amp; co</name>\n</settings>\n";
    Put("assets/plain.xml", text);
    Put("assets/packed.xml", Zxml(text));
    BuildAssetIndex();
    TXmlNode plain, packed, inMemory;
    EXPECT_TRUE(plain.ParseFile("plain.xml"));
    EXPECT_TRUE(packed.ParseFile("packed.xml"));
    std::string block = Zxml(text);
    // The length has to be passed, because the size fields hold zero bytes that would end a C
    // string.
    EXPECT_TRUE(inMemory.ParseString(block.data(), static_cast<int>(block.size())));
    EXPECT_EQ(Show(plain), Show(packed));
    EXPECT_EQ(Show(plain), Show(inMemory));
    EXPECT_EQ(Show(plain), "()[?xml(version=1.0q),settings()[vsync(){1},name(a=x yq){Tav & co}]]");

    TXmlNode missing;
    EXPECT_FALSE(missing.ParseFile("nothing.xml"));
    EXPECT_EQ(missing.GetChildCount(), 0);
}

TEST_F(XmlFiles, DamagedCompressedInputIsRefusedAndLogged)
{
    InitLog(Root("log"));
    const std::string text = "<a>hello</a>";
    std::string good = Zxml(text);
    std::string corrupt = good;
    // Byte 14 is the first after the two-byte zlib header, so the sizes stay true and the damage
    // shows up only when unpacking.
    corrupt[14] ^= 0x55;
    struct Case
    {
        const char* what;
        std::string block;
        const char* reason;
    } cases[] = {
        {"truncated header", "ZXML\x01", "no ZXML header"},
        {"compressed size beyond the data", Zxml(text, 1000), "compressed size beyond the data"},
        {"huge text size", Zxml(text, -1, 0x7FFFFFFF), "text size beyond the limit"},
        {"wrong text size", Zxml(text, -1, 5), "damaged zlib stream"},
        {"corrupt stream", corrupt, "damaged zlib stream"},
        {"cut stream", good.substr(0, good.size() - 4), "compressed size beyond the data"},
    };
    for (const Case& c : cases)
    {
        TXmlNode doc;
        // The cut stream fails on its size before any unpacking: the header still states the full
        // length, four bytes more than are left.
        EXPECT_FALSE(doc.ParseString(c.block.data(), static_cast<int>(c.block.size()))) << c.what;
        EXPECT_EQ(doc.GetChildCount(), 0) << c.what;
    }
    InitLog(TString());
    std::string log = Get("log/logfile.txt");
    for (const Case& c : cases)
        EXPECT_NE(log.find(std::string("Damaged compressed XML: ") + c.reason), std::string::npos) << c.what;
}

TEST_F(XmlFiles, DeepNestingIsLimited)
{
    InitLog(Root("log"));
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    TXmlNode doc;
    EXPECT_FALSE(doc.ParseString(deep.c_str()));
    int depth = 0;
    for (TXmlNode* n = &doc; n->GetChildCount(); n = n->GetChild(0))
        ++depth;
    // The tag that breaks the limit still gets its node before parsing stops, so the tree left
    // behind is one level deeper than the limit.
    EXPECT_EQ(depth, TXmlNode::kMaxDepth + 1);
    std::string ok;
    for (int i = 0; i < TXmlNode::kMaxDepth; ++i)
        ok += "<a>";
    TXmlNode fine;
    // Exactly kMaxDepth open tags are still accepted, which fixes the limit from the other side.
    EXPECT_TRUE(fine.ParseString(ok.c_str()));
    InitLog(TString());
    EXPECT_NE(Get("log/logfile.txt").find("XML nesting deeper than"), std::string::npos);
}
