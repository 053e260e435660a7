#include "game/framework/inputscript.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/tplatform.h"
#include "base/log.h"
#include "base/ttask.h"
#include "compat/system/sysfiles.h"
#include "compat/testhooks.h"
#include "compat/window/winmessages.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "render/imagecodec.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "win32/dxdisplayhandler.h"

namespace
{

bool gInputScriptFailed = false;

// Wall-clock milliseconds: the engine's clocks stand still while the game is
// in the background, and a script's waits must not.
int64_t Now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct StepName
{
    const char* word;
    InputStep::Kind kind;
    bool takesArgument;
};

const StepName kStepNames[] = {
    {"level", InputStep::kLevel, true},
    {"wait", InputStep::kWait, true},
    {"click", InputStep::kClick, true},
    {"press", InputStep::kPress, true},
    {"drag", InputStep::kDrag, true},
    {"release", InputStep::kRelease, true},
    {"type", InputStep::kType, true},
    {"close", InputStep::kClose, false},
    {"deactivate", InputStep::kDeactivate, false},
    {"activate", InputStep::kActivate, false},
    {"sleep", InputStep::kSleep, true},
    {"shot", InputStep::kShot, true},
};

// The folder that receives the shots; null when they are not wanted.
const char* ShotFolder()
{
    const char* folder = std::getenv("QM_SCREENSHOT_DIR");
    return folder && *folder ? folder : nullptr;
}

// A shot's name becomes a file name in the folder, never a path.
bool IsShotName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-' && c != '_')
            return false;
    return true;
}

bool ParseMilliseconds(const std::string& text, int* value)
{
    if (text.empty() || text.size() > 6)
        return false;
    int v = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > kInputScriptMaxSleep)
        return false;
    *value = v;
    return true;
}

// Keys that type one character each whatever the keyboard's layout.
bool IsTypable(const std::string& text)
{
    for (char c : text)
        if (c < '!' || c > '~')
            return false;
    return true;
}

bool ParseCoordinate(const std::string& text, int* value)
{
    if (text.empty() || text.size() > 4)
        return false;
    int v = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// The shown window of that name on the top layer, or null.
TWindow* FindOnTopLayer(const std::string& name)
{
    TWindowManager* wm = TWindowManager::Get();
    TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
    TWindow* window = top ? top->FindChild(TString(name.c_str()), -1) : nullptr;
    return window && window->IsShown() ? window : nullptr;
}

bool LevelReached(const std::string& name)
{
    LevelManager* levels = LevelManager::Get();
    ScreenChanger* changer = GetScreenChanger();
    return levels && levels->GetCurrentLevel() == name.c_str() && !(changer && changer->IsBusy());
}

class InputScriptTask : public TTask
{
public:
    InputScriptTask(TPlatform* platform, std::vector<InputStep> steps)
        : mPlatform(platform), mSteps(std::move(steps)), mStepStart(Now())
    {
    }

    bool Run() override
    {
        while (mNext < mSteps.size())
        {
            const InputStep& step = mSteps[mNext];
            if (!Perform(step))
            {
                if (!InputStepGivesUp(step, Now() - mStepStart))
                    return true;
                WriteLog("Input script: gave up at line %d: %s %s", step.line, StepWord(step.kind),
                         step.argument.c_str());
                Finish();
                gInputScriptFailed = true;
                mPlatform->Quit(1);
                return false;
            }
            WriteLog("Input script: line %d: %s %s", step.line, StepWord(step.kind), step.argument.c_str());
            ++mNext;
            mStepStart = Now();
        }
        // The mouse stays where the last click put it until its messages
        // have been read.
        if (compat::PendingMessageCount() > 0)
            return true;
        WriteLog("Input script: done");
        Finish();
        return false;
    }

private:
    static const char* StepWord(InputStep::Kind kind)
    {
        for (const StepName& s : kStepNames)
            if (s.kind == kind)
                return s.word;
        return "?";
    }

    HWND Window() const { return mPlatform->GetWindow(); }

    void Finish() { compat::test::ClearMousePosition(); }

    // True when the step is done; false while it still waits.
    bool Perform(const InputStep& step)
    {
        switch (step.kind)
        {
        case InputStep::kLevel:
            return LevelReached(step.argument);
        case InputStep::kWait:
            return FindOnTopLayer(step.argument) != nullptr;
        case InputStep::kClick:
        case InputStep::kPress:
        case InputStep::kDrag:
        case InputStep::kRelease:
            // The events of earlier steps read the mouse where it is when the
            // game takes them: it moves only once they have been read.
            if (compat::PendingMessageCount() > 0)
                return false;
            if (TWindow* window = FindOnTopLayer(step.argument))
            {
                Click(window, step.x, step.y, step.kind);
                return true;
            }
            return false;
        case InputStep::kType:
            for (unsigned char c : step.argument)
                PostMessageA(Window(), WM_CHAR, c, 0);
            return true;
        case InputStep::kClose:
            PostMessageA(Window(), WM_CLOSE, 0, 0);
            return true;
        case InputStep::kDeactivate:
        case InputStep::kActivate:
            PostMessageA(Window(), WM_ACTIVATEAPP, step.kind == InputStep::kActivate ? 1 : 0, 0);
            return true;
        case InputStep::kSleep:
            return Now() - mStepStart >= step.milliseconds;
        case InputStep::kShot:
            return TakeShot(step.argument);
        }
        return true;
    }

    // The frame presented when the step began may have been drawn before the
    // steps ahead of it took effect: the shot waits for the second frame
    // presented after that, which was drawn wholly after it.
    bool TakeShot(const std::string& name)
    {
        const char* folder = ShotFolder();
        if (!folder)
            return true;
        const int presented = compat::test::PresentedFrameCount();
        if (mShotStartFrame < 0)
            mShotStartFrame = presented;
        if (presented < mShotStartFrame + 2)
        {
            // A still screen draws no frames of its own: these are asked for.
            if (TWindowManager* wm = TWindowManager::Get())
                wm->SetDirty();
            return false;
        }
        mShotStartFrame = -1;
        int width = 0, height = 0;
        std::vector<uint32_t> frame = compat::test::LastPresentedFrame(&width, &height);
        // The back buffer's alpha byte is whatever was drawn last: the
        // picture is opaque, as the screen shows it.
        for (uint32_t& pixel : frame)
            pixel |= 0xFF000000u;
        const std::string path = std::string(folder) + "/" + name + ".png";
        char error[128] = "";
        if (frame.empty() || !QmWritePngFile(path.c_str(), frame.data(), width, height, width, error, sizeof error))
            WriteLog("Input script: the shot %s was not written: %s", path.c_str(),
                     frame.empty() ? "no frame" : error);
        return true;
    }

    // The mouse goes where the window's centre (or the given point of it) is
    // on the screen, so the events read it there, and the button messages
    // carry the client position. A click presses and releases the button
    // there; a press only presses it, a drag moves with it held and a
    // release lets it go, so a stroke across the screen is three kinds of
    // step.
    void Click(TWindow* window, int pointX, int pointY, InputStep::Kind kind)
    {
        TRect r = window->GetGlobalRect();
        float scale = 1.0f;
        mPlatform->GetViewportScale(&scale);
        if (scale <= 0.0f)
            scale = 1.0f;
        const int localX = pointX >= 0 ? r.left + pointX : (r.left + r.right) / 2;
        const int localY = pointY >= 0 ? r.top + pointY : (r.top + r.bottom) / 2;
        int x = static_cast<int>(localX * scale);
        int y = static_cast<int>(localY * scale);
        TDxDisplayHandler* display = TDxDisplayHandler::Get();
        POINT origin = display ? display->GetClientOrigin() : POINT{0, 0};
        compat::test::SetMousePosition(origin.x + x, origin.y + y);
        LPARAM position = static_cast<LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF));
        const bool held = kind == InputStep::kDrag || kind == InputStep::kRelease;
        PostMessageA(Window(), WM_MOUSEMOVE, held ? MK_LBUTTON : 0, position);
        if (kind == InputStep::kClick || kind == InputStep::kPress)
            PostMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, position);
        if (kind == InputStep::kClick || kind == InputStep::kRelease)
            PostMessageA(Window(), WM_LBUTTONUP, 0, position);
    }

    TPlatform* mPlatform;
    std::vector<InputStep> mSteps;
    size_t mNext = 0;
    int64_t mStepStart;
    // The presented-frame count when the current shot began; -1 between shots.
    int mShotStartFrame = -1;
};

} // namespace

bool ParseInputScript(const std::string& text, std::vector<InputStep>* steps, std::string* error)
{
    steps->clear();
    if (text.size() > kInputScriptMaxBytes)
    {
        *error = "the script is longer than 64 KB";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream words(line);
        std::string word, argument, extra, pointX, pointY;
        if (!(words >> word) || word[0] == '#')
            continue;
        words >> argument;
        const bool pointed = word == "click" || word == "press" || word == "drag" || word == "release";
        if (pointed)
            words >> pointX >> pointY;
        words >> extra;
        const StepName* name = nullptr;
        for (const StepName& s : kStepNames)
            if (word == s.word)
                name = &s;
        std::string where = "line " + std::to_string(number) + ": ";
        if (!name)
        {
            *error = where + "unknown step '" + word + "'";
            return false;
        }
        if (!extra.empty() || argument.empty() == name->takesArgument || (!pointX.empty() && pointY.empty()))
        {
            *error = where + (pointed ? "'" + word + "' takes a window and maybe a point"
                              : name->takesArgument       ? "'" + word + "' takes one word"
                                                          : "'" + word + "' takes none");
            return false;
        }
        InputStep step;
        if (!pointX.empty() && (!ParseCoordinate(pointX, &step.x) || !ParseCoordinate(pointY, &step.y)))
        {
            *error = where + "a " + word + "'s point is two numbers from 0 to 9999";
            return false;
        }
        step.kind = name->kind;
        step.line = number;
        step.argument = argument;
        if (step.kind == InputStep::kType && !IsTypable(argument))
        {
            *error = where + "'type' takes printable ASCII characters";
            return false;
        }
        if (step.kind == InputStep::kShot && !IsShotName(argument))
        {
            *error = where + "a shot's name is letters, digits, '-' and '_'";
            return false;
        }
        if (step.kind == InputStep::kSleep && !ParseMilliseconds(argument, &step.milliseconds))
        {
            *error = where + "a sleep takes 0 to 60000 milliseconds";
            return false;
        }
        steps->push_back(step);
    }
    return true;
}

std::string ReadInputScriptOption(const char* commandLine)
{
    const char* option = commandLine ? std::strstr(commandLine, "-inputscript=") : nullptr;
    if (!option)
        return std::string();
    const char* p = option + std::strlen("-inputscript=");
    if (*p == '"')
    {
        const char* end = std::strchr(p + 1, '"');
        return end ? std::string(p + 1, end) : std::string(p + 1);
    }
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t')
        ++end;
    return std::string(p, end);
}

bool InputStepGivesUp(const InputStep& step, int64_t waited)
{
    // A sleep is time let pass, not a condition that may never come: it ends
    // on its own, after as long as the script asked for.
    return step.kind != InputStep::kSleep && waited > kInputScriptWaitLimit;
}

bool InputScriptFailed()
{
    return gInputScriptFailed;
}

void StartInputScript(TPlatform* platform, const char* commandLine)
{
    std::string file = ReadInputScriptOption(commandLine);
    if (file.empty() || !platform)
        return;
    std::ifstream in(file, std::ios::binary);
    const int openError = in ? 0 : errno;
    std::string text;
    if (in)
    {
        std::istreambuf_iterator<char> begin(in), end;
        while (begin != end && text.size() <= kInputScriptMaxBytes)
            text.push_back(*begin++);
    }
    std::vector<InputStep> steps;
    std::string error = "it cannot be read";
    if (compat::IsOpenFilesLimit(openError))
        error += ": " + compat::OpenFailureText(openError);
    if (!in || !ParseInputScript(text, &steps, &error))
    {
        WriteLog("Input script '%s' not played: %s", file.c_str(), error.c_str());
        gInputScriptFailed = true;
        platform->Quit(1);
        return;
    }
    // Every presented frame is copied only when shots are taken.
    if (ShotFolder())
        for (const InputStep& step : steps)
            if (step.kind == InputStep::kShot)
            {
                compat::test::KeepPresentedFrames(true);
                break;
            }
    platform->AddTask(new InputScriptTask(platform, std::move(steps)));
}
