/*
 * Keeps the installed screen changer in one pointer, null until set.
 */
#include "game/framework/screenchanger.h"

namespace
{
ScreenChanger* gChanger = nullptr;
}

ScreenChanger* GetScreenChanger()
{
    return gChanger;
}

void SetScreenChanger(ScreenChanger* changer)
{
    gChanger = changer;
}
