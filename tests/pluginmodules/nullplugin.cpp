// A plug-in module with both exports whose "CreateHandler" makes no handler: it
// must be refused.
#include "app/tdllgamestate.h"

extern "C" __attribute__((visibility("default"))) TPluginHandler* CreateHandler()
{
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) void DestroyHandler(TPluginHandler*) {}
