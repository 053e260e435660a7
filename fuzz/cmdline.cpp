// Feeds arbitrary bytes to the readers of the engine's command line: the
// bytes split at zero bytes into program arguments, which become one command
// line as the platform builds it; the option readers then run on that line
// and on the bytes as one text, and the "options=" pairs become settings as
// at start-up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/enginecmdline.h"
#include "app/tplatform.h"
#include "compat/system/hostprocess.h"

namespace
{

void ReadEveryOption(const char* line)
{
    for (const char* option : {"-wnd=", "--multiple", "-pq=", "--axtest", "--stringtest"})
        FindOption(line, option);
    for (const auto& pair : ReadOptionPairs(line))
        TPlatform::SetSetting(pair.first.c_str(), pair.second.c_str());
    TPlatform::SetSetting("cheatcode", ReadCheatCode(line).c_str());
    std::string folder;
    ReadWorkingFolder(line, folder);
    ReadHostWindow(line);
    ReadHostProgram(line);
    TPlatform::ClearSettings();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
    {
        if (i == size || text[i] == '\0')
        {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<const char*> argv{"qm"};
    for (const std::string& piece : pieces)
        argv.push_back(piece.c_str());
    std::string line = compat::BuildCommandLine(static_cast<int>(argv.size()), argv.data());
    ReadEveryOption(line.c_str());
    ReadEveryOption(text.c_str());
    return 0;
}
