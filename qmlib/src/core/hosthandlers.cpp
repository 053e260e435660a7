#include "core/hosthandlers.h"

namespace
{
bool gDrovelHostMode = false;
}

bool IsDrovelHostMode()
{
    return gDrovelHostMode;
}

void SetDrovelHostMode(bool on)
{
    gDrovelHostMode = on;
}
