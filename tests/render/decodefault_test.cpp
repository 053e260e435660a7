// A decoder that runs out of memory refuses the picture like any other failure:
// nothing it meets is thrown to its caller (in the game, a script). Every
// allocation made through the C++ allocator during a decode is failed in turn.
#include "render/imagedecode.h"
#include "base/log.h"
#include "render/tanimatedtexture.h"
#include "tests/render/animfixture.h"
#include "tests/render/imagefixtures.h"
#include "tests/support/refusedmemory.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

namespace
{

#if defined(__SANITIZE_ADDRESS__)
void LeakChecksOff()
{
    __lsan_disable();
}
void LeakChecksOn()
{
    __lsan_enable();
}
#else
void LeakChecksOff() {}
void LeakChecksOn() {}
#endif

} // namespace

TEST(DecodeFault, ADecoderOutOfMemoryRefusesThePictureWithoutThrowing)
{
    std::string folder = ::testing::TempDir() + "qm-decodefault";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    RegisterImageFixtures({"rgb.png", "colour.jpg", "rgb.jp2", "rgb.j2k"});
    struct TCase
    {
        const char* file;
        const char* decoder;
    } cases[] = {{"rgb.png", "DecodePng"},
                 {"colour.jpg", "DecodeJpeg"},
                 {"rgb.jp2", "DecodeJpeg2000"},
                 {"rgb.j2k", "DecodeJpeg2000"}};
    for (const TCase& c : cases)
    {
        int refused = 0;
        for (long n = 0; n < 1000; ++n)
        {
            uint32_t* pixels = nullptr;
            int width = 0, height = 0, side = 0, alpha = 0;
            bool ok = false;
            const std::string decoder = c.decoder;
            refusedmemory::RefuseAfter(n);
            EXPECT_NO_THROW({
                if (decoder == "DecodePng")
                    ok = DecodePng(c.file, &pixels, &width, &height, &side, &alpha);
                else if (decoder == "DecodeJpeg")
                    ok = DecodeJpeg(c.file, &pixels, &width, &height, &side);
                else
                    ok = DecodeJpeg2000(c.file, &pixels, &width, &height, &side, &alpha);
            }) << c.file
               << " with allocation " << n << " refused";
            const bool faulted = refusedmemory::WasRefused();
            refusedmemory::Allow();
            if (ok)
            {
                EXPECT_NE(pixels, nullptr) << c.file;
            }
            else
            {
                EXPECT_EQ(pixels, nullptr) << c.file;
                ++refused;
            }
            if (decoder == "DecodePng")
                ReleasePngImage(pixels);
            else if (decoder == "DecodeJpeg")
                ReleaseJpegImage(pixels);
            else
                ReleaseJpeg2000Image(pixels);
            if (!faulted)
            {
                // Every allocation of the decode went through.
                EXPECT_TRUE(ok) << c.file;
                break;
            }
        }
        EXPECT_GT(refused, 0) << c.file;
    }
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TCase& c : cases)
    {
        EXPECT_NE(text.find(std::string(c.decoder) + ": cannot read " + c.file + ": out of memory"),
                  std::string::npos)
            << c.file << "\n"
            << text;
    }
}

// An animation's picture that is there but cannot be had for memory is told
// as that, not as a picture missing under its bare name (which is tried only
// for a picture not beside the animation), and the game goes on without it:
// the animation is refused and nothing is thrown. Each allocation of the
// load is refused in turn.
TEST(DecodeFault, AnAnimationPictureWithoutMemoryIsToldAsThatAndNotAsMissing)
{
    AnimationFiles files;
    files.Start();
    int refusedPictures = 0;
    for (long n = 0; n < 2000; ++n)
    {
        // Nothing of an earlier try is kept: every try loads anew.
        TAssetManager manager;
        SetAssetManager(&manager);
        const size_t before = files.Log().size();
        std::shared_ptr<TAnimatedTexture> animation;
        bool threw = false;
        // A refusal outside the decoder (the description's parse, say) is
        // thrown on to the main loop, which ends the game: what such a
        // refusal leaves behind is not this test's matter.
        LeakChecksOff();
        refusedmemory::RefuseAfter(n);
        try
        {
            animation = TAnimatedTexture::Get("anim/blink.xml");
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        const bool faulted = refusedmemory::WasRefused();
        refusedmemory::Allow();
        LeakChecksOn();
        const std::string added = files.Log().substr(before);
        if (added.find("DecodePng: cannot read anim/sheet.png: out of memory") != std::string::npos)
        {
            ++refusedPictures;
            EXPECT_FALSE(threw) << n;
            EXPECT_FALSE(animation) << n;
        }
        EXPECT_EQ(added.find("Picture 'sheet.png' not found"), std::string::npos) << n << "\n" << added;
        animation.reset();
        SetAssetManager(nullptr);
        if (!faulted)
            break;
    }
    TRenderer::Shutdown();
    EXPECT_GT(refusedPictures, 0);
    files.Stop();
}
