/*
 * Measures a list of levels against the current profile, walking it in order up to the first level
 * not completed, and makes the shared place buttons. Without a profile no level counts as
 * completed, so a list with entries is never finished and its first name is the answer.
 */
#include "game/screens/hubsupport.h"

#include <cmath>

#include "game/framework/contentvalues.h"
#include "game/framework/curprofile.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindow.h"
#include "ui/twindowmanager.h"

namespace
{

bool Completed(const TString& level)
{
    CurProfile* profile = CurProfile::Get();
    return profile && profile->IsLevelCompleted(level);
}

std::shared_ptr<TTexture> Picture(const TString& name)
{
    return name.Length() > 0 ? TTexture::Get(name) : nullptr;
}

} // namespace

TString FirstUnfinished(const TLuaTable* levels, const char* key)
{
    const int count = ContentCount(levels, kContentListLimit, CurrentLevelName(), key);
    for (int i = 1; i <= count; ++i)
    {
        const TString name = levels->GetStringAt(i);
        if (!Completed(name))
            return name;
    }
    return TString();
}

bool AllFinished(const TLuaTable* levels, const char* key)
{
    // Without this test a missing list would look like an empty one: the loop would not run and
    // the result would be true.
    if (!levels)
        return false;
    const int count = ContentCount(levels, kContentListLimit, CurrentLevelName(), key);
    for (int i = 1; i <= count; ++i)
        if (!Completed(levels->GetStringAt(i)))
            return false;
    return true;
}

std::shared_ptr<HudButton> MakePlaceButton(const TString& up, const TString& down, const TString& over,
                                           const TString& disabled, float x, float y)
{
    std::shared_ptr<HudButton> button = HudButton::Create(10, 0);
    button->SetImages(Picture(up), Picture(down), Picture(over), Picture(disabled));
    // trunc cuts toward zero: 12.9 becomes 12, and -12.9 becomes -12.
    button->SetPosition(std::trunc(x), std::trunc(y));
    return button;
}

TString CurrentLevelName()
{
    LevelManager* levels = LevelManager::Get();
    return levels ? levels->GetCurrentLevel() : TString();
}

TVec2 SpritePoint(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}
