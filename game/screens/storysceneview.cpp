/*
 * Turns a level's "sequence" into steps of items and plays them one step at a time. Build copies
 * the whole sequence into mSteps and sets up the backdrop, overlay and HUD; it must run before
 * NextStep has anything to show. NextStep clears the previous step's bubbles, creates the new ones
 * and starts the voices, then resets mElapsed. UpdateItems moves and fades the bubbles by that
 * clock on each tick. An item's index in its step is also its index in mSlots, which is how the
 * two methods find the same bubble.
 */
#include "game/screens/storysceneview.h"

#include <algorithm>

#include "base/log.h"
#include "data/stringtable.h"
#include "game/framework/contentvalues.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/settings.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/hubsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "sound/tsound.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"

namespace
{

const char* const kOverlayPicture = "ui/common/bg/fade";
const char* const kDialogFont = "fonts/dialogfont.mvec";
const int kDialogFontSize = 16;
const int kLayoutHeight = 320;
// The voices' sound group.
const int kVoiceGroup = 3;
// The longest wait or move of one item a level table gives, in ms.
const int kLongestItemMs = 3600000;

// A type that matches none of these names, an empty one included, is taken as a picture.
int KindOf(const TString& type)
{
    if (type == TString("anim"))
        return StorySceneView::kAnim;
    if (type == TString("text"))
        return StorySceneView::kText;
    if (type == TString("voice"))
        return StorySceneView::kVoice;
    if (type == TString("voiceloop"))
        return StorySceneView::kVoiceLoop;
    return StorySceneView::kImage;
}

// A picture or animation item is a bubble that shows only its drawable:
// hiding the tiles and text leaves their drop shadows, which would darken a
// square over the picture, so they go too.
void HideFrame(SpeechBubble& sprite)
{
    sprite.Show(false);
    sprite.SetShadowVisible(false);
}

int LinesAt(const TString& text, int width)
{
    return SpeechBubble::CountTextLines(text, width, kLayoutHeight, 0, kDialogFont, kDialogFontSize);
}

} // namespace

const TClassId StorySceneView::ClassId = reinterpret_cast<TClassId>(&StorySceneView::Create);

TWindow* StorySceneView::Create()
{
    return new StorySceneView;
}

StorySceneView::StorySceneView() : mRoot(TSprite::Create(0)) {}

StorySceneView::~StorySceneView() = default;

StorySceneView::Item StorySceneView::ReadItem(const TLuaTable& table)
{
    Item item;
    item.name = table.GetString("img");
    // x and y are where an item comes to rest. A "slide" starts from x2 and y2, a "slidein" or
    // "slideout" from sx.
    item.x = ContentCoord(table, "x");
    item.y = ContentCoord(table, "y");
    item.sx = ContentCoord(table, "sx");
    item.x2 = ContentCoord(table, "x2");
    item.y2 = ContentCoord(table, "y2");
    item.action = table.GetString("action");
    item.flip = ContentInt(table, "flip");
    item.kind = KindOf(table.GetString("type"));
    // Held to an hour, so that the step's clock sums stay within int; a
    // negative time starts or moves at once, as 0 does.
    item.delay = ContentIntIn(table, "delay", 0, kLongestItemMs);
    item.duration = ContentIntIn(table, "duration", 0, kLongestItemMs);
    return item;
}

void StorySceneView::Build(const TLuaTable* level)
{
    mLongestVoice = -1.0f;
    // A level without "bg" gets no backdrop, only the half-transparent overlay.
    const TString bg = level ? level->GetString("bg") : TString();
    if (bg.Length() > 0)
    {
        mBackdrop = TSprite::Create(0, TTexture::Get(bg));
        mBackdrop->SetPosition(400, 300);
        mRoot->AddChild(mBackdrop);
    }
    mOverlay = TSprite::Create(1, TTexture::Get(kOverlayPicture));
    mOverlay->SetPosition(400, 300);
    mOverlay->SetAlpha(0.5f);
    mRoot->AddChild(mOverlay);

    // Everything is copied into mSteps now, because the controller drops the level table at the
    // end of its PostInit.
    std::unique_ptr<TLuaTable> sequence = level ? level->GetTable("sequence") : nullptr;
    const int stepCount = ContentCount(sequence.get(), kContentListLimit, CurrentLevelName(), "sequence");
    for (int s = 1; s <= stepCount; ++s)
    {
        Step step;
        // Lua lists count from 1. A null entry becomes an empty step, which keeps its place and
        // its showing time.
        std::unique_ptr<TLuaTable> entry = sequence->GetTableAt(s);
        int count = entry ? entry->GetCount() : 0;
        if (count > kMaxItems)
        {
            // Ten slots: the rest of the step is left out.
            WriteLog("StorySceneView: step %d has %d items; the first %d are shown", s, count, kMaxItems);
            count = kMaxItems;
        }
        count = std::max(count, 0);
        for (int i = 1; i <= count; ++i)
        {
            std::unique_ptr<TLuaTable> table = entry->GetTableAt(i);
            // A default Item holds the place of a missing one, so the items after it keep their
            // slot index.
            step.push_back(table ? ReadItem(*table) : Item());
        }
        mSteps.push_back(std::move(step));
    }

    // The HUD runs on the clock of the modal layer that holds this window, or gets none when there
    // is no such layer.
    TModalWindow* layer = GetModalParent();
    mHud = GameHud::Create(1, layer ? &layer->GetClock() : nullptr);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    mHud->SetButtonState(GameHud::kButtonMap, HudButton::kDisabled);
    mHud->SetButtonState(GameHud::kButtonMenu, HudButton::kDisabled);
    mHud->SetButtonState(GameHud::kButtonRecap, HudButton::kDisabled);
    mHud->SetPortraitVisible(false);
    mHud->SetHintVisible(true);
    mHud->SetInstruction(level ? level->GetString("instruction") : TString());
    mHud->EnableHint(false);
    mHud->EnableBattery(false);
    mHud->SetHintRechargeTime(-1);
    mHud->SetHintCharge(0.0f);
    mRoot->AddChild(mHud);
}

bool StorySceneView::NextStep()
{
    // Returning before the slots are cleared leaves the last step on screen while the scene moves
    // on.
    if (mNextStep >= static_cast<int>(mSteps.size()))
        return false;
    // Slots are not reset, so one can still hold a bubble that an earlier step already removed;
    // the parent test passes over it.
    for (auto& slot : mSlots)
        if (slot && slot->GetParent() == mRoot.get())
            mRoot->RemoveChild(slot);
    // A loop plays for its own step only. It is paused here, and a new "voiceloop" item stops and
    // replaces it.
    if (mLoop)
        mLoop->SetPaused(true);
    // Back to "no voice", so that a silent step does not inherit the length of the last one.
    mLongestVoice = -1.0f;

    const Step& step = mSteps[static_cast<size_t>(mNextStep)];
    for (int i = 0; i < static_cast<int>(step.size()); ++i)
    {
        const Item& item = step[static_cast<size_t>(i)];
        switch (item.kind)
        {
        case kAnim:
            ShowAnimItem(i, item);
            break;
        case kVoice:
            // Voices of 1.2 s and 2.0 s in one step give 2.0. A voice that fails to load returns
            // -1 and never lowers the result.
            mLongestVoice = std::max(mLongestVoice, PlayVoiceItem(item));
            break;
        case kVoiceLoop:
            PlayVoiceLoopItem(item);
            break;
        case kText:
            ShowTextItem(i, item);
            break;
        default:
            ShowImageItem(i, item);
            break;
        }
    }
    // From here mNextStep is one past the step on screen, which is why UpdateItems reads mNextStep
    // - 1.
    ++mNextStep;
    mElapsed = 0;
    return true;
}

void StorySceneView::ShowAnimItem(int index, const Item& item)
{
    std::shared_ptr<SpeechBubble> sprite = SpeechBubble::Create(0, 2, 2, TString(), TString(), TString(), false);
    sprite->SetTexture(TAnimatedTexture::Get(item.name));
    sprite->SetPosition(item.x, item.y);
    // An animation stands at its resting place from the start of the step; its delay neither hides
    // it nor puts it at a starting point.
    sprite->SetVisible(true);
    HideFrame(*sprite);
    sprite->Play("DoAnim");
    mRoot->AddChild(sprite);
    mSlots[index] = sprite;
}

void StorySceneView::ShowImageItem(int index, const Item& item)
{
    std::shared_ptr<SpeechBubble> sprite = SpeechBubble::Create(2, 2, 2, TString(), TString(), TString(), false);
    sprite->SetTexture(TTexture::Get(item.name));
    sprite->SetPosition(item.x, item.y);
    sprite->SetVisible(true);
    HideFrame(*sprite);
    // The look until the item's delay is over: a "slidein" or "fadein" stays hidden until
    // UpdateItems shows it, while a "slideout" or "slide" waits at its starting x.
    if (item.action == TString("slidein") || item.action == TString("fadein"))
        sprite->SetVisible(false);
    else if (item.action == TString("slideout"))
        sprite->GetSpec().mMatrix[2].x = item.sx;
    else if (item.action == TString("slide"))
        sprite->GetSpec().mMatrix[2].x = item.x2;
    if (item.flip != 0)
        sprite->GetSpec().mFlags |= TDrawSpec::kFlipX;
    else
        sprite->GetSpec().mFlags &= ~TDrawSpec::kFlipX;
    mRoot->AddChild(sprite);
    mSlots[index] = sprite;
}

void StorySceneView::ShowTextItem(int index, const Item& item)
{
    TString text = GameText(item.name);
    // A name without an entry in the string table is shown as the text itself.
    if (text == TString(TStringTable::kMissingText))
        text = item.name;
    int columns = 0;
    int rows = 0;
    FitTextBubble(text, &columns, &rows);
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(3, columns, rows, TString(), TString(), TString(), true);
    bubble->SetPosition(item.x, item.y);
    bubble->SetText(text);
    bubble->SetVisible(true);
    bubble->Show(true);
    bubble->CompleteText();
    mRoot->AddChild(bubble);
    mSlots[index] = bubble;
    if (item.action == TString("slide"))
        bubble->GetSpec().mMatrix[2].x = item.x2;
}

void StorySceneView::FitTextBubble(const TString& text, int* columns, int* rows)
{
    *columns = kTextWidth / kTile;
    // Each row of tiles holds two lines, rounded up: three lines need two rows. Text that wraps at
    // full width keeps the full width.
    const int lines = LinesAt(text, kTextWidth);
    *rows = (lines + 1) / 2;
    if (lines >= 2)
        return;
    // A single line gets the narrowest bubble it fits. The loop stops at the first width that
    // fails, and one tile is added back: text that fits five tiles but wraps at four ends at width
    // four and gets five columns.
    int width = kTextWidth;
    do
    {
        // The width is tested before the text is measured, so nothing is laid out in less than one
        // tile. Text that fits even one tile leaves the loop below that width and gets one column.
        width -= kTile;
    } while (width >= kTile && LinesAt(text, width) <= 1);
    *columns = width / kTile + 1;
}

float StorySceneView::PlayVoiceItem(const Item& item)
{
    // A second voice of the same step cuts the first off.
    if (mVoice)
        mVoice->Stop();
    mVoice = TSound::Get(item.name, 1, kVoiceGroup);
    // -1 makes the controller give the step its minimum time.
    if (!mVoice)
        return -1.0f;
    Settings* settings = Settings::Get();
    if (settings && settings->IsVoiceEnabled())
        mVoice->Play(false);
    // The step lasts as long with the voice off as with it on.
    return mVoice->GetDuration();
}

void StorySceneView::PlayVoiceLoopItem(const Item& item)
{
    // A loop has no end to wait for, so its length is not added to the step's time.
    if (mLoop)
        mLoop->Stop();
    mLoop = TSound::Get(item.name, 1, kVoiceGroup);
    if (mLoop)
        mLoop->Play(true);
}

void StorySceneView::UpdateItems()
{
    // Nothing moves before the first step. Past kFreezeMs the step's clock stops too, so bubbles
    // stay as they are and an item with a later delay does not start.
    if (mNextStep < 1 || mElapsed > kFreezeMs)
        return;
    const Step& step = mSteps[static_cast<size_t>(mNextStep - 1)];
    for (int i = 0; i < static_cast<int>(step.size()); ++i)
    {
        const Item& item = step[static_cast<size_t>(i)];
        SpeechBubble* sprite = mSlots[i].get();
        // Voice items make no bubble, and their slot may still hold one from an earlier step, so
        // the kind is tested as well as the pointer. Before its delay an item stays as NextStep
        // left it.
        if (!sprite || item.kind == kVoice || item.kind == kVoiceLoop || mElapsed < item.delay)
            continue;
        TMat3& matrix = sprite->GetSpec().mMatrix;
        // A zero duration is an instant move: it lasts 1 ms and is complete
        // from its first tick, instead of dividing by zero.
        if (mElapsed > item.delay + std::max(item.duration, 1))
        {
            // Frames rarely land on the exact end of a move. With a delay of 200 and a duration of
            // 300, ticks at 490 and 506 would leave x at 97% of the way, so it is set to its
            // resting value.
            matrix[2].x = item.x;
            continue;
        }
        sprite->SetVisible(true);
        // With that same delay and duration, 350 ms gives t = 150 / 300 = 0.5.
        const float t = item.duration > 0
                            ? static_cast<float>(mElapsed - item.delay) / static_cast<float>(item.duration)
                            : 1.0f;
        // At t = 0.5 a slide from x2 = 100 to x = 300 stands at 200. "slidein" and "slideout"
        // share one formula, from sx to x on the horizontal axis alone; for pictures they differ
        // in whether the item is visible before its delay is over.
        if (item.action == TString("slide"))
        {
            matrix[2].x = item.x2 + (item.x - item.x2) * t;
            matrix[2].y = item.y2 + (item.y - item.y2) * t;
        }
        else if (item.action == TString("slidein") || item.action == TString("slideout"))
            matrix[2].x = item.sx + (item.x - item.sx) * t;
        else if (item.action == TString("fadein"))
            sprite->SetAlpha(t);
        else if (item.action == TString("fadeout"))
            sprite->SetAlpha(1.0f - t);
    }
    Settings* settings = Settings::Get();
    // Added after the items are placed, so a step's first tick sees 0. Without Settings the clock
    // stands still.
    mElapsed += static_cast<int>(settings ? settings->GetFrameTime(false) : 0);
}

void StorySceneView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool StorySceneView::OnMouseDown(const TWindowPoint& p)
{
    // The HUD sees the event, but it is still reported as unhandled; the other two mouse handlers
    // do the same.
    if (mHud)
        mHud->OnMouseDown(SpritePoint(p));
    return false;
}

bool StorySceneView::OnMouseUp(const TWindowPoint& p)
{
    if (mHud)
        mHud->OnMouseUp(SpritePoint(p));
    return false;
}

bool StorySceneView::OnMouseMove(const TWindowPoint& p)
{
    if (mHud)
        mHud->OnMouseMove(SpritePoint(p));
    return false;
}
