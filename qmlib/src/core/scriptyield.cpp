// Whether a script state is suspended in a yield. The answer needs the runtime's
// call records, whose header cannot share a unit with the engine's string type.
#include "lua/state.h"

bool ScriptStateIsYielded(lua_State* L)
{
    return L && L->ci != L->base_ci && (L->ci->state & CI_YIELD) != 0;
}
