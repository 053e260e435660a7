// TButton: the clickable window of every screen. Push, toggle and radio
// buttons, drawn from one picture per visual state (one layer each), with an
// optional hit mask, click and rollover sounds, and three ways to act on a
// click: a kButtonPress message, closing its modal layer, and a script command.
#pragma once

#include "ui/tlayeredwindow.h"
#include "ui/twindowspider.h"

#include <cstdint>
#include <memory>
#include <vector>

class TLuaFunction;
class TSound;
class TTexture;

// Button kinds (bits 0-3 of the button bits) and visual states (bits 4-6).
enum
{
    kButtonPush = 0,
    kButtonToggle = 1,
    kButtonRadio = 2
};
enum
{
    kButtonStateNormal = 0,
    kButtonStatePressed = 1,
    kButtonStateRollover = 2
};

// Button flags (the default and cancel bits are the modal layer's).
enum : uint32_t
{
    kButtonSendToParent = 0x1,
    kButtonOn = 0x2,
    kButtonClose = 0x4
};

// Style flags of SetButtonFlags.
enum : uint32_t
{
    kStyleBeginGroup = 0x1,
    kStyleSendToParent = 0x2,
    kStyleClose = 0x4,
    kStyleDefault = 0x8,
    kStyleCancel = 0x10
};

class TButton : public TLayeredWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // What a click does besides its messages.
    class Action
    {
    public:
        virtual ~Action() = default;
        virtual void Run(TButton* button) = 0;
    };

    // Runs a script function through the window script, with the button's
    // name available to it as GetButtonName().
    class LuaAction : public Action
    {
    public:
        explicit LuaAction(std::unique_ptr<TLuaFunction> function);
        ~LuaAction() override;
        void Run(TButton* button) override;

    private:
        std::unique_ptr<TLuaFunction> mFunction;
    };

    TButton();
    const char* GetClassName() const override { return "TButton"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TLayeredWindow::IsKindOf(id); }
    ~TButton() override;

    bool OnAttached() override;
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;
    // A completed click; false when the button left the screen or its layer.
    virtual bool OnClick();
    virtual void OnStateChanged(int state, int previous);
    virtual void SetVisualState(int state);

    void SetType(int type);
    int GetType() const { return mBits & 0xF; }
    int GetVisualState() const { return (mBits >> 4) & 0x7; }
    // Adds the flags of a style (kStyle*); flags are only ever added.
    void SetButtonFlags(uint32_t styleFlags);
    uint32_t GetButtonFlags() const { return mButtonFlags; }
    bool IsOn() const { return (mButtonFlags & kButtonOn) != 0; }
    void SetAction(Action* action);
    // Sound table entry 1 is the click sound, 2 the rollover sound.
    void SetSound(int index, const TString& name);
    void SetMask(const std::shared_ptr<TTexture>& texture);
    // True (after OnMouseLeave) when the point misses the button or its mask.
    bool IsMaskedOut(const TWindowPoint& p);
    void SetToggleState(bool on);
    void Toggle();
    // Posts the button's messages and runs its action; true when the action
    // took the button off the screen.
    bool Press();

private:
    void SelectStateLayer(int state);
    void PlaySound(int index);

    uint32_t mBits;
    uint32_t mButtonFlags;
    Action* mAction;
    std::shared_ptr<TSound> mSounds[3];
    std::vector<uint32_t> mMask;
    int mMaskWidth;
    int mMaskHeight;
};

// Finds the radio group of a button among its parent's children, in creation
// order, and turns the group's other buttons off.
class TRadioButtonSpider : public TWindowSpider
{
public:
    explicit TRadioButtonSpider(TButton* button) : mButton(button) {}
    bool Visit(TWindow* window) override;

    int mPass = 0;
    bool mInGroup = false;
    TWindow* mGroupStart = nullptr;
    TButton* mButton;
};

// Text windows answer these once the text window class installs them; until
// then no window has a text label.
struct TTextLabelHooks
{
    bool (*isText)(TWindow* window) = nullptr;
    TString (*getText)(TWindow* window) = nullptr;
    void (*setText)(TWindow* window, const TString& text) = nullptr;
};
void SetTextLabelHooks(const TTextLabelHooks& hooks);
bool IsTextLabelWindow(TWindow* window);
TString GetTextLabel(TWindow* window);
void SetTextLabel(TWindow* window, const TString& text);

// The text of a window's descendant "label" when that is a text window.
void SetWindowLabel(TWindow* window, const TString& text);
TString GetWindowLabel(TWindow* window);
