// ScoreBar: a score as text with thousands delimiters over a background
// image; white, red when negative.
#pragma once

#include <memory>

#include "ui/ttextsprite.h"

class ScoreBar : public TTextSprite
{
public:
    static const TClassId ClassId;
    static constexpr int kMaximum = 999999;

    static std::shared_ptr<ScoreBar> Create(unsigned width, unsigned height, int alignment,
                                            const TString& font, int size, const TVec4& color, int layer);

    ScoreBar(unsigned width, unsigned height, int layer);

    const char* GetClassName() const override { return "ScoreBar"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TTextSprite::IsKindOf(id); }
    // The image becomes a background child drawn under the text; the text
    // sprite itself keeps no drawable.
    void SetTexture(const std::shared_ptr<TTexture>& texture) override;

    // Capped at the maximum; there is no lower limit.
    void SetValue(int value);
    int GetValue() const { return mValue; }
    // Once per frame: the text follows a changed value.
    void Update();
    void Refresh();
    std::shared_ptr<TSprite> GetBackground() const { return mBackground; }

private:
    int mShown = -1;
    int mValue = 0;
    int mMaximum = kMaximum;
    bool mChanged = false;
    std::shared_ptr<TSprite> mBackground;
};
