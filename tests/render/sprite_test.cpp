// The sprite scene graph without a display: drawing order, combined draw
// state, bounds, the bounds part of the hit test and the live-sprite count.
#include "render/tsprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tplatform.h"
#include "render/trenderer.h"
#include "render/ttexture.h"

namespace
{

// A drawable that records who drew and with which state.
class RecordingTexture : public TTexture
{
public:
    // The log is borrowed, not owned, so it must outlive the texture. The default size of 100 x 50
    // is what the bounds tests calculate with.
    RecordingTexture(std::vector<std::string>* log, std::string name, int width = 100, int height = 50)
        : mLog(log), mName(std::move(name)), mWidth(width), mHeight(height)
    {
    }
    void Draw(const TDrawSpec& spec) override
    {
        mLog->push_back(mName);
        // Keeps a copy of the state that reached the image after the parents' state was combined
        // in. A later draw overwrites it.
        mLast = spec;
    }
    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }

    TDrawSpec mLast;

private:
    std::vector<std::string>* mLog;
    std::string mName;
    int mWidth, mHeight;
};

class SpriteTest : public ::testing::Test
{
protected:
    // Settings and the renderer are shared by the whole program, so a value such as
    // "hittestchildren" would otherwise leak into the next test.
    void TearDown() override
    {
        TPlatform::ClearSettings();
        TRenderer::Shutdown();
    }

    std::shared_ptr<RecordingTexture> Texture(const std::string& name, int w = 100, int h = 50)
    {
        return std::make_shared<RecordingTexture>(&mLog, name, w, h);
    }
    std::shared_ptr<TSprite> Sprite(int layer, const std::string& name)
    {
        return TSprite::Create(layer, Texture(name));
    }
    // Clears the log first, so that it holds the order of this draw alone. A depth of -1 draws the
    // whole tree, 0 the root without its children.
    void DrawRoot(const std::shared_ptr<TSprite>& root, int depth = -1)
    {
        mLog.clear();
        root->Draw(TDrawSpec(), depth);
    }

    std::vector<std::string> mLog;
};

using Order = std::vector<std::string>;

} // namespace

TEST_F(SpriteTest, NegativeLayersDrawBehindTheParentsImage)
{
    std::shared_ptr<TSprite> parent = Sprite(0, "parent");
    parent->AddChild(Sprite(2, "2"));
    parent->AddChild(Sprite(-1, "-1"));
    parent->AddChild(Sprite(0, "0"));
    DrawRoot(parent);
    // The children were added as 2, -1, 0, so the order comes from their layers. Layer 0 already
    // draws in front of the parent's image.
    EXPECT_EQ(mLog, (Order{"-1", "parent", "0", "2"}));

    // Depth 0: the sprite's own image alone.
    DrawRoot(parent, 0);
    EXPECT_EQ(mLog, (Order{"parent"}));
}

TEST_F(SpriteTest, EqualLayersKeepTheirInsertionOrderThroughResorts)
{
    // Has no image, so the log lists the children only.
    std::shared_ptr<TSprite> parent = TSprite::Create(0);
    std::shared_ptr<TSprite> third = Sprite(5, "third");
    parent->AddChild(Sprite(1, "first"));
    parent->AddChild(third);
    parent->AddChild(Sprite(1, "second"));
    DrawRoot(parent);
    EXPECT_EQ(mLog, (Order{"first", "second", "third"}));

    third->SetLayer(1);
    DrawRoot(parent);
    // "third" was added before "second" but still draws last: ties keep the order the list had
    // after the previous sort, not the order of the AddChild calls.
    EXPECT_EQ(mLog, (Order{"first", "second", "third"}));
    third->SetLayer(0);
    DrawRoot(parent);
    EXPECT_EQ(mLog, (Order{"third", "first", "second"}));
    third->SetLayer(3);
    DrawRoot(parent);
    EXPECT_EQ(mLog, (Order{"first", "second", "third"}));
}

TEST_F(SpriteTest, AChildHasOneParent)
{
    std::shared_ptr<TSprite> a = TSprite::Create(0);
    std::shared_ptr<TSprite> b = TSprite::Create(0);
    std::shared_ptr<TSprite> child = Sprite(0, "child");
    a->AddChild(child);
    // Adding a child to the parent it already has must not list it twice.
    a->AddChild(child);
    EXPECT_EQ(a->GetChildren().size(), 1u);
    EXPECT_EQ(child->GetParent(), a.get());

    b->AddChild(child);
    EXPECT_TRUE(a->GetChildren().empty());
    EXPECT_EQ(child->GetParent(), b.get());
    // Only the current parent can remove a child; here that is b, so a reports false and changes
    // nothing.
    EXPECT_FALSE(a->RemoveChild(child));

    // The old parent's list holding the last reference does not lose it.
    std::weak_ptr<TSprite> weak = child;
    child.reset();
    // The argument refers to the entry in b's own list, which the move erases. That entry is the
    // sprite's last owner after the reset above, so AddChild has to hold a reference of its own
    // before detaching.
    a->AddChild(b->GetChildren().front());
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(b->GetChildren().empty());

    EXPECT_TRUE(a->RemoveChild(weak.lock()));
    // The pointer from lock() was a temporary, so once the list entry is gone nothing owns the
    // sprite.
    EXPECT_TRUE(weak.expired());
}

TEST_F(SpriteTest, InvisibleSpritesHideTheirChildren)
{
    std::shared_ptr<TSprite> parent = Sprite(0, "parent");
    parent->AddChild(Sprite(1, "child"));
    parent->SetVisible(false);
    DrawRoot(parent);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(SpriteTest, ChildrenCombineTheirStateWithTheParents)
{
    std::shared_ptr<TSprite> parent = Sprite(0, "parent");
    // Kept apart from the sprite so that the state it was drawn with can be read afterwards.
    std::shared_ptr<RecordingTexture> image = Texture("child");
    std::shared_ptr<TSprite> child = TSprite::Create(0, image);
    parent->AddChild(child);
    parent->SetAlpha(0.5f);
    parent->SetPosition(100, 10);
    parent->GetSpec().mFlags = TDrawSpec::kFlipX | TDrawSpec::kSourceRect;
    parent->GetSpec().mBlendMode = TRenderer::kBlendAdditive;
    parent->GetSpec().mColor = TVec4(1, 0, 0, 1);
    child->SetAlpha(0.5f);
    child->SetPosition(5, 6);
    child->GetSpec().mFlags = TDrawSpec::kFlipX | TDrawSpec::kFlipY | TDrawSpec::kRegPoint;
    DrawRoot(parent);

    const TDrawSpec& spec = image->mLast;
    // Alphas multiply down the tree: 0.5 x 0.5.
    EXPECT_FLOAT_EQ(spec.mAlpha, 0.25f);
    // Flips toggle down the tree; the parent's source-rectangle bit does not.
    EXPECT_EQ(spec.mFlags, TDrawSpec::kFlipY | TDrawSpec::kRegPoint);
    // The child has set no blend mode, so it takes the parent's; its own mode wins once it is set,
    // as the second draw shows.
    EXPECT_EQ(spec.mBlendMode, TRenderer::kBlendAdditive);
    EXPECT_FLOAT_EQ(spec.mColor.y, 1.0f); // the parent's tint stays with the parent
    // The third matrix row holds the translation, and positions add up: 100 + 5 and 10 + 6.
    EXPECT_FLOAT_EQ(spec.mMatrix[2].x, 105.0f);
    EXPECT_FLOAT_EQ(spec.mMatrix[2].y, 16.0f);

    child->GetSpec().mBlendMode = TRenderer::kBlendOpaque;
    DrawRoot(parent);
    EXPECT_EQ(image->mLast.mBlendMode, TRenderer::kBlendOpaque);
}

TEST_F(SpriteTest, TheSpecConstructorScalesBeforeMoving)
{
    TDrawSpec spec(TVec2(30, 40), 0.5f, 2.0f, TDrawSpec::kRegPoint);
    EXPECT_FLOAT_EQ(spec.mMatrix[0].x, 2.0f);
    EXPECT_FLOAT_EQ(spec.mMatrix[1].y, 2.0f);
    // The position stays unscaled. Moving first and scaling by 2 afterwards would give 60 and 80.
    EXPECT_FLOAT_EQ(spec.mMatrix[2].x, 30.0f);
    EXPECT_FLOAT_EQ(spec.mMatrix[2].y, 40.0f);
    EXPECT_EQ(spec.mBlendMode, -1);
}

TEST_F(SpriteTest, BoundsOfTheDrawnQuad)
{
    struct Case
    {
        int flags;
        TVec2 reg;
        TRect source;
        TRect expected;
    };
    // Without a registration point the quad is centred, so 100 x 50 spans -50 to 50 and -25 to 25.
    // With the point (10, 10) it starts at -10 and ends at 100 - 10 = 90. A source rectangle of 40
    // x 20 replaces the image size and is centred likewise.
    const Case cases[] = {
        {0, TVec2(), TRect(), TRect(-50, -25, 50, 25)},
        {TDrawSpec::kRegPoint, TVec2(10, 10), TRect(), TRect(-10, -10, 90, 40)},
        {TDrawSpec::kSourceRect, TVec2(), TRect(20, 10, 60, 30), TRect(-20, -10, 20, 10)},
        // Flips do not change the quad.
        {TDrawSpec::kFlipX | TDrawSpec::kFlipY, TVec2(), TRect(), TRect(-50, -25, 50, 25)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        std::shared_ptr<TSprite> sprite = TSprite::Create(0, Texture("image"));
        sprite->GetSpec().mFlags = c.flags;
        sprite->GetSpec().mRegPoint = c.reg;
        sprite->GetSpec().mSourceRect = c.source;
        TRect out;
        sprite->GetBounds(out, TDrawSpec(), -1);
        EXPECT_EQ(out.left, c.expected.left);
        EXPECT_EQ(out.top, c.expected.top);
        EXPECT_EQ(out.right, c.expected.right);
        EXPECT_EQ(out.bottom, c.expected.bottom);
    }
}

TEST_F(SpriteTest, BoundsUniteTheChildrenVisibleOrNot)
{
    std::shared_ptr<TSprite> parent = TSprite::Create(0);
    TRect out;
    parent->GetBounds(out, TDrawSpec(), -1);
    // A sprite with neither image nor children reports the fixed empty rectangle.
    EXPECT_EQ(out.left, TSprite::kEmptyBounds.left);
    EXPECT_EQ(out.right, TSprite::kEmptyBounds.right);

    std::shared_ptr<TSprite> child = Sprite(0, "child");
    child->SetPosition(200, 100);
    child->SetVisible(false);
    parent->AddChild(child);
    parent->SetPosition(10, 20);
    parent->GetBounds(out, TDrawSpec(), -1);
    // The child's centre is at 10 + 200 = 210 and 20 + 100 = 120. Half of 100 x 50 to either side
    // gives 160 to 260 and 95 to 145, even though the child is invisible.
    EXPECT_EQ(out.left, 160);
    EXPECT_EQ(out.top, 95);
    EXPECT_EQ(out.right, 260);
    EXPECT_EQ(out.bottom, 145);
    // Depth 0 leaves the children out.
    parent->GetBounds(out, TDrawSpec(), 0);
    // The rectangle still held the values from the call before, so this also shows that it is
    // reset, not extended.
    EXPECT_EQ(out.left, TSprite::kEmptyBounds.left);
}

TEST_F(SpriteTest, BoundsHitTestExcludesTheRightAndBottomEdges)
{
    std::shared_ptr<TSprite> sprite = Sprite(0, "image");
    // The quad runs from -50 to 50 and from -25 to 25. Its left and top edges belong to it, so
    // (49, 24) is the last pixel inside and x = 50 or y = 25 misses.
    const struct
    {
        int x, y;
        bool hit;
    } points[] = {{-50, -25, true}, {49, 24, true}, {50, 0, false}, {0, 25, false}, {-51, 0, false}};
    for (const auto& p : points)
    {
        // The threshold of -1 tests the bounds only and reads no pixels, which is why no display
        // is needed.
        EXPECT_EQ(sprite->HitTest(p.x, p.y, TDrawSpec(), -1, -1), p.hit) << p.x << "," << p.y;
    }
    sprite->SetVisible(false);
    EXPECT_FALSE(sprite->HitTest(0, 0, TDrawSpec(), -1, -1));
}

TEST_F(SpriteTest, SpritesWithoutImageHitTestOnlyWithHitTestChildren)
{
    std::shared_ptr<TSprite> parent = TSprite::Create(0);
    parent->AddChild(Sprite(0, "child"));
    // The child covers the point, but by default a sprite without an image doesn't ask its
    // children.
    EXPECT_FALSE(parent->HitTest(0, 0, TDrawSpec(), -1, -1));
    TPlatform::SetSetting("hittestchildren", "1");
    EXPECT_TRUE(parent->HitTest(0, 0, TDrawSpec(), -1, -1));
    // With the setting still on, a sprite that has neither image nor children has nothing to hit.
    EXPECT_FALSE(TSprite::Create(0)->HitTest(0, 0, TDrawSpec(), -1, -1));
}

TEST_F(SpriteTest, LiveSpritesAreCountedInTheSettings)
{
    // The count covers the whole program, so the test compares with a starting value instead of
    // assuming 0.
    const int before = TSprite::GetLiveCount();
    {
        std::shared_ptr<TSprite> parent = TSprite::Create(0);
        // The parent's list is the child's only owner, so leaving the block destroys both sprites
        // and the count drops by 2.
        parent->AddChild(TSprite::Create(1));
        EXPECT_EQ(TPlatform::GetSetting("current_sprite_count"), TString::Format("%d", before + 2));
    }
    EXPECT_EQ(TSprite::GetLiveCount(), before);
    // The setting must follow destruction as well as creation, so its text is compared again here.
    EXPECT_EQ(TPlatform::GetSetting("current_sprite_count"), TString::Format("%d", before));
}
