// A plug-in module for the run-routine tests: its handler reports the stores it
// is offered on standard output and answers "pluginvalue" itself.
#include "app/tdllgamestate.h"

#include <cstdio>
#include <cstring>

namespace
{

void Destroy(TPluginHandler* self)
{
    delete self;
}

bool HandleEvent(TPluginHandler*, const char* key, const char* value)
{
    if (std::strcmp(key, "cmdline") == 0)
        std::printf("plugin cmdline %s\n", value);
    return false;
}

const char* GetValue(TPluginHandler*, const char* key, const char* value)
{
    return std::strcmp(key, "pluginvalue") == 0 ? "from plugin" : value;
}

bool No(TPluginHandler*)
{
    return false;
}

const TPluginHandlerTable kTable = {Destroy, HandleEvent, GetValue, No, No, No, No};

} // namespace

extern "C" __attribute__((visibility("default"))) TPluginHandler* CreateHandler()
{
    return new TPluginHandler{&kTable};
}

extern "C" __attribute__((visibility("default"))) void DestroyHandler(TPluginHandler* handler)
{
    if (handler && handler->table)
        handler->table->destroy(handler);
}
