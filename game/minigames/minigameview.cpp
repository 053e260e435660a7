/*
 * Reads a pending skip from the game state, counting an absent state as no skip, and restores the
 * generic cursor.
 */
#include "game/minigames/minigameview.h"

#include "app/tgamestate.h"
#include "game/minigames/puzzlesupport.h"

const TClassId MiniGameView::ClassId = &MiniGameView::ClassId;

bool MiniGameView::IsViewSkipped() const
{
    TGameState* state = TGameState::Get();
    return state && state->GetState("minigame_skip") == "1";
}

void MiniGameView::OnViewCovered()
{
    PuzzleSupport::SetGenericCursor();
}
