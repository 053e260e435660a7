/*
 * Implements a clickable window whose pictures lie in layers, one layer shown at a time according
 * to the visual state and the on/off flag. Mouse events change the state through SetVisualState,
 * which goes on to OnStateChanged for the sound and SelectStateLayer for the picture. A click runs
 * from OnMouseUp through OnClick to Press, which runs the Lua command and posts the messages; its
 * answer tells whether the button was still in the window tree afterwards. The free functions at
 * the top let other code work with buttons and text labels through plain TWindow pointers.
 */
#include "ui/tbutton.h"

#include "app/tplatform.h"
#include "render/ttexture.h"
#include "sound/tsound.h"
#include "ui/timage.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "ui/twindowstyle.h"

namespace
{

constexpr int kLayerCount = 4;
// A mask pixel is outside the button only when red, green and blue are all below this: (19,19,19)
// misses, (20,0,0) hits.
constexpr int kMaskSolid = 20;

// Empty until SetTextLabelHooks is called; until then no window counts as a text label, and the
// label functions do nothing or return an empty string.
TTextLabelHooks gTextHooks;

bool HookIsButton(TWindow* window)
{
    return window->IsKindOf(TButton::ClassId);
}

void HookClick(TWindow* button)
{
    // The cast is unchecked, here and in the next two hooks, so the window must already have
    // passed HookIsButton.
    static_cast<TButton*>(button)->OnClick();
}

bool HookPress(TWindow* button)
{
    return static_cast<TButton*>(button)->Press();
}

uint32_t HookFlags(TWindow* button)
{
    return static_cast<TButton*>(button)->GetButtonFlags();
}

void InstallButtonHooks()
{
    // Every TButton constructor comes through here; only the first one installs the table.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    TButtonHooks hooks;
    hooks.isButton = HookIsButton;
    hooks.click = HookClick;
    hooks.press = HookPress;
    hooks.buttonFlags = HookFlags;
    SetButtonHooks(hooks);
}

bool IsUnderBaseScreen(const TWindow* window)
{
    TWindowManager* manager = TWindowManager::Get();
    const TWindow* base = manager ? manager->GetBaseScreen() : nullptr;
    if (!base)
        return false;
    // The walk starts at the parent and follows the links upward, so a button whose layer has been
    // detached never meets the base screen. Press relies on this after running a command.
    for (const TWindow* w = window->GetParent(); w; w = w->GetParent())
    {
        if (w == base)
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Text labels

void SetTextLabelHooks(const TTextLabelHooks& hooks)
{
    gTextHooks = hooks;
}

bool IsTextLabelWindow(TWindow* window)
{
    return window && gTextHooks.isText && gTextHooks.isText(window);
}

TString GetTextLabel(TWindow* window)
{
    return IsTextLabelWindow(window) && gTextHooks.getText ? gTextHooks.getText(window) : TString();
}

void SetTextLabel(TWindow* window, const TString& text)
{
    if (IsTextLabelWindow(window) && gTextHooks.setText)
        gTextHooks.setText(window, text);
}

void SetWindowLabel(TWindow* window, const TString& text)
{
    TWindow* label = window ? window->FindChild("label", -1) : nullptr;
    // A window without a child named "label" passes null on, which SetTextLabel ignores.
    SetTextLabel(label, text);
}

TString GetWindowLabel(TWindow* window)
{
    TWindow* label = window ? window->FindChild("label", -1) : nullptr;
    return GetTextLabel(label);
}

// ---------------------------------------------------------------------------
// Actions

TButton::LuaAction::LuaAction(std::unique_ptr<TLuaFunction> function) : mFunction(std::move(function)) {}

TButton::LuaAction::~LuaAction() = default;

void TButton::LuaAction::Run(TButton* button)
{
    TMessage* message = new TMessage(kCommandOnly, TString("LuaAction:") + button->GetName());
    TWindowManager* manager = TWindowManager::Get();
    if (!manager)
    {
        // Nobody has taken the message yet, so it is freed here.
        delete message;
        return;
    }
    if (TWindowScript* script = manager->GetWindowScript())
    {
        // The name goes in quoted, so no name can change what the text does.
        TString text = TString("function GetButtonName() return ") + TScript::QuoteString(button->GetName()) +
                       TString("; end;");
        // Defines the global Lua function GetButtonName afresh for each click, so it has to run
        // before the command is queued. For a button named ok, the command gets ok from it.
        script->DoLuaString(text.CStr(), -1, 0);
    }
    // The command may replace this action: nothing of it is used after this.
    manager->QueueScriptMessage(message, mFunction.get());
}

// ---------------------------------------------------------------------------
// TButton

const TClassId TButton::ClassId = reinterpret_cast<TClassId>(&TButton::Create);

// The address of this function is also the value of ClassId, which IsKindOf compares to recognise
// buttons.
TWindow* TButton::Create()
{
    return new TButton;
}

TButton::TButton()
    : TLayeredWindow(kLayerCount), mBits(0), mButtonFlags(0), mAction(nullptr), mMaskWidth(0), mMaskHeight(0)
{
    InstallButtonHooks();
}

TButton::~TButton()
{
    // The manager may still hold this pointer from AddMouseOver.
    if (TWindowManager* manager = TWindowManager::Get())
        manager->RemoveMouseOver(this);
    mMask.clear();
    delete mAction;
    mAction = nullptr;
    for (auto& sound : mSounds)
        sound.reset();
}

bool TButton::OnAttached()
{
    SetVisualState(kButtonStateNormal);
    return true;
}

void TButton::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    TString sound = style.GetString("sound", TString());
    TString rollover = style.GetString("rolloversound", TString());
    TString mask = style.GetString("mask", TString());
    // The type comes first, because SetToggleState and the number of pictures below depend on it.
    SetType(style.GetInt("type", kButtonPush));
    float scale = static_cast<float>(style.GetNumber("scale", 1.0));
    uint32_t flags = 0;
    if (style.GetBool("sendToParent", false))
        flags |= kStyleSendToParent;
    if (style.GetBool("beginGroup", false))
        flags |= kStyleBeginGroup;
    if (style.GetBool("close", false))
        flags |= kStyleClose;
    if (style.GetBool("default", false))
        flags |= kStyleDefault;
    if (style.GetBool("cancel", false))
        flags |= kStyleCancel;
    // Turned on before its own group flag is set.
    if (style.GetBool("on", false))
        SetToggleState(true);
    SetButtonFlags(flags);

    // Slot 1 is played by OnClick; slot 2 is the rollover sound, reached through OnStateChanged.
    SetSound(1, sound);
    SetSound(2, rollover);
    if (mask.Length() > 0)
        SetMask(TTexture::Get(mask, 0));

    if (std::unique_ptr<TLuaTable> graphics = style.GetTable("graphics"))
    {
        // Push buttons have one picture for each state. The other types use four layers: off, on,
        // rollover while off, rollover while on.
        int count = GetType() == kButtonPush ? 3 : 4;
        bool hflip = style.GetBool("hflip", false);
        bool vflip = style.GetBool("vflip", false);
        bool rotate = style.GetBool("rotate", false);
        TImage* latest = nullptr;
        for (int i = 0; i < count; ++i)
        {
            // Lua arrays count from 1, layers from 0.
            TString name = graphics->GetStringAt(i + 1);
            if (name.Length() > 0)
            {
                latest = new TImage(true);
                latest->SetTexture(TTexture::Get(name, 0), scale);
                latest->SetName(TString::Format("image%d", i));
                latest->SetDrawFlags((hflip ? 1 : 0) | (vflip ? 2 : 0));
                latest->SetRotated(rotate);
            }
            // An empty entry shows the previous picture in its layer too.
            SelectLayer(i);
            // With graphics {"a", "", "c"}, layers 0 and 1 share picture a and layer 2 shows c.
            // Empty entries before the first picture leave their layers without one.
            if (latest)
                AddChild(latest, true);
        }
        FitToChildren();
    }

    if (std::unique_ptr<TLuaFunction> command = style.GetFunction("command"))
        SetAction(new LuaAction(std::move(command)));
    // Children added from now on (a label) belong to every layer.
    SelectLayer(-1);
}

void TButton::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    // Init ends with layer -1 selected for adding children; this selects the layer of the normal
    // state again.
    SetVisualState(kButtonStateNormal);
}

void TButton::SetType(int type)
{
    // The type takes the low four bits of mBits, so only 0..15 can be stored; the visual state
    // above it is kept.
    mBits = (mBits & ~0xFu) | (static_cast<uint32_t>(type) & 0xFu);
}

void TButton::SetButtonFlags(uint32_t styleFlags)
{
    // Flags are only ever added here, never cleared. The group mark goes on the window itself,
    // because TRadioButtonSpider tests it on windows of every kind.
    if (styleFlags & kStyleBeginGroup)
        AddConstructorFlags(kWindowGroupStart);
    if (styleFlags & kStyleSendToParent)
        mButtonFlags |= kButtonSendToParent;
    if (styleFlags & kStyleClose)
        mButtonFlags |= kButtonClose;
    if (styleFlags & kStyleDefault)
        mButtonFlags |= kButtonDefault;
    if (styleFlags & kStyleCancel)
        mButtonFlags |= kButtonCancel;
}

void TButton::SetAction(Action* action)
{
    // The button owns its action. Passing in the action it already holds would leave mAction
    // pointing at freed memory.
    delete mAction;
    mAction = action;
}

void TButton::SetSound(int index, const TString& name)
{
    if (index < 0 || index > 2)
        return;
    mSounds[index] = name.Length() > 0 ? TSound::Get(name, 1, 0) : std::shared_ptr<TSound>();
}

void TButton::PlaySound(int index)
{
    if (index >= 0 && index <= 2 && mSounds[index])
        mSounds[index]->Play(false);
}

// ---------------------------------------------------------------------------
// States

void TButton::SelectStateLayer(int state)
{
    bool on = IsOn();
    if (GetType() == kButtonPush)
    {
        if (state >= kButtonStateNormal && state <= kButtonStateRollover)
            SelectLayer(state);
        return;
    }
    switch (state)
    {
    case kButtonStateNormal:
        SelectLayer(on ? 1 : 0);
        break;
    case kButtonStatePressed:
        // Holding the button down previews the other setting: an off button shows the on picture,
        // and the reverse.
        SelectLayer(on ? 0 : 1);
        break;
    case kButtonStateRollover:
        SelectLayer(on ? 3 : 2);
        break;
    default:
        break;
    }
}

void TButton::OnStateChanged(int state, int previous)
{
    // The state number doubles as the sound slot. Pressing is silent because OnClick plays slot 1
    // itself, and the value 3 that OnClick passes plays nothing, since PlaySound stops at slot 2.
    if (state != previous && state != kButtonStatePressed && previous != 3 && (GetFlags() & kWindowShown))
        PlaySound(state);
    SelectStateLayer(state);
}

void TButton::SetVisualState(int state)
{
    int previous = GetVisualState();
    // The state takes bits 4 to 6: with type 1 stored, state 2 turns mBits into 0x21. The previous
    // state has to be read before this write.
    mBits = (mBits & ~0x70u) | ((static_cast<uint32_t>(state) & 0x7u) << 4);
    OnStateChanged(state, previous);
}

void TButton::SetToggleState(bool on)
{
    if (GetType() == kButtonRadio && on && GetParent())
    {
        // Two walks over the parent's children: pass 0 finds where this button's group starts,
        // pass 1 turns the group's other buttons off. Those calls pass false and so never start a
        // walk of their own.
        TRadioButtonSpider spider(this);
        GetParent()->VisitChildren(spider, true);
        spider.mPass = 1;
        GetParent()->VisitChildren(spider, true);
    }
    if (on)
        mButtonFlags |= kButtonOn;
    else
        mButtonFlags &= ~kButtonOn;
    SelectStateLayer(GetVisualState());
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetDirty();
}

void TButton::Toggle()
{
    mButtonFlags ^= kButtonOn;
    SelectStateLayer(GetVisualState());
}

bool TRadioButtonSpider::Visit(TWindow* window)
{
    // Returning false ends the walk. For the children A, B, C, D, E with group starts at A, C and
    // E, and D being turned on, pass 0 marks A, then C, and stops at D. Pass 1 skips A and B,
    // turns C off, leaves D alone and stops at E.
    if (mPass == 0)
    {
        if (window->GetFlags() & kWindowGroupStart)
            mGroupStart = window;
        return window != mButton;
    }
    // Without a group start at or before the button, no other button is changed.
    if (!mGroupStart)
        return false;
    if (!mInGroup)
    {
        if (window != mGroupStart)
            return true;
        mInGroup = true;
    }
    else if (window->GetFlags() & kWindowGroupStart)
    {
        return false;
    }
    // Any kind of button in the group is turned off, not just radio buttons.
    if (window != mButton && window->IsKindOf(TButton::ClassId))
        static_cast<TButton*>(window)->SetToggleState(false);
    return true;
}

// ---------------------------------------------------------------------------
// The hit mask

void TButton::SetMask(const std::shared_ptr<TTexture>& texture)
{
    std::vector<uint32_t> mask;
    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // Without a texture, or if it cannot be locked, the mask ends up empty and the whole rectangle
    // takes the mouse.
    if (texture && texture->Lock(pixels, pitch))
    {
        width = texture->GetWidth();
        height = texture->GetHeight();
        mask.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
        {
            // The pitch counts pixels, not bytes, and may exceed the width. With width 100 and
            // pitch 128, row 2 is read from index 256 and stored from index 200, so the copy has
            // no gaps.
            for (int x = 0; x < width; ++x)
                mask[static_cast<size_t>(y) * width + x] = pixels[static_cast<size_t>(y) * pitch + x];
        }
        texture->Unlock();
    }
    mMask.swap(mask);
    mMaskWidth = width;
    mMaskHeight = height;
}

bool TButton::IsMaskedOut(const TWindowPoint& p)
{
    // More than a test: a point that is out also sends the button back to its normal state through
    // OnMouseLeave. Points beyond the rectangle or the mask's edges stay out.
    bool out = true;
    if (GetLocalRect().Contains(p.x, p.y))
    {
        if (mMask.empty() || mMaskWidth <= 0 || mMaskHeight <= 0)
            return false;
        // Button size over mask size. For a button 200 wide with a mask 100 wide this is 2, so x =
        // 30 samples column 15 by division and column 60 by the old multiplication. At equal sizes
        // both agree.
        float rx = static_cast<float>(GetWidth()) / static_cast<float>(mMaskWidth);
        float ry = static_cast<float>(GetHeight()) / static_cast<float>(mMaskHeight);
        int mx;
        int my;
        if (GetSettingBool("fixbuttonmask"))
        {
            mx = static_cast<int>(static_cast<float>(p.x) / rx);
            my = static_cast<int>(static_cast<float>(p.y) / ry);
        }
        else
        {
            // The old sampling, kept for content made against it.
            mx = static_cast<int>(static_cast<float>(p.x) * rx);
            my = static_cast<int>(static_cast<float>(p.y) * ry);
        }
        if (mx >= 0 && my >= 0 && mx < mMaskWidth && my < mMaskHeight)
        {
            uint32_t pixel = mMask[static_cast<size_t>(my) * mMaskWidth + mx];
            int r = (pixel >> 16) & 0xFF;
            int g = (pixel >> 8) & 0xFF;
            int b = pixel & 0xFF;
            out = r < kMaskSolid && g < kMaskSolid && b < kMaskSolid;
        }
    }
    if (out)
        OnMouseLeave();
    return out;
}

// ---------------------------------------------------------------------------
// Mouse

bool TButton::OnMouseDown(const TWindowPoint& p)
{
    TWindowManager* manager = TWindowManager::Get();
    // In any other state the button was already registered when it left the normal one.
    if (GetVisualState() == kButtonStateNormal && manager)
        manager->AddMouseOver(this);
    SetVisualState(kButtonStatePressed);
    // Called for its effect alone: a press on a masked-out point drops back to normal, and the
    // release that follows is then ignored. The pressed state must be set first, or OnMouseLeave
    // would not undo AddMouseOver.
    IsMaskedOut(p);
    return true;
}

bool TButton::OnMouseMove(const TWindowPoint& p)
{
    if (IsMaskedOut(p))
        return false;
    if (GetVisualState() == kButtonStateNormal)
    {
        SetVisualState(kButtonStateRollover);
        if (TWindowManager* manager = TWindowManager::Get())
            manager->AddMouseOver(this);
    }
    return true;
}

bool TButton::OnMouseUp(const TWindowPoint& p)
{
    // The normal state means the press was dropped on the way, for instance by moving off the
    // mask.
    if (GetVisualState() == kButtonStateNormal || IsMaskedOut(p))
        return true;
    // False from OnClick means it has already run OnMouseLeave, so the rollover picture must not
    // come back.
    if (GetVisualState() == kButtonStatePressed && !OnClick())
        return true;
    if (IsShown())
        SetVisualState(kButtonStateRollover);
    else
        OnMouseLeave();
    return true;
}

bool TButton::OnMouseLeave()
{
    // Pairs with AddMouseOver, which is called on leaving the normal state.
    if (GetVisualState() != kButtonStateNormal)
    {
        if (TWindowManager* manager = TWindowManager::Get())
            manager->RemoveMouseOver(this);
    }
    SetVisualState(kButtonStateNormal);
    return true;
}

// ---------------------------------------------------------------------------
// Clicks

bool TButton::OnClick()
{
    OnStateChanged(3, kButtonStatePressed);
    // Played before Press, whose command may take the button off the screen.
    if (mSounds[1] && IsShown())
        PlaySound(1);
    if (!Press())
    {
        if (GetType() == kButtonRadio)
            SetToggleState(true);
        else if (GetType() == kButtonToggle)
            Toggle();
        TWindowManager* manager = TWindowManager::Get();
        // The pointer still belongs to this button only while its own layer is the top one; if
        // another layer has opened, the rollover state is dropped below.
        if (manager && manager->GetTopModal() == GetModalParent())
            return true;
    }
    OnMouseLeave();
    return false;
}

// Answers true only when the command left the button outside the base screen's tree; OnClick then
// leaves the on/off setting as it is.
bool TButton::Press()
{
    TWindowManager* manager = TWindowManager::Get();
    if (!manager)
        return false;
    TModalWindow* layer = GetModalParent();
    if ((mButtonFlags & kButtonClose) && layer)
    {
        manager->PostMessage(new TMessage(kCloseWindow, layer->GetIdText()));
        // Leaves the name of the closing button in a global that scripts can read.
        if (TWindowScript* script = manager->GetWindowScript())
            script->SetGlobalString("gReturnValue", GetName());
    }
    bool toParent = (mButtonFlags & kButtonSendToParent) != 0;
    TWindow* target = GetParent();
    if (toParent)
    {
        TModalWindow* top = manager->GetTopModal();
        // Worked out before the command runs, since the command may change which layer is on top.
        // Without a top layer the target is null.
        target = top ? top->GetParent() : nullptr;
    }
    TMessage* message = new TMessage(kButtonPress, GetName(), target);
    if (!mAction)
    {
        manager->PostMessage(message);
        return false;
    }
    mAction->Run(this);
    // Still attached, so the message goes out as usual. Otherwise the button's own parent may be
    // gone, and a message aimed at it is freed; one aimed above the top layer is still posted.
    if (IsUnderBaseScreen(this))
    {
        manager->PostMessage(message);
        return false;
    }
    // The command took the button's layer away.
    if (toParent)
        manager->PostMessage(message);
    else
        delete message;
    return true;
}
