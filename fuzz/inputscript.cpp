// Feeds arbitrary bytes to the reader of the game's scripted input files, and
// the same bytes as a command line to the reader of its option.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/framework/inputscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<InputStep> steps;
    std::string error;
    if (ParseInputScript(text, &steps, &error))
    {
        for (const InputStep& step : steps)
            if (step.kind == InputStep::kSleep &&
                (step.milliseconds < 0 || step.milliseconds > kInputScriptMaxSleep))
                __builtin_trap();
    }
    else if (error.empty())
        __builtin_trap();
    ReadInputScriptOption(text.c_str());
    return 0;
}
