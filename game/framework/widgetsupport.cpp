/*
 * Stateless helpers that look up the settings, string table or renderer afresh on each call. When
 * the service is absent, they return a neutral value or do nothing, so widgets can call them
 * without checking first.
 */
#include "game/framework/widgetsupport.h"

#include "app/tplatform.h"
#include "data/stringtable.h"
#include "game/framework/settings.h"
#include "render/trenderer.h"
#include "render/tsprite.h"

uint32_t GameFrameTime()
{
    Settings* settings = Settings::Get();
    return settings ? settings->GetFrameTime(false) : 0;
}

uint32_t RealFrameTime()
{
    Settings* settings = Settings::Get();
    return settings ? settings->GetFrameTime(true) : 0;
}

void PlayWidgetSound(const TString& name)
{
    if (Settings* settings = Settings::Get())
        settings->PlaySound(name);
}

TString GameText(const TString& label, const TString& a1, const TString& a2)
{
    TPlatform* platform = TPlatform::Get();
    TStringTable* table = platform ? platform->GetStringTable() : nullptr;
    return table ? table->GetStringLiteral(label, a1, a2) : TString(TStringTable::kMissingText);
}

TDrawSpec ParentSpec(const TSprite& sprite)
{
    const TSprite* parent = sprite.GetParent();
    return parent ? parent->GetSpec() : TDrawSpec();
}

void DrawSpriteTree(TSprite& root)
{
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer)
        return;
    // True only when this call opened the pass. A pass already open belongs to the caller, and
    // ending it here would cut off whatever the caller still has to draw.
    const bool began = renderer->Begin2d();
    root.Draw(TDrawSpec(), -1);
    if (began)
        renderer->End2d();
}
