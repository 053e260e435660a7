// Animated textures: both description forms, frame inheritance, the default
// script, sharing by key and damaged ".anm" files.
#include "render/tanimatedtexture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/trenderer.h"
#include "tests/render/animfixture.h"

namespace
{

// Most checks go through Read, which parses a description into plain data without loading its
// images, so a test can name an image that does not exist. The tests of sharing, accessors and
// asset maps use TAnimatedTexture::Get instead, which needs the image too.
class AnimatedTextureTest : public AnimationTest
{
protected:
    // A description read on its own, without images.
    static bool Read(const TString& path, TAnimationData& data)
    {
        data.mName = path;
        // Find gives a negative value when the text is absent, so a path without ".xml" goes to
        // the ".anm" reader.
        return path.Find(".xml") >= 0 ? ReadAnimationXml(path, data) : ReadAnimationAnm(path, data);
    }
};

// Compares two descriptions field by field. Pass false for sameAlpha when one side comes from a
// form that stores no alpha. A failed ASSERT here leaves only this helper, and the calling test
// goes on.
void ExpectSameFrames(const TAnimationData& a, const TAnimationData& b, bool sameAlpha)
{
    // Must hold before the loop, which uses one index for both frame lists.
    ASSERT_EQ(a.GetFrameCount(), b.GetFrameCount());
    for (int i = 0; i < a.GetFrameCount(); ++i)
    {
        SCOPED_TRACE(i);
        const TAnimationFrame& fa = a.mFrames[i];
        const TAnimationFrame& fb = b.mFrames[i];
        EXPECT_EQ(fa.mName, fb.mName);
        EXPECT_EQ(fa.x, fb.x);
        EXPECT_EQ(fa.y, fb.y);
        EXPECT_EQ(fa.w, fb.w);
        EXPECT_EQ(fa.h, fb.h);
        EXPECT_EQ(fa.mRegX, fb.mRegX);
        EXPECT_EQ(fa.mRegY, fb.mRegY);
        // Compares the bytes of the transforms, so both readers must arrive at exactly the same
        // floats and not just close ones.
        EXPECT_EQ(std::memcmp(fa.mTransform, fb.mTransform, sizeof fa.mTransform), 0);
        if (sameAlpha)
        {
            EXPECT_FLOAT_EQ(fa.mAlpha, fb.mAlpha);
        }
        ASSERT_EQ(fa.mAnchors.size(), fb.mAnchors.size());
        for (size_t k = 0; k < fa.mAnchors.size(); ++k)
        {
            EXPECT_EQ(fa.mAnchors[k].mName, fb.mAnchors[k].mName);
            EXPECT_EQ(fa.mAnchors[k].x, fb.mAnchors[k].x);
            EXPECT_EQ(fa.mAnchors[k].y, fb.mAnchors[k].y);
        }
    }
    EXPECT_EQ(a.mScriptText, b.mScriptText);
    EXPECT_EQ(a.mImageName, b.mImageName);
    EXPECT_EQ(a.mSequenceName, b.mSequenceName);
    EXPECT_EQ(a.mLargestWidth, b.mLargestWidth);
}

} // namespace

TEST_F(AnimatedTextureTest, XmlFramesInheritRegistrationAndTransform)
{
    TAnimationData data;
    ASSERT_TRUE(Read("anim/blink.xml", data));
    ASSERT_EQ(data.GetFrameCount(), 4);
    EXPECT_EQ(data.mSequenceName, TString("blink"));
    EXPECT_EQ(data.mSource, TString("sheet.psd"));
    EXPECT_EQ(data.mImageName, TString("sheet.png"));
    EXPECT_EQ(data.mImageRegX, 8);
    EXPECT_EQ(data.mImageWidth, 64);

    const TAnimationFrame& red = data.mFrames[0];
    EXPECT_FALSE(red.HasTransform()); // a first frame without "xform" has none
    ASSERT_EQ(red.mAnchors.size(), 2u);
    // Anchors keep the order of the description, so they can be read by index.
    EXPECT_EQ(red.mAnchors[1].mName, TString("tail"));
    EXPECT_EQ(red.mAnchors[1].y, 14);

    const TAnimationFrame& green = data.mFrames[1];
    EXPECT_EQ(green.mRegX, 8); // inherited
    EXPECT_EQ(green.mRegY, 8);
    EXPECT_FLOAT_EQ(green.mAlpha, 0.5f);

    const TAnimationFrame& blue = data.mFrames[2];
    // A registration given on the frame replaces the inherited 8, even when it is 0.
    EXPECT_EQ(blue.mRegX, 0);
    ASSERT_TRUE(blue.HasTransform());
    const float xform[6] = {2, 0, 0, 2, 1, 1};
    EXPECT_EQ(std::memcmp(blue.mTransform, xform, sizeof xform), 0);

    const TAnimationFrame& yellow = data.mFrames[3];
    EXPECT_EQ(std::memcmp(yellow.mTransform, xform, sizeof xform), 0); // inherited
    EXPECT_EQ(yellow.mRegX, 0);
    EXPECT_EQ(data.mLargestWidth, 16);
    // The exact position shows that the script text ahead of the function was kept to the
    // character.
    EXPECT_EQ(data.mScriptText.Find("function Back()"), 50);
}

TEST_F(AnimatedTextureTest, XmlAndBothAnmVersionsGiveTheSameFrames)
{
    // The same animation is stored in three forms, so a change to one reader that the others don't
    // share shows up here.
    TAnimationData xml, v1, v2;
    ASSERT_TRUE(Read("anim/blink.xml", xml));
    ASSERT_TRUE(Read("anim/blink-v1.anm", v1));
    ASSERT_TRUE(Read("anim/blink-v2.anm", v2));
    ExpectSameFrames(xml, v2, true);
    // Version 1 stores no alpha: every frame reads 1.0.
    ExpectSameFrames(xml, v1, false);
    for (const TAnimationFrame& frame : v1.mFrames)
        EXPECT_FLOAT_EQ(frame.mAlpha, 1.0f);

    TAnimationData plainXml, plainAnm;
    ASSERT_TRUE(Read("anim/plain.xml", plainXml));
    ASSERT_TRUE(Read("anim/plain.anm", plainAnm));
    ExpectSameFrames(plainXml, plainAnm, true);
}

TEST_F(AnimatedTextureTest, PartialTransformsKeepTheirDefaults)
{
    mFiles.AddText("part.xml", R"(<sequence><img name="sheet.png"/><framelist>
        <frame w="4" xform="3 4"/><frame w="4" xform="5"/></framelist></sequence>)");
    TAnimationData data;
    ASSERT_TRUE(Read("part.xml", data));
    // Values left out of "xform" become 0 and are not inherited. The second frame gives only 5, so
    // its second value is 0 and not the 4 of the frame before.
    const float first[6] = {3, 4, 0, 0, 0, 0};
    const float second[6] = {5, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(data.mFrames[0].mTransform, first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(data.mFrames[1].mTransform, second, sizeof second), 0);
}

TEST_F(AnimatedTextureTest, TheDefaultScriptPlaysEveryFrame)
{
    TAnimationData data;
    ASSERT_TRUE(Read("anim/plain.xml", data));
    EXPECT_EQ(data.mScriptText, TString("function DoAnim()\n    delay(60);\n    frames{1,2,3};\nend\n"));
    // Without frames the script has no frames{} line, only the delay. The call also replaces the
    // text written on loading and does not add to it.
    data.mFrames.clear();
    data.WriteDefaultScript();
    EXPECT_EQ(data.mScriptText, TString("function DoAnim()\n    delay(60);\nend\n"));
}

TEST_F(AnimatedTextureTest, IncompleteXmlIsLogged)
{
    // Each text gets one node further than the one before, so each fails at the next check: the
    // sequence, the image, the frame list and last the frames. The last list has a child, but not
    // a frame.
    const struct
    {
        const char* text;
        const char* log;
    } cases[] = {
        {"<other/>", "Animation bad0.xml does not contain a sequence node"},
        {"<sequence><framelist><frame w='1'/></framelist></sequence>",
         "Animation bad1.xml does not contain an img node"},
        {"<sequence><img name='a.png'/></sequence>", "Animation bad2.xml does not contain a framelist node"},
        {"<sequence><img name='a.png'/><framelist><x/></framelist></sequence>",
         "Animation bad3.xml does not contain any frames!"},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        // The number follows the order of the table, and the expected log lines name the files by
        // it, so a new case must go at the end or renumber those after it.
        const std::string name = "bad" + std::to_string(i++) + ".xml";
        mFiles.AddText(name, c.text);
        TAnimationData data;
        EXPECT_FALSE(Read(TString(name.c_str()), data)) << c.text;
        EXPECT_TRUE(mFiles.LogHas(c.log)) << c.log;
    }
}

TEST_F(AnimatedTextureTest, AnmEndsAndEmptyFrameLists)
{
    // Cut right after the frames: the default script.
    const std::string v2 = AnimationFiles::ReadFixture("anim/blink-v2.anm");
    const size_t script = v2.find("SCRP");
    ASSERT_NE(script, std::string::npos);
    mFiles.AddBytes("cut.anm", v2.substr(0, script));
    // An unknown tag after the frames is treated like the end of the file: the description loads
    // and gets the default script.
    mFiles.AddBytes("other.anm", v2.substr(0, script) + "XXXXmore");
    for (const char* name : {"cut.anm", "other.anm"})
    {
        TAnimationData data;
        ASSERT_TRUE(Read(name, data)) << name;
        EXPECT_EQ(data.mScriptText.Find("frames{1,2,3,4};"), 37) << name;
    }

    // No frames: loads, draws nothing.
    TAnimationData data;
    const size_t frames = v2.find("FRMS");
    // The length 8 must be given, because the text holds zero bytes and would otherwise end after
    // the tag. The four zero bytes are the frame count.
    mFiles.AddBytes("none.anm", v2.substr(0, frames) + std::string("FRMS\0\0\0\0", 8));
    ASSERT_TRUE(Read("none.anm", data));
    EXPECT_EQ(data.GetFrameCount(), 0);
}

TEST_F(AnimatedTextureTest, DamagedAnmFilesFailWithALogLine)
{
    const std::string v2 = AnimationFiles::ReadFixture("anim/blink-v2.anm");
    // Steps over the four letters of the tag to the frame count behind it.
    const size_t frames = v2.find("FRMS") + 4;
    // Gives a copy of the file with four bytes overwritten, lowest byte first as the format stores
    // its numbers. 0x10000000, for example, is written as 00 00 00 10.
    const auto patched = [&](size_t at, uint32_t value)
    {
        std::string bytes = v2;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // The first anchor count of the first frame follows its name "red".
    const size_t anchors = v2.find("red") + 3;
    // The large values must be refused by checking them against the bytes left, before anything is
    // read or allocated by them. In "shortframe.anm" the count still says 4, but only 26 bytes
    // follow it, so the count is what gets reported.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"count.anm", patched(frames, 0x7FFFFFFF), "the frame count is too large"},
        {"string.anm", patched(12, 0x40000000), "a string runs past the end"},
        {"anchors.anm", patched(anchors, 0x10000000), "an anchor count is too large"},
        {"short.anm", v2.substr(0, 10), "it ends too early"},
        {"shortframe.anm", v2.substr(0, frames + 30), "the frame count is too large"},
        {"tag.anm", v2.substr(0, 2), "a tag is cut off"},
    };
    for (const auto& c : cases)
    {
        mFiles.AddBytes(c.name, c.bytes);
        TAnimationData data;
        EXPECT_FALSE(Read(c.name, data)) << c.name;
        EXPECT_TRUE(mFiles.LogHas(std::string("Animation ") + c.name + " is damaged: " + c.why)) << c.name;
    }
    // A wrong tag fails quietly, keeping what came before it.
    mFiles.AddBytes("wrongtag.anm", patched(v2.find("IMGN"), 0x58585858));
    TAnimationData data;
    EXPECT_FALSE(Read("wrongtag.anm", data));
    EXPECT_EQ(data.mSequenceName, TString("blink"));
    EXPECT_FALSE(mFiles.LogHas("wrongtag.anm"));
}

TEST_F(AnimatedTextureTest, GetSharesByKeyAndFindsTheForm)
{
    std::shared_ptr<TAnimatedTexture> first = TAnimatedTexture::Get("anim/blink.xml");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, TAnimatedTexture::Get("anim/blink.xml"));
    // The key is the path followed by the two overrides, each after a colon. Both are empty here,
    // which leaves the two colons at the end.
    EXPECT_EQ(AssetCast<TAnimatedTexture>(mManager.FindAsset("anim/blink.xml::").get()), first);
    EXPECT_EQ(first->GetFolder(), TString("anim/"));
    EXPECT_EQ(first->GetFrameCount(), 4);

    // A mask override is an asset of its own.
    std::shared_ptr<TAnimatedTexture> masked = TAnimatedTexture::Get("anim/blink.xml", "", "sheet.png");
    ASSERT_TRUE(masked);
    EXPECT_NE(masked, first);

    // Without extension: the ".xml" form first, else the ".anm" one.
    mFiles.AddBytes("only/anm.anm", AnimationFiles::ReadFixture("anim/blink-v1.anm"));
    mFiles.AddBytes("only/sheet.png", AnimationFiles::ReadFixture("anim/sheet.png"));
    // This folder holds only the ".anm" form, so the search has to fall through to it. The equal
    // script text shows that the file was really read.
    std::shared_ptr<TAnimatedTexture> anm = TAnimatedTexture::Get("only/anm");
    ASSERT_TRUE(anm);
    EXPECT_EQ(anm->GetScriptText(), first->GetScriptText());
    EXPECT_FALSE(TAnimatedTexture::Get("only/missing"));
    // A description whose image is missing fails as a whole.
    mFiles.AddText("noimage.xml",
                   R"(<sequence><img name="gone.png"/><framelist><frame w="1"/></framelist></sequence>)");
    EXPECT_FALSE(TAnimatedTexture::Get("noimage.xml"));
}

TEST_F(AnimatedTextureTest, FramesAndTheirAccessors)
{
    std::shared_ptr<TAnimatedTexture> animation = TAnimatedTexture::Get("anim/blink.xml");
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->GetFrame(), 0);
    EXPECT_EQ(animation->GetWidth(), 16);
    const TRect rect = animation->GetFrameRect(2);
    EXPECT_EQ(rect.left, 32);
    EXPECT_EQ(rect.right, 48);
    // The four frames are 0 to 3, so 4 is one past the end and gives an empty rectangle instead of
    // reading beyond the list. Registration does the same for -1 with a zero point.
    EXPECT_EQ(animation->GetFrameRect(4).right, 0);
    EXPECT_FLOAT_EQ(animation->GetFrameRegistration(1).x, 8.0f);
    EXPECT_FLOAT_EQ(animation->GetFrameRegistration(-1).x, 0.0f);

    animation->SetFrame(3);
    EXPECT_EQ(animation->GetFrame(), 3);
    // Both numbers are out of range and are ignored, so frame 3 stays.
    animation->SetFrame(4);
    animation->SetFrame(-2);
    EXPECT_EQ(animation->GetFrame(), 3);
    // Unlike -2, the value -1 is accepted: it selects no frame, and the size becomes 0 by 0.
    animation->SetFrame(-1);
    EXPECT_EQ(animation->GetWidth(), 0);
    EXPECT_EQ(animation->GetHeight(), 0);
    EXPECT_TRUE(animation->IsKindOf(TTexture::ClassId));
    EXPECT_TRUE(TextureCast<TAnimatedTexture>(animation.get()));
}

TEST_F(AnimatedTextureTest, TheSampleLampReadsAlikeInBothForms)
{
    // The three files are registered under one folder, so that Get finds the image beside the
    // description that names it.
    for (const char* file : {"lamp.xml", "lamp.anm", "lamp.png"})
    {
        ASSERT_TRUE(
            RegisterDataFixture(std::string("../../assets/anim/") + file, std::string("lamp/") + file));
    }
    TAnimationData xml, anm;
    ASSERT_TRUE(Read("lamp/lamp.xml", xml));
    ASSERT_TRUE(Read("lamp/lamp.anm", anm));
    ExpectSameFrames(xml, anm, true);
    EXPECT_EQ(xml.mFrames[0].mAnchors.size(), 2u);
    // Get is given no extension and both forms are present, so this loads the ".xml" one together
    // with its image.
    EXPECT_TRUE(TAnimatedTexture::Get("lamp/lamp"));
}

TEST_F(AnimatedTextureTest, AssetMapsLoadAnimationsAndModelsByExtension)
{
    TAssetMap map;
    // The names carry no extension, so the map has to find out by itself what kind of asset each
    // one is.
    map.AddAsset("anim/blink");
    map.AddAsset("anim/quad");
    ASSERT_TRUE(map.HasAsset("anim/blink"));
    ASSERT_TRUE(map.HasAsset("anim/quad"));
    std::shared_ptr<TAnimatedTexture> animation =
        AssetCast<TAnimatedTexture>(map.GetTexture("anim/blink").get());
    ASSERT_TRUE(animation);
    // The map hands out the same shared object as Get and not a second copy.
    EXPECT_EQ(animation, TAnimatedTexture::Get("anim/blink"));
    EXPECT_EQ(animation->GetFrameCount(), 4);
}
