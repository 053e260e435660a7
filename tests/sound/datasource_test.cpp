// Data sources: the builder registry and the extension fall-back, Ogg files
// streamed or held in memory, short sounds decoded whole, and reads at the end.
#include "sound/sounddatasource.h"
#include "sound/toggdatasource.h"
#include "sound/tsound.h"

#include "soundfixture.h"

#include <cstring>
#include <vector>

namespace
{
class DataSourceTest : public SoundTest
{
};

TEST_F(DataSourceTest, NameWithoutExtensionFindsTheOggFile)
{
    AddMemoryFile("audio/sound/caught.ogg", "tone_1s5_stereo44.ogg");
    std::shared_ptr<TSoundDataSource> source = OpenSoundDataSource("audio/sound/caught", false);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetSampleRate(), 44100);
    EXPECT_EQ(source->GetChannels(), 2);
    EXPECT_NEAR(source->GetDuration(), 1.5, 1e-6);

    // A dot in a folder name is no extension; a missing file opens nothing.
    AddMemoryFile("audio/v1.2/caught.ogg", "tone_0s5_mono22.ogg");
    EXPECT_TRUE(OpenSoundDataSource("audio/v1.2/caught", true));
    EXPECT_FALSE(OpenSoundDataSource("audio/sound/absent", true));
    EXPECT_FALSE(OpenSoundDataSource("audio/sound/absent.ogg", true));
    // The extension is matched as the file layer matches names.
    EXPECT_TRUE(OpenSoundDataSource("audio/sound/CAUGHT.OGG", true));
}

// The decoder does not check its own allocations: where the memory it may
// take at once is refused, a sound is neither opened nor read on, and the
// refusal is told as out of memory instead of reaching the decoder.
TEST_F(DataSourceTest, ASoundRefusedTheDecodersMemoryIsToldAsOutOfMemory)
{
    AddMemoryFile("audio/sound/caught.ogg", "tone_1s5_stereo44.ogg");
    sound::test::RefuseDecoderMemory(1);
    EXPECT_FALSE(TSound::Get("audio/sound/caught.ogg", 1, 0));
    EXPECT_NE(LogText().find("TSound::Get: Sound 'audio/sound/caught.ogg' cannot be had: out of memory"),
              std::string::npos)
        << LogText();

    std::shared_ptr<TSoundDataSource> source = OpenSoundDataSource("audio/sound/caught.ogg", true);
    ASSERT_TRUE(source);
    std::vector<char> bytes(4096);
    sound::test::RefuseDecoderMemory(1);
    EXPECT_EQ(source->Read(bytes.data(), 0, 4096), 0u);
    EXPECT_NE(LogText().find("OGG decoding stopped at byte 0: out of memory"), std::string::npos)
        << LogText();
    // With the memory there again, the sound reads on from where it stopped.
    EXPECT_EQ(source->Read(bytes.data(), 0, 4096), 4096u);
    sound::test::RefuseDecoderMemory(0);
}

TEST_F(DataSourceTest, ShortSoundsAreDecodedWholeUnlessStreamed)
{
    struct Case
    {
        const char* fixture;
        bool streaming;
        bool keepUncompressed;
        bool inMemory;
    } cases[] = {
        {"tone_1s5_stereo44.ogg", false, false, true},  {"tone_1s5_stereo44.ogg", true, false, false},
        {"tone_10s_stereo44.ogg", false, false, false}, {"tone_10s_stereo44.ogg", false, true, true},
        {"tone_10s_stereo44.ogg", true, true, false},
    };
    for (const Case& c : cases)
    {
        TPlatform::SetSetting("keepogguncompressed", c.keepUncompressed ? "1" : "0");
        std::shared_ptr<TSoundDataSource> source = OpenSoundDataSource(Fixture(c.fixture), c.streaming);
        ASSERT_TRUE(source) << c.fixture;
        EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()) != nullptr, c.inMemory)
            << c.fixture << " streaming " << c.streaming << " keep " << c.keepUncompressed;
    }
}

TEST_F(DataSourceTest, SizesAndReadsAtTheEnd)
{
    for (bool streaming : {true, false})
    {
        std::shared_ptr<TSoundDataSource> source =
            OpenSoundDataSource(Fixture("tone_10s_stereo44.ogg"), streaming);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->GetSize(), uint64_t(10) * 44100 * 2 * 2);
        // A read that reaches the end gives fewer bytes than asked.
        std::vector<uint8_t> bytes(8192);
        uint32_t near = static_cast<uint32_t>(source->GetSize()) - 1000;
        EXPECT_EQ(source->Read(bytes.data(), near, 8192), 1000u);
        EXPECT_EQ(source->Read(bytes.data(), static_cast<uint32_t>(source->GetSize()), 100), 0u);
    }
}

TEST_F(DataSourceTest, MemoryCopyMatchesTheDecodedStream)
{
    TString name = Fixture("tone_1s5_stereo44.ogg");
    std::shared_ptr<TSoundDataSource> mem = OpenSoundDataSource(name, false);
    std::shared_ptr<TSoundDataSource> ogg = OpenSoundDataSource(name, true);
    ASSERT_TRUE(mem && ogg);
    ASSERT_EQ(mem->GetSize(), ogg->GetSize());
    EXPECT_EQ(mem->GetSize(), uint64_t(66150) * 4);
    // Out of order: the Ogg source seeks when a read is not where it stopped.
    for (uint32_t position : {200000u, 0u, 4000u, 123456u})
    {
        std::vector<uint8_t> a(4096), b(4096);
        ASSERT_EQ(mem->Read(a.data(), position, 4096), 4096u);
        ASSERT_EQ(ogg->Read(b.data(), position, 4096), 4096u);
        EXPECT_EQ(a, b) << position;
    }
}

TEST_F(DataSourceTest, DataThatIsNotOggIsRefusedWithALogLine)
{
    std::vector<char> junk(3000, 'x');
    RegisterMemoryFile("audio/sound/junk.ogg", junk.data(), junk.size());
    mMemoryFiles.push_back("audio/sound/junk.ogg");
    EXPECT_FALSE(OpenSoundDataSource("audio/sound/junk.ogg", false));
    EXPECT_FALSE(OpenSoundDataSource("audio/sound/junk", true));
    EXPECT_NE(LogText().find("OGG file could not be opened"), std::string::npos);
}

// A codebook whose Huffman tree has too many leaves: the headers parse, the
// decoder's set-up fails. Decoding on would divide by zero inside the library,
// so the source is refused, the log names the file, and a sound asked for by
// that name is simply not there.
TEST_F(DataSourceTest, DamagedCodebookIsRefusedWithALogLineNamingTheFile)
{
    for (bool streaming : {true, false})
        EXPECT_FALSE(OpenSoundDataSource(Fixture("bad_codebook.ogg"), streaming)) << streaming;
    EXPECT_FALSE(TSound::Get(Fixture("bad_codebook"), 1, 0));
    const std::string log = LogText();
    // The line ends with the file's name.
    const size_t at = log.find("OGG file could not be decoded");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    const std::string name = ": user:sound/bad_codebook.ogg";
    EXPECT_TRUE(line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
        << line;
    EXPECT_NE(log.find("TSound::Get: No valid sound file found: user:sound/bad_codebook"), std::string::npos)
        << log;
    // The file it was made from still plays.
    EXPECT_TRUE(OpenSoundDataSource(Fixture("tone_0s5_mono22.ogg"), false));
}

TEST_F(DataSourceTest, MonoAt22kHz)
{
    std::shared_ptr<TSoundDataSource> source = OpenSoundDataSource(Fixture("tone_0s5_mono22.ogg"), false);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetSampleRate(), 22050);
    EXPECT_EQ(source->GetChannels(), 1);
    EXPECT_EQ(source->GetSize(), uint64_t(11025) * 2);
    // A 440 Hz tone at half scale: the peak is near 16384.
    std::vector<int16_t> pcm(11025);
    ASSERT_EQ(source->Read(pcm.data(), 0, 22050), 22050u);
    int peak = 0;
    for (int16_t s : pcm)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_NEAR(peak, 16384, 1500);
}
} // namespace
