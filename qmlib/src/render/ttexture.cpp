/*
 * Turns picture files, picture and mask pairs, and blank surfaces into shared textures and draws
 * them as 2-D quads. The factories build a key, return the asset already registered under it, or
 * else register a new texture, set its data flags and then load; a failed load gives null. Pixel
 * work goes to the texture data the object owns, which may be null, so the methods check it first.
 * Calls that may alter pixels take a new content serial from one counter shared by the process.
 * Drawing builds four vertices from a draw spec and hands them to the current renderer.
 */
#include "render/ttexture.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "render/tdrawspec.h"
#include "app/tplatform.h"
#include "render/trenderer.h"
#include "render/ttexturedata.h"
#include "render/rendererlink.h"

namespace
{

// The key is the object's address in hex, so it is unique only while the texture lives: one at
// 0x1f40 gets "1f40:tex:r".
TString GeneratedKey(const TTexture* texture)
{
    return TString::Format("%lx:tex:r", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(texture)));
}

// Gives null while there is no renderer or no display handler; the texture then exists without
// data, reports size 0 and draws nothing.
TTextureData* NewTextureData()
{
    TRenderer* renderer = TRenderer::Get();
    TDxDisplayHandler* handler = renderer ? renderer->GetDisplayHandler() : nullptr;
    return handler ? rendererlink::CreateTextureData(handler) : nullptr;
}

} // namespace

namespace
{
// Its address is the class id.
const char kTextureClass = 0;
} // namespace

const TClassId TTexture::ClassId = &kTextureClass;

TAssetManager* CurrentAssetManager()
{
    if (TAssetManager* manager = GetAssetManager())
    {
        return manager;
    }
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetAssetManager() : nullptr;
}

namespace
{

// Asset maps load ".png", ".jpg" and ".jp2" names as textures.
TString TextureAssetKey(const TString& name)
{
    // Must build the same key as Get with options 0, which the load hook calls, so that a lookup
    // through the hooks finds the loaded texture.
    return MakeTextureKey(name, false, false, false);
}

std::shared_ptr<TAsset> LoadTextureAsset(const TString& loadName)
{
    return TTexture::Get(loadName, 0);
}

// The value itself carries nothing; initialising it runs the lambda, which registers the texture
// hooks during static initialisation.
const bool kTextureKindRegistered = []
{
    TAssetKindHooks hooks;
    hooks.classId = TTexture::ClassId;
    hooks.makeKey = TextureAssetKey;
    hooks.load = LoadTextureAsset;
    SetAssetKindHooks(kAssetTexture, hooks);
    return true;
}();

} // namespace

// Backslashes become slashes so both spellings of a path share one asset. The suffixes come in a
// fixed order: "ui\a.png" with alpha and mipmap gives "ui/a.png:a:m:tex".
TString MakeTextureKey(const TString& name, bool alpha, bool mipmap, bool surface)
{
    TString key = name;
    key.Replace("\\", "/", TString::kAll);
    if (alpha)
    {
        key += TString(":a");
    }
    if (mipmap)
    {
        key += TString(":m");
    }
    if (surface)
    {
        key += TString(":s");
    }
    key += TString(":tex");
    return key;
}

// Both names are part of the key, so one image with two different masks makes two assets: "a.png"
// with "b.png" and mipmaps gives "a.png:b.png:m:tex".
TString MakeMaskedTextureKey(const TString& image, const TString& mask, bool mipmap, bool surface)
{
    TString key = image + TString(":") + mask;
    if (mipmap)
    {
        key += TString(":m");
    }
    if (surface)
    {
        key += TString(":s");
    }
    key += TString(":tex");
    return key;
}

namespace
{
// Textures may be loaded off the main thread.
std::atomic<uint64_t> sContentSerials{0};
} // namespace

TTexture::TTexture() : mData(NewTextureData()), mContentSerial(++sContentSerials) {}

TTexture::~TTexture()
{
    // A generated texture's key names its address, which a later texture may reuse.
    if (mData && mData->mName.Length() == 0)
    {
        if (TAssetManager* manager = CurrentAssetManager())
        {
            manager->RemoveAsset(GeneratedKey(this));
        }
    }
    delete mData;
    mData = nullptr;
}

bool TTexture::IsKindOf(TClassId id) const
{
    return id == ClassId || TAsset::IsKindOf(id);
}

// Takes the next number of the shared counter instead of adding one to its own, which could land
// on a number another texture holds.
void TTexture::MarkContentChanged()
{
    mContentSerial = ++sContentSerials;
}

void TTexture::ReleaseSurface()
{
    MarkContentChanged();
    if (mData)
    {
        mData->ReleaseSurface();
    }
}

void TTexture::RestoreSurface()
{
    MarkContentChanged();
    if (mData)
    {
        mData->Restore();
    }
}

// Registration happens before any pixels are loaded. The manager holds the asset weakly, so the
// returned pointer keeps it alive; when a factory fails and drops that pointer, the texture goes
// too.
std::shared_ptr<TTexture> TTexture::CreateAndRegister(const TString& key)
{
    std::shared_ptr<TTexture> texture(new TTexture());
    TString registered = key.Length() > 0 ? key : GeneratedKey(texture.get());
    if (TAssetManager* manager = CurrentAssetManager())
    {
        manager->AddAsset(registered, texture);
    }
    return texture;
}

// Without a manager nothing is ever found, so each Get then loads a fresh texture of its own.
std::shared_ptr<TTexture> TTexture::Find(const TString& key)
{
    TAssetManager* manager = CurrentAssetManager();
    if (!manager)
    {
        return nullptr;
    }
    std::shared_ptr<TAsset> asset = manager->FindAsset(key);
    return AssetCast<TTexture>(asset.get());
}

std::shared_ptr<TTexture> TTexture::Get(const TString& name, int options)
{
    TString key = MakeTextureKey(name, (options & kForceAlpha) != 0, (options & kMipmap) != 0, false);
    if (std::shared_ptr<TTexture> found = Find(key))
    {
        return found;
    }
    std::shared_ptr<TTexture> texture = CreateAndRegister(key);
    TTextureData* data = texture->mData;
    if (!data)
    {
        return nullptr;
    }
    // The flags must be set before Load, which reads them to choose the format. Force alpha wins
    // when both force bits are given.
    if (options & kForceAlpha)
    {
        data->mFlags |= TTextureData::kAlpha;
    }
    else if (options & kForceNoAlpha)
    {
        data->mFlags &= static_cast<uint8_t>(~TTextureData::kAlpha);
    }
    else
    {
        // Lets a PNG or JPEG-2000 decoder's answer set or clear the alpha flag; a plain JPEG
        // leaves it as it is.
        data->mFlags |= TTextureData::kAlphaFromImage;
    }
    if (options & kMipmap)
    {
        data->mFlags |= TTextureData::kMipmap;
    }
    // Even with no mask named, a JPEG can pick one up when "automergemask" is on: "a.jpg" looks
    // for "a.mask.png".
    if (!data->Load(name, TString()))
    {
        return nullptr;
    }
    return texture;
}

std::shared_ptr<TTexture> TTexture::GetWithMask(const TString& image, const TString& mask, int options)
{
    TString key = MakeMaskedTextureKey(image, mask, (options & kMipmap) != 0, false);
    if (std::shared_ptr<TTexture> found = Find(key))
    {
        return found;
    }
    std::shared_ptr<TTexture> texture = CreateAndRegister(key);
    TTextureData* data = texture->mData;
    if (!data)
    {
        return nullptr;
    }
    // Alpha is set without the flag that lets the image decide, so an opaque picture cannot clear
    // it before the mask is merged.
    data->mFlags |= TTextureData::kAlpha;
    if (options & kMipmap)
    {
        data->mFlags |= TTextureData::kMipmap;
    }
    if (!data->Load(image, mask))
    {
        return nullptr;
    }
    return texture;
}

std::shared_ptr<TTexture> TTexture::GetSurfaceImage(const TString& name)
{
    TString key = MakeTextureKey(name, false, false, true);
    if (std::shared_ptr<TTexture> found = Find(key))
    {
        return found;
    }
    std::shared_ptr<TTexture> texture = CreateAndRegister(key);
    TTextureData* data = texture->mData;
    if (!data)
    {
        return nullptr;
    }
    // A plain surface gets a power of two for each side on its own, even on devices that need
    // square textures: 300 x 100 is stored as 512 x 128. Draw refuses such a texture.
    data->mFlags |= TTextureData::kSurface | TTextureData::kAlphaFromImage;
    if (!data->Load(name, TString()))
    {
        return nullptr;
    }
    return texture;
}

std::shared_ptr<TTexture> TTexture::CreateEmpty(int width, int height, bool alpha)
{
    // The empty key makes the texture register under its address.
    std::shared_ptr<TTexture> texture = CreateAndRegister(TString());
    TTextureData* data = texture->mData;
    if (!data)
    {
        return nullptr;
    }
    if (alpha)
    {
        data->mFlags |= TTextureData::kAlpha;
    }
    data->mFlags |= TTextureData::kGenerated;
    if (!data->Create(width, height, true))
    {
        return nullptr;
    }
    return texture;
}

bool TTexture::Lock(uint32_t*& pixels, int& pitch)
{
    MarkContentChanged();
    return mData && mData->Lock(&pixels, &pitch);
}

void TTexture::Unlock()
{
    // Marked again after Lock, because pixels are written between the two calls; a serial read
    // during the lock would otherwise still match afterwards.
    MarkContentChanged();
    if (mData)
    {
        mData->Unlock();
    }
}

void TTexture::Clear()
{
    MarkContentChanged();
    if (mData)
    {
        mData->Clear();
    }
}

bool TTexture::HasAlpha() const
{
    return mData && (mData->mFlags & TTextureData::kAlpha);
}

bool TTexture::IsSurface() const
{
    return mData && (mData->mFlags & TTextureData::kSurface);
}

int TTexture::GetWidth() const
{
    return mData ? mData->mImageWidth : 0;
}

int TTexture::GetHeight() const
{
    return mData ? mData->mImageHeight : 0;
}

// Margins are half the spare space rounded down, so an odd difference loses a pixel that the
// rounding to even brings back: width 301 in 512 has margin 105, and 301 + 210 + 1 gives 512.
void TTexture::GetSurfaceSize(int* width, int* height) const
{
    *width = mData ? (mData->mImageWidth + 2 * mData->mMarginX + 1) & ~1 : 0;
    *height = mData ? (mData->mImageHeight + 2 * mData->mMarginY + 1) & ~1 : 0;
}

// Does nothing while the renderer is drawing. The target's serial changes before the copy,
// whatever its outcome.
void TTexture::CopyTo(int x, int y, const TRect* source, const std::shared_ptr<TTexture>& target)
{
    TRenderer* renderer = TRenderer::Peek();
    if (!mData || (renderer && renderer->IsDrawing()))
    {
        return;
    }
    if (target)
        target->MarkContentChanged();
    if (!source)
    {
        mData->CopyTo(x, y, nullptr, target);
        return;
    }
    // On a 64 x 64 image the source (-8, 10, 100, 50) becomes (0, 10, 64, 50).
    TRect clamped(std::max(source->left, 0), std::max(source->top, 0),
                  std::min(source->right, mData->mImageWidth), std::min(source->bottom, mData->mImageHeight));
    mData->CopyTo(x, y, &clamped, target);
}

void TTexture::DrawAt(float x, float y, float alpha, float scale, float rotation, int flags)
{
    TRenderer* renderer = TRenderer::Peek();
    if (!mData || !renderer || !renderer->Is2d())
    {
        return;
    }
    TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
    // The image turns about its local origin while staying at (x, y).
    spec.mMatrix.Rotate(rotation);
    Draw(spec);
}

void TTexture::Draw(const TDrawSpec& spec)
{
    TRenderer* renderer = TRenderer::Peek();
    if (!mData || !renderer || !renderer->Is2d() || IsSurface())
    {
        return;
    }
    TRect source(0, 0, mData->mImageWidth, mData->mImageHeight);
    if (spec.mFlags & TDrawSpec::kSourceRect)
    {
        source = spec.mSourceRect;
    }
    float w = static_cast<float>(source.right - source.left);
    float h = static_cast<float>(source.bottom - source.top);
    // Corners are relative to the draw position: the registration point lies on it, or else the
    // centre. A 64 x 32 source without one runs from (-32, -16) to (32, 16).
    TVec2 p0 = (spec.mFlags & TDrawSpec::kRegPoint) ? -spec.mRegPoint : TVec2(-w / 2, -h / 2);
    TVec2 corners[4] = {p0, p0 + TVec2(w, 0), p0 + TVec2(w, h), p0 + TVec2(0, h)};
    // Flips swap corner positions while the texture coordinates keep their order, so the picture
    // mirrors inside the same rectangle, even with an off-centre registration point.
    if (spec.mFlags & TDrawSpec::kFlipY)
    {
        std::swap(corners[0].y, corners[2].y);
        std::swap(corners[1].y, corners[3].y);
    }
    if (spec.mFlags & TDrawSpec::kFlipX)
    {
        std::swap(corners[0].x, corners[1].x);
        std::swap(corners[2].x, corners[3].x);
    }
    float sw = static_cast<float>(mData->mSurfaceWidth);
    float sh = static_cast<float>(mData->mSurfaceHeight);
    TVec2 uv[2] = {TVec2(source.left / sw, source.top / sh), TVec2(source.right / sw, source.bottom / sh)};
    TVertex vertices[4];
    BuildQuadVertices(TVec2(0, 0), vertices, corners, uv, spec.mMatrix, spec.mAlpha, spec.mColor.x,
                      spec.mColor.y, spec.mColor.z);

    // Read again only when the settings changed: every draw asks.
    static uint64_t cullingGeneration = ~uint64_t(0);
    static bool culling = false;
    // The initial all-ones generation differs from any ordinary count, so the first draw reads the
    // setting.
    if (cullingGeneration != TPlatform::GetSettingsGeneration())
    {
        cullingGeneration = TPlatform::GetSettingsGeneration();
        culling = GetSettingBool("softwaretextureculling");
    }
    if (culling)
    {
        TRect clip = renderer->GetClipRect();
        // A clip rectangle without width turns culling off for this draw.
        if (clip.right > clip.left)
        {
            TRect viewport = renderer->GetViewport();
            // The vertices count from the viewport's corner, so the clip must too: clip left 120
            // with viewport left 100 becomes 20.
            clip = TRect(clip.left - viewport.left, clip.top - viewport.top, clip.right - viewport.left,
                         clip.bottom - viewport.top);
            // The bounding box of the transformed corners can be larger than a rotated quad, so
            // some unseen quads still draw, but no visible one is dropped.
            float minX = vertices[0].x, maxX = vertices[0].x, minY = vertices[0].y, maxY = vertices[0].y;
            for (const TVertex& v : vertices)
            {
                minX = std::min(minX, v.x);
                maxX = std::max(maxX, v.x);
                minY = std::min(minY, v.y);
                maxY = std::max(maxY, v.y);
            }
            // Touching edges still draw.
            if (minX > clip.right || maxX < clip.left || minY > clip.bottom || maxY < clip.top)
            {
                // Leaves before the texture and blend mode are set, so a culled draw does not
                // touch the renderer's state.
                return;
            }
        }
    }

    // Needs the texture to be held by a shared pointer, as the factories arrange; shared_from_this
    // throws otherwise.
    renderer->SetTexture(std::static_pointer_cast<TTexture>(shared_from_this()));
    // With -1 the renderer's current blend mode stays in force.
    if (spec.mBlendMode != -1)
    {
        renderer->SetBlendMode(spec.mBlendMode);
    }
    TVertexSet set;
    set.SetLVertices(vertices, 4);
    // The corners run round the quad, so the fan makes triangles 0-1-2 and 0-2-3.
    renderer->DrawVertices(TRenderer::kTriangleFan, set);
}
