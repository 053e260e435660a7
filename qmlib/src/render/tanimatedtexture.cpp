/*
 * Turns an animation description and its image into a shared texture that draws one frame at a
 * time. Get looks in the asset manager under a key of name, image and mask; on a miss it registers
 * a new object, reads the description through Load, then fetches the picture through LoadImages,
 * which needs the folder and names Load left behind. Draw narrows the caller's draw spec to the
 * current frame and hands it to TTexture. The current frame lives in the shared object, so one
 * user's choice also changes the size another user reads.
 */
#include "render/tanimatedtexture.h"

#include "files/assetindex.h"
#include "render/tdrawspec.h"
#include "render/ttexturedata.h"

namespace
{

// Its address is the class id.
const char kAnimatedTextureClass = 0;

// Asset maps load ".xml" and ".anm" names as animations.
TString AnimationAssetKey(const TString& name)
{
    // Image and mask stay empty here, as they do in the loader's call of Get, so both arrive at
    // the same key: "hero.xml" gives "hero.xml::".
    return MakeAnimationKey(name, TString(), TString());
}

std::shared_ptr<TAsset> LoadAnimationAsset(const TString& loadName)
{
    return TAnimatedTexture::Get(loadName);
}

// The constant exists only so that its initialiser runs with the other globals. ClassId is defined
// further down but is initialised from a constant address, so it already holds its value here.
const bool kAnimationKindRegistered = []
{
    TAssetKindHooks hooks;
    hooks.classId = TAnimatedTexture::ClassId;
    hooks.makeKey = AnimationAssetKey;
    hooks.load = LoadAnimationAsset;
    SetAssetKindHooks(kAssetAnimation, hooks);
    return true;
}();

TString FolderOf(const TString& name)
{
    const int slash = name.FindChar('/', TString::kReverse);
    const int backslash = name.FindChar('\\', TString::kReverse);
    // The later separator wins: in "a/b\c.xml" the slash is at 1 and the backslash at 3, so the
    // folder is "a/b\".
    const int last = slash > backslash ? slash : backslash;
    return last >= 0 ? name.Substr(0, last + 1) : TString();
}

} // namespace

const TClassId TAnimatedTexture::ClassId = &kAnimatedTextureClass;

TString MakeAnimationKey(const TString& name, const TString& image, const TString& mask)
{
    return name + TString(":") + image + TString(":") + mask;
}

bool TAnimatedTexture::IsKindOf(TClassId id) const
{
    return id == ClassId || TTexture::IsKindOf(id);
}

std::shared_ptr<TAnimatedTexture>
TAnimatedTexture::CreateAndRegister(const TString& name, const TString& image, const TString& mask)
{
    std::shared_ptr<TAnimatedTexture> texture = std::make_shared<TAnimatedTexture>();
    // Load takes the file name from this field, so it must be set before loading.
    texture->mAnimation.mName = name;
    if (TAssetManager* manager = CurrentAssetManager())
    {
        manager->AddAsset(MakeAnimationKey(name, image, mask), texture);
    }
    return texture;
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Get(const TString& name, const TString& image,
                                                        const TString& mask)
{
    if (TAssetManager* manager = CurrentAssetManager())
    {
        std::shared_ptr<TAsset> found = manager->FindAsset(MakeAnimationKey(name, image, mask));
        // A stored asset of another class does not count as a hit; a new animation is then made
        // under the same key.
        if (std::shared_ptr<TAnimatedTexture> animation = AssetCast<TAnimatedTexture>(found.get()))
        {
            return animation;
        }
    }
    std::shared_ptr<TAnimatedTexture> texture = CreateAndRegister(name, image, mask);
    if (!texture->Load(image, mask) || !texture->LoadImages())
    {
        return nullptr;
    }
    return texture;
}

bool TAnimatedTexture::Load(const TString& image, const TString& mask)
{
    const TString& name = mAnimation.mName;
    TString path;
    if (FileExists(name))
    {
        path = name;
    }
    else if (FileExists(name + TString(".xml")))
    {
        path = name + TString(".xml");
    }
    else if (FileExists(name + TString(".anm")))
    {
        path = name + TString(".anm");
    }
    else
    {
        return false;
    }

    bool ok;
    // Case is ignored, so "HERO.XML" goes to the XML reader. A file that exists but carries
    // neither extension is refused.
    if (path.Find(".xml", TString::kNoCase) >= 0)
    {
        ok = LoadXml(path);
    }
    else if (path.Find(".anm", TString::kNoCase) >= 0)
    {
        ok = LoadAnm(path);
    }
    else
    {
        return false;
    }
    if (ok)
    {
        // The overrides come after the reader because it fills the same fields. The folder can be
        // cut from the name instead of the path, since an added extension holds no separator.
        mAnimation.mFolder = FolderOf(name);
        if (image.Length() > 0)
        {
            mAnimation.mImageName = image;
        }
        if (mask.Length() > 0)
        {
            mAnimation.mMaskName = mask;
        }
    }
    return ok;
}

bool TAnimatedTexture::LoadXml(const TString& path)
{
    return ReadAnimationXml(path, mAnimation);
}

bool TAnimatedTexture::LoadAnm(const TString& path)
{
    return ReadAnimationAnm(path, mAnimation);
}

bool TAnimatedTexture::LoadImages()
{
    if (!mData)
    {
        return false;
    }
    // Set ahead of both load attempts below, so that either one sees it.
    mData->mFlags |= TTextureData::kAlpha;
    // For the name "anims/hero.xml" and the image "hero.png" the first try is "anims/hero.png",
    // the second plain "hero.png". An empty mask name stays empty, as the folder alone would pass
    // for a mask.
    const TString& folder = mAnimation.mFolder;
    // Only the second name's absence is a failure worth a log line; a
    // picture beside the animation that failed otherwise (logged with its
    // reason) is the answer.
    const TString mask = mAnimation.mMaskName.Length() > 0 ? folder + mAnimation.mMaskName : TString();
    bool missing = false;
    if (mData->Load(folder + mAnimation.mImageName, mask, false, &missing))
    {
        return true;
    }
    return missing && mData->Load(mAnimation.mImageName, mAnimation.mMaskName);
}

void TAnimatedTexture::SetFrame(int32_t index)
{
    if (index >= -1 && index < GetFrameCount())
    {
        mAnimation.mCurrentFrame = index;
    }
}

TRect TAnimatedTexture::GetFrameRect(int32_t index) const
{
    if (index < 0 || index >= GetFrameCount())
    {
        return TRect();
    }
    const TAnimationFrame& f = mAnimation.mFrames[index];
    return TRect(f.x, f.y, f.x + f.w, f.y + f.h);
}

TVec2 TAnimatedTexture::GetFrameRegistration(int32_t index) const
{
    if (index < 0 || index >= GetFrameCount())
    {
        return TVec2(0, 0);
    }
    const TAnimationFrame& f = mAnimation.mFrames[index];
    return TVec2(static_cast<float>(f.mRegX), static_cast<float>(f.mRegY));
}

int TAnimatedTexture::GetWidth() const
{
    // An animation without frames still has current frame 0, which fails the count test and gives
    // width 0.
    const int32_t current = mAnimation.mCurrentFrame;
    return current >= 0 && current < GetFrameCount() ? mAnimation.mFrames[current].w : 0;
}

int TAnimatedTexture::GetHeight() const
{
    const int32_t current = mAnimation.mCurrentFrame;
    return current >= 0 && current < GetFrameCount() ? mAnimation.mFrames[current].h : 0;
}

void TAnimatedTexture::Draw(const TDrawSpec& spec)
{
    const int32_t current = mAnimation.mCurrentFrame;
    if (current < 0 || current >= GetFrameCount())
    {
        return;
    }
    const TAnimationFrame& frame = mAnimation.mFrames[current];
    TDrawSpec out = spec;
    if (!(spec.mFlags & TDrawSpec::kRegPoint))
    {
        out.mFlags |= TDrawSpec::kRegPoint;
        out.mRegPoint = TVec2(static_cast<float>(frame.mRegX), static_cast<float>(frame.mRegY));
        if (spec.mFlags & TDrawSpec::kFlipX)
        {
            // A flip mirrors the registration point inside the frame: at x 10 in a frame 40 wide
            // it moves to 30.
            out.mRegPoint.x = static_cast<float>(GetWidth()) - out.mRegPoint.x;
        }
        if (spec.mFlags & TDrawSpec::kFlipY)
        {
            out.mRegPoint.y = static_cast<float>(GetHeight()) - out.mRegPoint.y;
        }
    }
    if (frame.HasTransform())
    {
        // The frame's matrix is the first factor, so it acts in the sprite's local space before
        // the caller's transform.
        out.mMatrix = Multiply(frame.GetMatrix(), out.mMatrix);
    }
    if (frame.w == 0)
    {
        return;
    }
    const TRect rect(frame.x, frame.y, frame.x + frame.w, frame.y + frame.h);
    if (spec.mFlags & TDrawSpec::kSourceRect)
    {
        // The caller's rectangle is relative to the frame, so it is shifted into image pixels and
        // then clipped. With a frame at x 100, 40 wide, a range of 10 to 60 becomes 110 to 160 and
        // is cut to 110 to 140; neighbouring frames in the image stay out.
        const TRect own = spec.mSourceRect;
        out.mSourceRect.Intersect(
            TRect(own.left + frame.x, own.top + frame.y, own.right + frame.x, own.bottom + frame.y), rect);
    }
    else
    {
        out.mFlags |= TDrawSpec::kSourceRect;
        out.mSourceRect = rect;
    }
    out.mAlpha = spec.mAlpha * frame.mAlpha;
    TTexture::Draw(out);
}
