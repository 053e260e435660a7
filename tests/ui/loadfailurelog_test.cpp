// What the log says when a script, a picture, a sound or a font cannot be
// loaded: each failure is named once, with the file and the reason, and a
// picture asked for again and again does not fill the log.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/asset.h"
#include "render/tanimatedtexture.h"
#include "render/tminivecfont.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "sound/sounddatasource.h"
#include "sound/tsound.h"
#include "tests/ui/scriptfixture.h"
#include "tests/ui/windowscriptfixture.h"
#include "ui/tscriptcode.h"

namespace
{

std::string DataFixture(const std::string& path)
{
    std::ifstream in(std::string(QM_TEST_DATA) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start of a ".mvec" file: magic, glyph count, six unused bytes.
std::string FontHeader(int glyphs)
{
    std::string header = "MVC4";
    header += static_cast<char>(glyphs & 0xFF);
    header += static_cast<char>(glyphs >> 8);
    header += std::string(6, '\0');
    return header;
}

class LoadFailureLogTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        RegisterOggDataSourceBuilder();
    }
    void TearDown() override
    {
        TRenderer::Shutdown();
        ScriptTest::TearDown();
    }

    // The texts of the log's lines, without their time stamps.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        std::string line;
        while (std::getline(in, line))
        {
            size_t colon = line.find(": ");
            lines.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
        }
        return lines;
    }

    // Writes every file below "assets" and indexes them once.
    void PutAssets(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, bytes] : files)
            Put("assets/" + name, bytes);
        ClearAssetIndex();
        BuildAssetIndex();
    }
};

struct TFailure
{
    const char* what;
    std::function<bool()> load; // true when it ends as it should
    // Each logged line starts with its own entry here, in this order, and no
    // other line is written.
    std::vector<std::string> lines;
};

} // namespace

TEST_F(LoadFailureLogTest, EachFailureIsLoggedOnceWithTheFileAndTheReason)
{
    std::string syntaxMessage;
    PutAssets({
        {"scripts/syntax.lua", "x = = 1"},
        {"scripts/compiled.lua", "y = = 2"},
        {"scripts/gone.lua", "z = 3"},
        {"ui/truncated.png", DataFixture("images/truncated.png")},
        {"ui/jpeg-named.png", DataFixture("images/jpeg-named.png")},
        {"ui/png-named.jpg", DataFixture("images/png-named.jpg")},
        {"ui/junk.jp2", std::string(64, 'j')},
        {"ui/notes.txt", "not a picture"},
        {"ui/photo.jpg", DataFixture("images/photo.jpg")},
        {"ui/gone.png", DataFixture("images/rgb.png")},
        {"audio/junk.ogg", std::string(3000, 'x')},
        {"fonts/junk.mvec", "not a font at all"},
        {"fonts/short.mvec", FontHeader(100) + std::string(8, '\0')},
        {"fonts/gone.mvec", FontHeader(0)},
    });
    // Indexed, then taken away: the name is known but the file cannot be read.
    std::filesystem::remove(mRoot / "assets/scripts/gone.lua");
    std::filesystem::remove(mRoot / "assets/ui/gone.png");
    std::filesystem::remove(mRoot / "assets/fonts/gone.mvec");
    {
        TString error;
        TScriptCode::Get("scripts/syntax.lua", TString(), &error);
        syntaxMessage = error.CStr();
        ASSERT_NE(syntaxMessage.find("scripts/syntax.lua:1:"), std::string::npos) << syntaxMessage;
    }

    auto script = [this](const char* name) { return [=, this] { return !mScript->DoLuaFile(name); }; };
    auto picture = [](const char* name) { return [=] { return !TTexture::Get(name, 0); }; };
    auto sound = [](const char* name) { return [=] { return !TSound::Get(name, 1, 0); }; };
    // A font that is not there is replaced by the default; a damaged one has no glyphs.
    auto font = [](const char* name, bool replaced)
    {
        return [=]
        {
            std::unique_ptr<TMiniVecFont> loaded(TMiniVecFont::Load(name));
            return loaded && (loaded->GetGlyphCount() > 0) == replaced;
        };
    };

    const TFailure failures[] = {
        {"missing script", script("scripts/absent.lua"), {"Script 'scripts/absent.lua' not found"}},
        {"script with a syntax error", script("scripts/syntax.lua"), {"Lua error: " + syntaxMessage}},
        {"unreadable script", script("scripts/gone.lua"), {"Lua error: cannot read scripts/gone.lua"}},
        {"script compiled for an asset map",
         [] { return !TScriptCode::Get("scripts/compiled.lua", TString(), nullptr); },
         {"Script 'scripts/compiled.lua' could not be compiled: scripts/compiled.lua:1:"}},
        {"missing picture", picture("ui/absent.png"), {"Picture 'ui/absent.png' not found"}},
        {"missing picture without extension", picture("ui/absent"), {"Picture 'ui/absent' not found"}},
        {"unreadable picture",
         picture("ui/gone.png"),
         {"DecodePng: cannot read ui/gone.png: the file cannot be opened"}},
        {"picture of no known kind",
         picture("ui/notes.txt"),
         {"Picture 'ui/notes.txt' could not be decoded: not a PNG, JPEG or JPEG-2000 file"}},
        {"damaged picture", picture("ui/truncated.png"), {"DecodePng: cannot read ui/truncated.png: "}},
        {"JPEG named as PNG",
         picture("ui/jpeg-named.png"),
         {"DecodePng: cannot read ui/jpeg-named.png: not a PNG file"}},
        {"PNG named as JPEG",
         picture("ui/png-named.jpg"),
         {"DecodeJpeg: cannot read ui/png-named.jpg: Not a JPEG file"}},
        {"damaged JPEG 2000",
         picture("ui/junk.jp2"),
         {"DecodeJpeg2000: cannot read ui/junk.jp2: not a JPEG 2000 file"}},
        {"missing mask",
         [] { return !TTexture::GetWithMask("ui/photo.jpg", "ui/absent.mask.png"); },
         {"Mask 'ui/absent.mask.png' of picture 'ui/photo.jpg' not found"}},
        {"missing sound",
         sound("audio/absent.ogg"),
         {"TSound::Get: No valid sound file found: audio/absent.ogg"}},
        // Both lines are the sound loader's own: the reason, then the name.
        {"damaged sound",
         sound("audio/junk.ogg"),
         {"OGG file could not be opened", "TSound::Get: No valid sound file found: audio/junk.ogg"}},
        {"missing font",
         font("fonts/absent.mvec", true),
         {"Font 'fonts/absent.mvec' not found: the default font stands in"}},
        {"unreadable font",
         font("fonts/gone.mvec", true),
         {"Font 'fonts/gone.mvec' could not be read: the default font stands in"}},
        {"font that is no font",
         font("fonts/junk.mvec", false),
         {"Font 'fonts/junk.mvec' is damaged: not a vector font file"}},
        {"font cut short",
         font("fonts/short.mvec", false),
         {"Font 'fonts/short.mvec' is damaged: it lists 100 glyphs but holds only 20 bytes"}},
    };

    for (const TFailure& failure : failures)
    {
        InitLog(Root("log"));
        EXPECT_TRUE(failure.load()) << failure.what;
        std::vector<std::string> lines = Lines();
        std::string all;
        for (const std::string& line : lines)
            all += "\n  " + line;
        EXPECT_EQ(lines.size(), failure.lines.size()) << failure.what << ":" << all;
        for (size_t i = 0; i < lines.size() && i < failure.lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(failure.lines[i], 0), 0u)
                << failure.what << ": expected a line starting \"" << failure.lines[i] << "\":" << all;
    }
}

TEST_F(LoadFailureLogTest, APictureAskedForAgainAndAgainIsLoggedOnce)
{
    PutAssets({{"ui/truncated.png", DataFixture("images/truncated.png")}});
    for (int frame = 0; frame < 5; ++frame)
    {
        EXPECT_FALSE(TTexture::Get("ui/absent.png", 0));
        EXPECT_FALSE(TTexture::Get("ui/truncated.png", 0));
    }
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u) << Log();
    EXPECT_EQ(lines[0], "Picture 'ui/absent.png' not found");
    EXPECT_EQ(lines[1].rfind("DecodePng: cannot read ui/truncated.png: ", 0), 0u) << lines[1];

    // A new log reports it again.
    InitLog(Root("log"));
    EXPECT_FALSE(TTexture::Get("ui/absent.png", 0));
    EXPECT_EQ(Lines(), std::vector<std::string>{"Picture 'ui/absent.png' not found"});
}

// An animation's picture is looked for beside the animation, then under its
// own name: only when neither has it is it missing.
TEST_F(LoadFailureLogTest, AnAnimationsPictureIsMissingOnlyWhenNoNameHasIt)
{
    const char kFound[] =
        R"(<sequence><img name="pictures/sheet.png"/><framelist><frame w="1"/></framelist></sequence>)";
    const char kLost[] =
        R"(<sequence><img name="absent.png"/><framelist><frame w="1"/></framelist></sequence>)";
    PutAssets({{"anim/found.xml", kFound},
               {"anim/lost.xml", kLost},
               {"pictures/sheet.png", DataFixture("anim/sheet.png")}});
    EXPECT_TRUE(TAnimatedTexture::Get("anim/found.xml"));
    EXPECT_EQ(Lines(), std::vector<std::string>{}) << Log();
    EXPECT_FALSE(TAnimatedTexture::Get("anim/lost.xml"));
    EXPECT_EQ(Lines(), std::vector<std::string>{"Picture 'absent.png' not found"}) << Log();
}

namespace
{

using PictureFailureScreenTest = ScreenScriptTest;

// A JPEG 2000 code stream of 8 x 8 pixels at the far end of a grid of
// 2^31 x 2^31 tiles of 4 components.
std::string WrappingTileGrid()
{
    const unsigned char bytes[] = {
        0xff, 0x4f, 0xff, 0x51, 0x00, 0x32, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,
        0x7f, 0xff, 0xff, 0xf8, 0x7f, 0xff, 0xff, 0xf8, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x07, 0x01, 0x01, 0x07, 0x01, 0x01,
        0x07, 0x01, 0x01, 0x07, 0x01, 0x01, 0xff, 0x52, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x04, 0x04, 0x00, 0x01, 0xff, 0x5c, 0x00, 0x05, 0x41, 0x40, 0x00, 0xff, 0x90, 0x00, 0x0a, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x01, 0xff, 0x93, 0x00, 0xff, 0xd9};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

} // namespace

// A screen whose button picture cannot be decoded is still built: the button
// goes without its picture, the log names the file and why, and the script
// runs on to the next window.
TEST_F(PictureFailureScreenTest, AnUndecodablePictureLeavesTheScreenToGoOn)
{
    PutAsset("ui/mainmenu/mainmenu_button_up.jp2", WrappingTileGrid());
    Run("MakeDialog{ Button{ name = 'play', graphics = { 'ui/mainmenu/mainmenu_button_up' } },\n"
        "  Button{ name = 'quit', w = 50, h = 50 } }\n"
        "built = true");
    EXPECT_TRUE(mManager->GetTopModal()->FindChild("play", -1));
    EXPECT_TRUE(mManager->GetTopModal()->FindChild("quit", -1));
    const std::string log = Log();
    EXPECT_NE(log.find("DecodeJpeg2000: cannot read ui/mainmenu/mainmenu_button_up.jp2: "), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Lua error"), std::string::npos) << log;
}
