/*
 * Runs the folder registrations in order; for a shared name, the last wins.
 */
#include "game/framework/windowtypes.h"

void RegisterWindowTypes()
{
    RegisterFrameworkWindowTypes();
    RegisterHiddenWindowTypes();
    RegisterScreensWindowTypes();
    RegisterMinigamesWindowTypes();
}
