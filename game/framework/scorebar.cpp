/*
 * Shows an integer score as delimited text and rewrites that text only when the number has
 * changed. SetValue just stores the capped number; Update compares it with the one last shown and
 * raises the change flag, and Refresh uses up the flag and sets text and colour.
 */
#include "game/framework/scorebar.h"

#include "game/framework/conversions.h"

namespace
{
// Its address is the class id.
const char kScoreBarClass = 0;
} // namespace

const TClassId ScoreBar::ClassId = &kScoreBarClass;

std::shared_ptr<ScoreBar> ScoreBar::Create(unsigned width, unsigned height, int alignment,
                                           const TString& font, int size, const TVec4& color, int layer)
{
    std::shared_ptr<ScoreBar> bar = std::make_shared<ScoreBar>(width, height, layer);
    bar->SetAlignment(alignment);
    bar->SetFont(font);
    bar->SetFontSize(size);
    bar->SetColor(color);
    bar->SetLayer(layer);
    return bar;
}

ScoreBar::ScoreBar(unsigned width, unsigned height, int layer) : TTextSprite(width, height, layer)
{
    SetFont("fonts/gilsans.mvec");
}

void ScoreBar::SetTexture(const std::shared_ptr<TTexture>& texture)
{
    // Without this, a second texture would leave the old image behind as another child.
    if (mBackground)
        RemoveChild(mBackground);
    mBackground = TSprite::Create(-1, texture);
    AddChild(mBackground);
}

void ScoreBar::SetValue(int value)
{
    // With the maximum at 999999, 1200000 is kept as 999999 while -50 stays -50.
    mValue = value > mMaximum ? mMaximum : value;
}

void ScoreBar::Update()
{
    if (mValue != mShown)
    {
        mShown = mValue;
        mChanged = true;
    }
    Refresh();
}

void ScoreBar::Refresh()
{
    if (!mChanged)
        return;
    mChanged = false;
    SetText(FormatNumberWithDelimiter(mShown, mMaximum));
    SetColor(mShown < 0 ? TVec4(1, 0, 0, 1) : TVec4(1, 1, 1, 1));
}
