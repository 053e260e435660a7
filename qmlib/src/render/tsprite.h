// TSprite: the node of the 2-D scene graph. A sprite shows an optional
// drawable with its own draw state and owns children kept sorted by layer;
// children with negative layers draw behind the sprite's own image. Mouse
// handling asks HitTest, which tests real pixels by drawing the sprite into a
// tiny render texture. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "base/trect.h"
#include "data/asset.h"
#include "render/tdrawspec.h"

class TTexture;

class TSprite : public std::enable_shared_from_this<TSprite>
{
public:
    static const TClassId ClassId;

    // A new sprite held by a shared pointer, showing the drawable when one is given.
    static std::shared_ptr<TSprite> Create(int layer, const std::shared_ptr<TTexture>& drawable = nullptr);

    explicit TSprite(int layer);
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    virtual const char* GetClassName() const { return "TSprite"; }
    virtual bool IsKindOf(TClassId id) const { return id == ClassId; }
    virtual ~TSprite();
    // Depth 0 is this sprite alone, n > 0 n levels of children, negative the
    // whole subtree.
    virtual void Draw(const TDrawSpec& parent, int depth);
    // False when the child is not one of this sprite's.
    virtual bool RemoveChild(const std::shared_ptr<TSprite>& child);
    // The drawn quad's bounding box united with the children's, in the
    // parent spec's space; with nothing to draw the empty rectangle that any
    // union replaces.
    virtual void GetBounds(TRect& out, const TDrawSpec& parent, int depth);
    // The bounds test alone for a negative threshold, else whether the pixel
    // under (x, y) has at least that alpha.
    virtual bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth);
    virtual void SetTexture(const std::shared_ptr<TTexture>& drawable);
    // Stable sort by ascending layer.
    virtual void SortChildren();

    // Takes the child from its old parent first; adding an own child again
    // changes nothing.
    void AddChild(const std::shared_ptr<TSprite>& child);
    void RemoveAllChildren();

    TSprite* GetParent() const { return mParent; }
    const std::vector<std::shared_ptr<TSprite>>& GetChildren() const { return mChildren; }
    int GetLayer() const { return mLayer; }
    void SetLayer(int layer);
    bool IsVisible() const { return mVisible; }
    void SetVisible(bool visible) { mVisible = visible; }
    std::shared_ptr<TTexture> GetTexture() const { return mDrawable; }

    TDrawSpec& GetSpec() { return mSpec; }
    const TDrawSpec& GetSpec() const { return mSpec; }
    void SetSpec(const TDrawSpec& spec) { mSpec = spec; }
    void SetPosition(float x, float y);
    void SetPositionInt(int x, int y);
    void GetPositionInt(int* x, int* y) const;
    void SetAlpha(float alpha) { mSpec.mAlpha = alpha; }

    // Sprites of every class alive in the process.
    static int GetLiveCount();
    // The empty rectangle GetBounds answers for a sprite with nothing to draw.
    static const TRect kEmptyBounds;

protected:
    TSprite* mParent = nullptr;
    bool mVisible = true;
    int mLayer;
    std::shared_ptr<TTexture> mDrawable;
    TDrawSpec mSpec{TVec2(0, 0), 1.0f, 1.0f, 0};
    std::vector<std::shared_ptr<TSprite>> mChildren;
};

// A shared pointer to the sprite as T when it is one, else empty.
template <class T> std::shared_ptr<T> SpriteCast(TSprite* sprite)
{
    if (!sprite || !sprite->IsKindOf(T::ClassId))
        return std::shared_ptr<T>();
    return std::static_pointer_cast<T>(sprite->weak_from_this().lock());
}
