// TImage: a window that shows one picture (optionally with a separate alpha
// mask) at its top-left corner, scaled, flipped, turned a quarter turn or
// faded. Scripts make it by the type name "Bitmap"; sliders use one as their
// thumb.
#pragma once

#include "ui/twindow.h"

#include <memory>

class TTexture;

class TImage : public TWindow
{
public:
    static const TClassId ClassId;
    // The creator of "Bitmap": a static image.
    static TWindow* Create();

    explicit TImage(bool isStatic = false);
    const char* GetClassName() const override { return "TImage"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~TImage() override;

    void Init(TWindowStyle& style) override;
    void Draw() override;

    // Sizes the window to the scaled picture (sides swapped when rotated).
    void SetTexture(const std::shared_ptr<TTexture>& texture, float scale);
    const std::shared_ptr<TTexture>& GetTexture() const { return mTexture; }
    // Opaque only at alpha 1 with a picture without an alpha channel.
    void SetAlpha(float alpha);
    // Bit 0 flips horizontally, bit 1 vertically.
    void SetDrawFlags(int flags);
    void SetRotated(bool rotated);

    float GetScale() const { return mScale; }
    float GetAlpha() const { return mAlpha; }
    int GetDrawFlags() const { return mDrawFlags; }
    bool IsRotated() const { return mRotated; }

private:
    void SizeToTexture();

    std::shared_ptr<TTexture> mTexture;
    float mScale;
    float mAlpha;
    int mDrawFlags;
    bool mRotated;
};
