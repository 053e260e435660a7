// A plug-in module that makes handlers but cannot free them: it must be refused.
#include "app/tdllgamestate.h"

extern "C" __attribute__((visibility("default"))) TPluginHandler* CreateHandler()
{
    return nullptr;
}
