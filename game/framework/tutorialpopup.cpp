/*
 * A tutorial question window that reports its answer through the game state instead of calling
 * back. The constructor gives the window script two functions for the buttons, and PostInit fills
 * the header and body from labels that other code has put in the game state beforehand. While the
 * popup is up, Update requests redraws and keeps the frame time current.
 */
#include "game/framework/tutorialpopup.h"

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "ui/tluabinding.h"
#include "ui/ttext.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

// Stores 1 under the key. Without a game state the click is dropped.
void SetAnswer(const char* key)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, 1);
}

// The answers touch no window, so the globals stay harmless after the
// popup is gone.
void OnBtnYesClick()
{
    SetAnswer("tut_popup_yes");
}

void OnBtnNoClick()
{
    SetAnswer("tut_popup_no");
}

// The child's text becomes the label's text named by the game-state key,
// when the key is set and the child is a text window.
void FillText(TWindow* parent, const char* child, const char* key)
{
    TGameState* state = TGameState::Get();
    const TString label = state ? state->GetState(key) : TString();
    if (label.Length() == 0)
        return;
    // A child that is missing or is not a TText is skipped and keeps what it has.
    TWindow* window = parent->FindChild(child, -1);
    if (window && window->IsKindOf(TText::ClassId))
        static_cast<TText*>(window)->SetText(GameText(label));
}

} // namespace

const TClassId TutorialPopup::ClassId = reinterpret_cast<TClassId>(&TutorialPopup::Create);

TWindow* TutorialPopup::Create()
{
    return new TutorialPopup;
}

TutorialPopup::TutorialPopup()
{
    // The functions are registered with the script's Lua state under global names, so a second
    // popup registers the same two again.
    if (TWindowManager* manager = TWindowManager::Get())
        if (TWindowScript* script = manager->GetWindowScript())
        {
            RegisterLuaFunction(script->GetState(), "TutorialPopupOnBtnYesClick", &OnBtnYesClick);
            RegisterLuaFunction(script->GetState(), "TutorialPopupOnBtnNoClick", &OnBtnNoClick);
        }
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(true);
}

TutorialPopup::~TutorialPopup() = default;

void TutorialPopup::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    StartAnimation(16, true, true, false);
}

void TutorialPopup::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    FillText(this, "header", "tutorial_popup_header");
    FillText(this, "bodytext", "tutorial_popup_body");
}

// Updating the frame time here keeps the Settings clock moving while the popup is open.
bool TutorialPopup::Update()
{
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetDirty();
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    return true;
}
