#include "game/minigames/minigameview.h"

#include "app/tgamestate.h"

const TClassId MiniGameView::ClassId = &MiniGameView::ClassId;

bool MiniGameView::IsViewSkipped() const
{
    TGameState* state = TGameState::Get();
    return state && state->GetState("minigame_skip") == "1";
}
