// A plug-in module whose handler object lacks its table of operations: it must be
// refused, and no operation may be asked of the object.
#include "app/tdllgamestate.h"

extern "C" __attribute__((visibility("default"))) TPluginHandler* CreateHandler()
{
    return new TPluginHandler{nullptr};
}

extern "C" __attribute__((visibility("default"))) void DestroyHandler(TPluginHandler* handler)
{
    delete handler;
}
