#include "game/screens/hubsupport.h"

#include "game/framework/curprofile.h"
#include "game/framework/hudbutton.h"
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

TString FirstUnfinished(const TLuaTable* levels)
{
    if (!levels)
        return TString();
    for (int i = 1; i <= levels->GetCount(); ++i)
    {
        const TString name = levels->GetStringAt(i);
        if (!Completed(name))
            return name;
    }
    return TString();
}

bool AllFinished(const TLuaTable* levels)
{
    if (!levels)
        return false;
    for (int i = 1; i <= levels->GetCount(); ++i)
        if (!Completed(levels->GetStringAt(i)))
            return false;
    return true;
}

std::shared_ptr<HudButton> MakePlaceButton(const TString& up, const TString& down, const TString& over,
                                           const TString& disabled, double x, double y)
{
    std::shared_ptr<HudButton> button = HudButton::Create(10, 0);
    button->SetImages(Picture(up), Picture(down), Picture(over), Picture(disabled));
    button->SetPosition(static_cast<float>(static_cast<int>(x)), static_cast<float>(static_cast<int>(y)));
    return button;
}

TVec2 SpritePoint(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}
