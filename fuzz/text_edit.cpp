// Drives a focused text edit field with arbitrary characters, keys, clipboard
// texts, preset texts and modes: the caret and every edit must stay inside
// the text whatever bytes the keyboard, the clipboard or a script hand it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/tplatformevent.h"
#include "base/tvec.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextedit.h"
#include "ui/twindowhost.h"
#include "ui/twindowmanager.h"

namespace
{

// A host without a display: nothing is drawn, the clipboard is the fuzzer's.
class FuzzHost : public TWindowHost
{
public:
    bool BeginDraw() override { return false; }
    void EndDraw() override {}
    TRect GetViewport() override { return TRect(0, 0, 800, 600); }
    void PushViewport(const TRect&) override {}
    void PopViewport() override {}
    void PushClipRect(const TRect&) override {}
    void PopClipRect() override {}
    void FillRect(const TRect&, const TVec4&) override {}
    void AddPlatformTask(TTask*) override {}
    void RemovePlatformTask(TTask*) override {}
    TString GetClipboardText() override { return clipboard; }
    TString clipboard;
};

TWindowManager* gManager = nullptr;
FuzzHost* gHost = nullptr;

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool More() const { return mAt < mSize; }
    // Past the end this yields 0 and leaves mAt alone, so mAt never exceeds mSize and a command
    // cut off by the end of the input still gets its operands.
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    TString Bytes()
    {
        // The length byte gives 0 to 47, then shrinks to what is left: a byte of 100 asks for 4,
        // and with 3 bytes left the text takes 3. The subtraction cannot wrap because mAt stays at
        // or below mSize.
        size_t n = Byte() % 48;
        n = n < mSize - mAt ? n : mSize - mAt;
        TString text(reinterpret_cast<const char*>(mData + mAt), static_cast<int>(n));
        mAt += n;
        return text;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The last argument, 0, keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    gHost = new FuzzHost;
    gManager = new TWindowManager(gHost);
    gManager->SetBaseScreen(new TScreen);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048)
        return 0;
    Reader in(data, size);
    TScreen* screen = gManager->GetBaseScreen();
    auto* field = new TTextEdit;
    screen->AddChild(field, true);
    field->CreateLayout(TString(), 200, 30, 0, "__DEFAULT", 16, TVec4(0, 0, 0, 1));
    gManager->TakeFocus(field);
    while (in.More())
    {
        // Stays kEventNone for the commands that act on the field or the host directly, which is
        // how the dispatch after the switch skips them.
        TPlatformEvent event{kEventNone, 0, 0, 0, 0};
        switch (in.Byte() % 8)
        {
        case 0:
            // The signed cast makes bytes from 128 up negative: 0xE9 arrives as -23.
            event = TPlatformEvent{kEventChar, static_cast<int8_t>(in.Byte()), 0, 0, 0};
            break;
        case 1:
        {
            // The remainder keeps the code at or below 0x10FFFF, so 0x110041 wraps to 0x41.
            // Surrogate values are not filtered out.
            uint32_t code = (uint32_t(in.Byte()) << 16 | uint32_t(in.Byte()) << 8 | in.Byte()) % 0x110000;
            event = TPlatformEvent{kEventUnicodeChar, static_cast<int32_t>(code), 0, 0, 0};
            break;
        }
        case 2:
        {
            int key = static_cast<int8_t>(in.Byte());
            event = TPlatformEvent{kEventKeyDown, key, 0, 0, in.Byte() & 0xF};
            break;
        }
        case 3:
            gHost->clipboard = in.Bytes();
            break;
        case 4:
        {
            uint8_t modes = in.Byte();
            // Bit 0 selects UTF-8 and bit 1 the password mode, so one byte can set all four
            // combinations.
            field->SetUtf8(modes & 1);
            field->SetPassword(modes & 2);
            break;
        }
        case 5:
            field->SetIgnore(in.Bytes());
            break;
        case 6:
            field->SetText(in.Bytes());
            break;
        default:
            field->UpdateDisplay();
            gManager->ProcessMessages();
            break;
        }
        if (event.type != kEventNone)
            gManager->HandleEvent(event);
        // Checked after each command, not only after events, since new text or a mode change can
        // also strand the caret. A caret equal to the length is valid: it stands after the last
        // character.
        if (field->GetCaret() > static_cast<unsigned>(field->GetText().Length()))
            abort();
    }
    // Handles what the last commands queued while the field is still alive. The screen outlives
    // this input, so the field must leave it before the delete.
    gManager->ProcessMessages();
    screen->RemoveChild(field);
    delete field;
    // The field's update task ended with it.
    screen->ClearTasks();
    return 0;
}
