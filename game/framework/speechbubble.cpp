/*
 * Draws a dialogue bubble from tiled pictures with drop shadows, types its text out character by
 * character, and can act as one large button. Create runs Setup, which makes the text sprite and
 * calls Build to lay the tiles around the origin inside mContainer; the text is a sibling of that
 * container, so scaling the container leaves the text alone. SetText stores the string, and
 * UpdateTyping or CompleteText hands it to the text sprite. Mouse events go first to a visible
 * inner button, then drive mButtonState from active to hovered to pressed and back.
 */
#include "game/framework/speechbubble.h"

#include <algorithm>

#include "game/framework/hudbutton.h"
#include "game/framework/widgetsupport.h"
#include "render/ttexture.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"

namespace
{

// Its address, not its value, identifies the class: ClassId points at it.
const char kSpeechBubbleClass = 0;

const char kDialogFont[] = "fonts/dialogfont.mvec";
constexpr int kTypingStep = 16; // milliseconds per character
constexpr float kQuarterTurn = 1.5707964f;
constexpr int kShadowOffset = 3;

// A null picture counts as 0 wide, so Build still runs when a texture is absent.
int PictureWidth(const std::shared_ptr<TTexture>& picture)
{
    return picture ? picture->GetWidth() : 0;
}

int PictureHeight(const std::shared_ptr<TTexture>& picture)
{
    return picture ? picture->GetHeight() : 0;
}

// The bytes of the UTF-8 character that starts at `at` (1 for a stray byte),
// so typing never shows half a character.
int CharacterLength(const TString& text, int at)
{
    // The lead byte gives the length: 0xE2 means 3 bytes. The minimum cuts a character broken off
    // at the end of the text, so the caller's position never passes the length. `at` must lie
    // inside the text, or the result would not be positive.
    unsigned char lead = static_cast<unsigned char>(text.At(at));
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.Length() - at);
}

} // namespace

const TClassId SpeechBubble::ClassId = &kSpeechBubbleClass;

std::shared_ptr<SpeechBubble> SpeechBubble::Create(int layer, int columns, int rows, const TString& middle,
                                                   const TString& corner, const TString& side, bool centred)
{
    // The constructor makes just the container. SetFont, Show and Build use the text sprite
    // without a check, so Setup has to run before any of them.
    std::shared_ptr<SpeechBubble> bubble = std::make_shared<SpeechBubble>(layer);
    bubble->Setup(columns, rows, middle, corner, side, centred);
    return bubble;
}

SpeechBubble::SpeechBubble(int layer) : TAnimatedSprite(layer)
{
    mContainer = TSprite::Create(0);
    AddChild(mContainer);
}

SpeechBubble::~SpeechBubble() = default;

void SpeechBubble::Setup(int columns, int rows, const TString& middle, const TString& corner,
                         const TString& side, bool centred)
{
    // An empty name keeps the picture name already held. The shadow pictures are not affected by
    // these arguments.
    if (middle.Length() > 0)
        mMiddleName = middle;
    if (corner.Length() > 0)
        mCornerName = corner;
    if (side.Length() > 0)
        mSideName = side;
    if (mTextSprite)
        RemoveChild(mTextSprite);
    mTextSprite = TTextSprite::Create(0, 0, 0, kDialogFont, 16, TVec4(0, 0, 0, 1), 2);
    // Build gives the text sprite its size, so the sprite must exist before this call, and the
    // size read for the uncentred position below is right only after it.
    Build(columns, rows);
    if (centred)
    {
        mTextSprite->SetAlignment(TTextLayout::kCenter | TTextLayout::kCenterVertical);
    }
    else
    {
        // The box's upper left corner sits at the interior's.
        mTextSprite->SetAlignment(0);
        mTextSprite->SetPosition(-static_cast<float>(mTextSprite->GetWidth()) / 2,
                                 -static_cast<float>(mTextSprite->GetHeight()) / 2);
    }
    if (mInnerButton)
        RemoveChild(mInnerButton);
    mInnerButton = HudButton::Create(2, 0);
    mInnerButton->SetVisible(false);
    AddChild(mInnerButton);
    AddChild(mTextSprite);
    mButtonState = kInert;
    SetScale(1.0f);
}

void SpeechBubble::AddTile(Tile& tile, const std::shared_ptr<TTexture>& picture,
                           const std::shared_ptr<TTexture>& shadow, float x, float y, float angle, int flags)
{
    // Shadows lie on a layer below the tiles, so no shadow covers a neighbour.
    tile.shadow = TSprite::Create(-1, shadow);
    tile.sprite = TSprite::Create(0, picture);
    tile.sprite->SetPosition(x, y);
    tile.shadow->SetPosition(x + kShadowOffset, y + kShadowOffset);
    for (TSprite* sprite : {tile.sprite.get(), tile.shadow.get()})
    {
        // Side tiles share one picture and differ by angle; tiles passed 0 keep their matrix
        // unrotated.
        if (angle != 0.0f)
            sprite->GetSpec().mMatrix.Rotate(angle);
        sprite->GetSpec().mFlags = flags;
    }
    mContainer->AddChild(tile.shadow);
    mContainer->AddChild(tile.sprite);
}

void SpeechBubble::Build(int columns, int rows)
{
    // The counts become indexes into the tile arrays, so they are clamped before any loop uses
    // them.
    columns = std::clamp(columns, 0, kMaxColumns);
    rows = std::clamp(rows, 0, kMaxRows);
    mContainer->RemoveAllChildren();
    // The tiles hold their own references to the sprites. Clearing them along with the container's
    // children lets go of tiles that a smaller bubble no longer uses.
    auto clear = [](auto& tiles)
    {
        for (Tile& tile : tiles)
            tile = Tile();
    };
    clear(mTop);
    clear(mBottom);
    clear(mLeft);
    clear(mRight);
    clear(mCorners);

    std::shared_ptr<TTexture> middle = TTexture::Get(mMiddleName);
    std::shared_ptr<TTexture> corner = TTexture::Get(mCornerName);
    std::shared_ptr<TTexture> side = TTexture::Get(mSideName);
    std::shared_ptr<TTexture> middleShadow = TTexture::Get(mMiddleShadowName);
    std::shared_ptr<TTexture> cornerShadow = TTexture::Get(mCornerShadowName);
    std::shared_ptr<TTexture> sideShadow = TTexture::Get(mSideShadowName);
    const int mw = PictureWidth(middle), mh = PictureHeight(middle);
    const int sw = PictureWidth(side), sh = PictureHeight(side);
    const int w = columns * mw, h = rows * mh;
    mTextSprite->SetSize(static_cast<unsigned>(w), static_cast<unsigned>(h));

    mMiddle.sprite = TSprite::Create(0, middle);
    mMiddle.shadow = TSprite::Create(-1, middleShadow);
    // The interior is a single picture stretched over the whole grid, not one sprite per cell.
    mMiddle.sprite->GetSpec().mMatrix.Scale(static_cast<float>(columns), static_cast<float>(rows));
    mMiddle.shadow->GetSpec().mMatrix.Scale(static_cast<float>(columns), static_cast<float>(rows));
    mMiddle.shadow->SetPosition(kShadowOffset, kShadowOffset);
    mContainer->AddChild(mMiddle.shadow);
    mContainer->AddChild(mMiddle.sprite);

    // Positions are tile centres around the origin. With 32 by 32 pictures, 3 columns and 2 rows,
    // the interior is 96 by 64, y0 is -48, x0 is -64, and the top tiles sit at x -32, 0 and 32.
    // Side tiles step by their own size, so they line up with the interior when side and middle
    // pictures are equally large.
    const int y0 = -h / 2 - sh / 2;
    const int x0 = -sw / 2 - w / 2;
    for (int i = 0; i < columns; ++i)
    {
        const float x = static_cast<float>(sw / 2 - w / 2 + i * sw);
        AddTile(mTop[i], side, sideShadow, x, static_cast<float>(y0), 0.0f, 0);
        AddTile(mBottom[i], side, sideShadow, x, static_cast<float>(-y0), 0.0f, TDrawSpec::kFlipY);
    }
    for (int i = 0; i < rows; ++i)
    {
        const float y = static_cast<float>(sh / 2 - h / 2 + i * sh);
        AddTile(mLeft[i], side, sideShadow, static_cast<float>(x0), y, -kQuarterTurn, 0);
        AddTile(mRight[i], side, sideShadow, static_cast<float>(-x0), y, kQuarterTurn, 0);
    }
    // The order is upper left, upper right, lower left, lower right. The index is also passed as
    // the draw flags that mirror the corner picture, so reordering these arrays would flip the
    // wrong corners.
    const int cornerX[4] = {x0, -x0, x0, -x0};
    const int cornerY[4] = {y0, y0, -y0, -y0};
    for (int i = 0; i < 4; ++i)
        AddTile(mCorners[i], corner, cornerShadow, static_cast<float>(cornerX[i]),
                static_cast<float>(cornerY[i]), 0.0f, i);
    mColumns = columns;
    mRows = rows;
}

void SpeechBubble::SetText(const TString& text)
{
    mText = text;
}

void SpeechBubble::UpdateTyping()
{
    if (IsTextComplete())
        return;
    const int shown = mShown;
    // Each character costs 16 ms and the remainder is kept: 40 ms types two characters and leaves
    // 8. Exactly 16 ms types nothing yet.
    while (mTyping > kTypingStep && !IsTextComplete())
    {
        mTyping -= kTypingStep;
        mShown += CharacterLength(mText, mShown);
    }
    // Setting the text lays it out again, so a long frame that types several
    // characters does so once.
    if (mShown != shown)
        mTextSprite->SetText(mText.Substr(0, mShown));
    // Added after the loop, so this frame's time is spent by the next call. Nothing accumulates
    // once the text is complete, because of the early return above.
    mTyping += static_cast<int>(GameFrameTime());
}

void SpeechBubble::CompleteText()
{
    if (IsTextComplete())
        return;
    mTextSprite->SetText(mText);
    mShown = mText.Length();
}

void SpeechBubble::SetFont(const TString& name, int size, const TVec4& color)
{
    mTextSprite->SetFont(name);
    mTextSprite->SetFontSize(size);
    mTextSprite->SetColor(color);
}

int SpeechBubble::GetWidth() const
{
    // Counts 32 per column plus 8, so 3 columns give 104; the loaded pictures are not consulted.
    return mColumns * 32 + 8;
}

void SpeechBubble::SetBubbleVisible(bool visible)
{
    // Sets the container and every tile in it, shadows included, so showing the bubble also brings
    // back shadows hidden by SetShadowVisible. The text keeps its own state.
    mContainer->SetVisible(visible);
    for (const std::shared_ptr<TSprite>& tile : mContainer->GetChildren())
        tile->SetVisible(visible);
}

void SpeechBubble::SetShadowVisible(bool visible)
{
    for (const std::shared_ptr<TSprite>& tile : mContainer->GetChildren())
        if (tile->GetLayer() < 0)
            tile->SetVisible(visible);
}

void SpeechBubble::Show(bool visible)
{
    // Shadows, on the layer below 0, and the container's own flag are left as they are.
    for (const std::shared_ptr<TSprite>& tile : mContainer->GetChildren())
        if (tile->GetLayer() >= 0)
            tile->SetVisible(visible);
    mTextSprite->SetVisible(visible);
}

void SpeechBubble::SetScale(float scale)
{
    TMat3& matrix = mContainer->GetSpec().mMatrix;
    // Resetting the matrix also wipes the translation in its third row, so that is saved and put
    // back. Starting from identity makes the scale absolute: 1.1 followed by 1.0 ends at 1.0.
    const TVec3 position = matrix[2];
    matrix.SetIdentity();
    if (scale != 1.0f)
        matrix.ScaleUniform(scale);
    matrix[2] = position;
}

void SpeechBubble::SetButtonState(int state)
{
    // Any value other than pressed, hovered or inert becomes active.
    mButtonState = state == kPressed || state == kHovered || state == kInert ? state : kActive;
    SetScale(mButtonState == kHovered ? 1.1f : 1.0f);
}

void SpeechBubble::SetSounds(const TString& press, const TString& hover, const TString& release)
{
    mPressSound = press;
    mHoverSound = hover;
    mReleaseSound = release;
}

void SpeechBubble::PlaySound(const TString& name) const
{
    if (name.Length() > 0)
        PlayWidgetSound(name);
}

bool SpeechBubble::InnerButtonShown() const
{
    return mInnerButton && mInnerButton->IsVisible();
}

bool SpeechBubble::HitsPoint(const TVec2& point, int threshold)
{
    return HitTest(TextTrunc(point.x), TextTrunc(point.y), ParentSpec(*this), threshold, -1);
}

bool SpeechBubble::OnMouseDown(const TVec2& point)
{
    // The inner button has first claim; when it takes the event, the bubble's own state does not
    // change.
    if (InnerButtonShown() && mInnerButton->OnMouseDown(point))
        return true;
    // A press counts only from the hovered state, so a mouse move must have reached the bubble
    // first. OnMouseUp returns to active, so a second click needs another move.
    if (mButtonState != kHovered || !HitsPoint(point, 1))
        return false;
    mButtonState = kPressed;
    SetScale(1.0f);
    PlaySound(mPressSound);
    return true;
}

bool SpeechBubble::OnMouseMove(const TVec2& point)
{
    if (InnerButtonShown() && mInnerButton->OnMouseMove(point))
        return true;
    switch (mButtonState)
    {
    case kActive:
        if (!HitsPoint(point, 1))
            return false;
        mButtonState = kHovered;
        PlaySound(mHoverSound);
        SetScale(1.1f);
        return true;
    case kHovered:
        if (HitsPoint(point, 1))
            return true;
        mButtonState = kActive;
        SetScale(1.0f);
        return false;
    case kPressed:
        // A pressed bubble stays pressed when the pointer leaves; only the release ends it.
        return HitsPoint(point, -1);
    default:
        return false;
    }
}

bool SpeechBubble::OnMouseUp(const TVec2& point)
{
    if (InnerButtonShown() && mInnerButton->OnMouseUp(point))
        return true;
    if (mButtonState != kPressed)
        return false;
    // The press ends and the release sound plays wherever the pointer is. The return value tells
    // whether it was let go over the bubble, which is what makes it a click.
    mButtonState = kActive;
    SetScale(1.0f);
    PlaySound(mReleaseSound);
    return HitsPoint(point, 1);
}

int SpeechBubble::CountTextLines(const TString& text, int width, int height, int alignment,
                                 const char* fontName, int fontSize)
{
    // The layout exists just for counting and must be handed back through Delete. A failed
    // creation counts as 0 lines.
    TTextLayout* layout =
        TTextLayout::Create(text, width, height, alignment, fontName, fontSize, TVec4(0, 0, 0, 1));
    if (!layout)
        return 0;
    int lines = layout->GetLineCount();
    TTextLayout::Delete(layout);
    return lines;
}

int SpeechBubble::CountLines(int columns, const TString& text, int fontSize, int alignment)
{
    return CountTextLines(text, 32 * columns, 320, alignment, kDialogFont, fontSize);
}

void SpeechBubble::MeasureText(const TString& text, const TString& fontName, int fontSize, int tileSize,
                               int mostColumns, int* columns, int* rows)
{
    // How many text lines fit in one tile's height: a 32 tile with a 16 font holds 2. It is at
    // least 1, which also keeps the division below valid.
    const int linesPerRow = std::max(1, fontSize > 0 ? tileSize / fontSize : 1);
    auto countLines = [&](int width)
    {
        return CountTextLines(text, width, tileSize * 10, TTextLayout::kCenter | TTextLayout::kCenterVertical,
                              fontName.CStr(), fontSize);
    };
    *columns = mostColumns;
    int width = tileSize * mostColumns;
    // Measured at full width first, then rounded up to whole rows: 5 lines at 2 per row need 3
    // rows. Text that needs more than one row keeps the full width.
    int lines = countLines(width);
    *rows = std::max(1, (lines + linesPerRow - 1) / linesPerRow);
    if (*rows != 1)
        return;
    // Text of one row is narrowed a tile at a time until it no longer fits, and the column count
    // then goes one step back up. If it overflows at 96 with 32 tiles, the result is 96 / 32 + 1 =
    // 4 columns.
    while (lines <= linesPerRow && width > tileSize)
    {
        width -= tileSize;
        lines = countLines(width);
    }
    *columns = std::max(1, tileSize > 0 ? width / tileSize + 1 : 1);
}
