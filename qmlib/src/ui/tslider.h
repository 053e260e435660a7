// TSlider: the horizontal or vertical slider of option screens. A rail drawn
// from three pictures and a thumb image the player drags or pages; its value
// runs from 0 to 1 and its changes reach the parent at once as messages.
#pragma once

#include "ui/twindow.h"

#include <memory>

class TImage;
class TTexture;

class TSlider : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    TSlider();
    const char* GetClassName() const override { return "TSlider"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~TSlider() override;

    void Init(TWindowStyle& style) override;
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;

    float GetValue() const { return mValue; }
    // Clamps to 0..1 and places the thumb; unless silent, tells the parent.
    void SetValue(float value, bool silent);
    void SetRails(const std::shared_ptr<TTexture>& top, const std::shared_ptr<TTexture>& middle,
                  const std::shared_ptr<TTexture>& bottom);
    void SetThumbImages(const std::shared_ptr<TTexture>& picture, const std::shared_ptr<TTexture>& rollover);
    bool IsHorizontal() const { return mHorizontal; }
    bool IsDragging() const { return mDragState != 0; }
    TImage* GetThumb() const { return mThumb; }

private:
    void UpdateThickness();
    void PlaceThumb();
    void ShowThumb(bool rollover);
    bool IsOnThumb(const TWindowPoint& p) const;
    void Send(int type);
    void AdoptThumb();

    int mDragState;
    bool mInitialised;
    TImage* mThumb;
    std::shared_ptr<TTexture> mThumbPicture;
    std::shared_ptr<TTexture> mThumbRollover;
    std::shared_ptr<TTexture> mRailTop;
    std::shared_ptr<TTexture> mRailMiddle;
    std::shared_ptr<TTexture> mRailBottom;
    float mValue;
    float mScale;
    float mAlpha;
    int mCrossOffset;
    int mThickness;
    bool mHorizontal;
};
