// The game's pictures as the engine can load them: none is wider or taller
// than the 1024 pixels a plain texture may have (a larger one is refused, so
// what it shows never appears), and every frame an animation names lies
// inside its sheet. The sizes are read from the files' own headers.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;

constexpr int kTextureLimit = 1024;

struct Size
{
    int w = 0;
    int h = 0;
};

std::vector<unsigned char> ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Big16(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] << 8 | b[at + 1];
}

// The size in a PNG's header chunk, or in a JPEG's first frame header; zero
// when the file is neither.
Size PictureSize(const fs::path& file)
{
    const std::vector<unsigned char> b = ReadBytes(file);
    Size size;
    if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
    {
        size.w = Big16(b, 18);
        size.h = Big16(b, 22);
        return size;
    }
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return size;
    size_t at = 2;
    while (at + 9 < b.size() && b[at] == 0xFF)
    {
        const int marker = b[at + 1];
        const int length = Big16(b, at + 2);
        // Start-of-frame markers C0..CF, except the table markers C4, C8, CC.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        {
            size.h = Big16(b, at + 5);
            size.w = Big16(b, at + 7);
            return size;
        }
        at += 2 + size_t(length);
    }
    return size;
}

std::vector<fs::path> AssetFiles(const std::vector<std::string>& extensions)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QM_SOURCE_DIR) / "assets"))
        for (const std::string& extension : extensions)
            if (entry.is_regular_file() && entry.path().extension() == extension)
                files.push_back(entry.path());
    return files;
}

// The value of the attribute in the element's text; empty when it has none.
std::string Attribute(const std::string& element, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const size_t start = element.find(key);
    if (start == std::string::npos)
        return std::string();
    const size_t from = start + key.size();
    return element.substr(from, element.find('"', from) - from);
}

// The elements of that tag, each as its text up to its closing bracket.
std::vector<std::string> Elements(const std::string& text, const std::string& tag)
{
    std::vector<std::string> elements;
    for (size_t at = text.find("<" + tag + " "); at != std::string::npos; at = text.find("<" + tag + " ", at + 1))
        elements.push_back(text.substr(at, text.find('>', at) - at));
    return elements;
}

} // namespace

TEST(AssetPictures, EveryPictureFitsTheTextureLimit)
{
    const std::vector<fs::path> pictures = AssetFiles({".png", ".jpg"});
    ASSERT_FALSE(pictures.empty());
    for (const fs::path& picture : pictures)
    {
        const Size size = PictureSize(picture);
        SCOPED_TRACE(picture.string());
        EXPECT_GT(size.w, 0) << "not a picture the test can read";
        EXPECT_LE(size.w, kTextureLimit);
        EXPECT_LE(size.h, kTextureLimit);
    }
}

// An animation's sheet is laid out in rows when its frames are wider than the
// limit together: each frame's place must then lie inside the sheet.
TEST(AssetPictures, EveryAnimationFrameLiesInsideItsSheet)
{
    int sheets = 0;
    for (const fs::path& xml : AssetFiles({".xml"}))
    {
        const std::vector<unsigned char> bytes = ReadBytes(xml);
        const std::string text(bytes.begin(), bytes.end());
        const std::vector<std::string> sequences = Elements(text, "sequence");
        if (sequences.empty() || Attribute(sequences[0], "source").empty())
            continue;
        const fs::path picture = xml.parent_path() / Attribute(sequences[0], "source");
        SCOPED_TRACE(xml.string());
        ASSERT_TRUE(fs::exists(picture)) << picture;
        const Size size = PictureSize(picture);
        ++sheets;
        for (const std::string& frame : Elements(text, "frame"))
        {
            const int x = std::stoi("0" + Attribute(frame, "x")), y = std::stoi("0" + Attribute(frame, "y"));
            const int w = std::stoi("0" + Attribute(frame, "w")), h = std::stoi("0" + Attribute(frame, "h"));
            EXPECT_LE(x + w, size.w) << frame;
            EXPECT_LE(y + h, size.h) << frame;
        }
    }
    EXPECT_GT(sheets, 0);
}
