#include "game/framework/windowtypes.h"

void RegisterWindowTypes()
{
    RegisterFrameworkWindowTypes();
    RegisterScreensWindowTypes();
}
