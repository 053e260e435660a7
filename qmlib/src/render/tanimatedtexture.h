// TAnimatedTexture: a texture that shows one frame of an animation cut from
// its image, so it can be the drawable of any sprite. A shared asset, loaded
// from an ".xml" or ".anm" description; the same name, image and mask give
// the same object while it lives. Every user sets the frame before drawing.
#pragma once

#include <memory>

#include "base/tvec.h"
#include "render/tanimationdata.h"
#include "render/ttexture.h"

class TAnimatedTexture : public TTexture
{
public:
    static const TClassId ClassId;

    TAnimatedTexture() = default;

    const char* GetClassName() const override { return "TAnimatedTexture"; }
    bool IsKindOf(TClassId id) const override;
    // Draws the current frame: its registration point unless the draw spec
    // brings one, its transform first, its rectangle (a draw spec's own source
    // rectangle is taken inside the frame) and its alpha.
    void Draw(const TDrawSpec& spec) override;
    // The current frame's size; 0 without one.
    int GetWidth() const override;
    int GetHeight() const override;

    // The animation of that name; image and mask, when not empty, replace
    // the names the description gives. Empty when it cannot be loaded.
    static std::shared_ptr<TAnimatedTexture> Get(const TString& name, const TString& image = TString(),
                                                 const TString& mask = TString());
    static std::shared_ptr<TAnimatedTexture> CreateAndRegister(const TString& name, const TString& image,
                                                               const TString& mask);

    // Finds and reads the description (the name, else name + ".xml", else
    // name + ".anm"), then applies the overrides.
    bool Load(const TString& image, const TString& mask);
    bool LoadXml(const TString& path);
    bool LoadAnm(const TString& path);
    // The image (and mask) with alpha forced, beside the description first.
    bool LoadImages();
    void WriteDefaultScript() { mAnimation.WriteDefaultScript(); }

    int32_t GetFrameCount() const { return mAnimation.GetFrameCount(); }
    // Ignores indexes outside -1 .. frame count - 1.
    void SetFrame(int32_t index);
    int32_t GetFrame() const { return mAnimation.mCurrentFrame; }
    // All zero for an index out of range.
    TRect GetFrameRect(int32_t index) const;
    TVec2 GetFrameRegistration(int32_t index) const;
    TString GetScriptText() const { return mAnimation.mScriptText; }
    TString GetFolder() const { return mAnimation.mFolder; }
    const TAnimationData& GetAnimation() const { return mAnimation; }

private:
    TAnimationData mAnimation;
};

// Name, ":", image, ":", mask.
TString MakeAnimationKey(const TString& name, const TString& image, const TString& mask);

// A shared pointer to the texture as T when it is one, else empty.
template <class T> std::shared_ptr<T> TextureCast(TTexture* texture)
{
    return AssetCast<T>(texture);
}
