/*
 * Runs the list of things to find: it groups a level's objects into named entries, lays them out
 * in a grid, crosses them out as their objects are found, and shows a silhouette of an object when
 * its entry is clicked. Setup builds, orders and places the entries, then hangs them on the scene
 * view's sprite. On each Update the entries first tick themselves, reading the state of the
 * HiddenObjects they share with the scene; the list then replaces or fades the crossed ones and
 * reports the remaining count to the HUD. Clicks reach the scene as the hinted object's index.
 */
#include "game/hidden/hiddenlist.h"

#include <algorithm>

#include "app/tgamestate.h"
#include "game/framework/contentvalues.h"
#include "game/framework/gamehud.h"
#include "game/framework/levelmanager.h"
#include "game/framework/widgetsupport.h"
#include "game/hidden/hiddenobject.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"

namespace
{
// Only the addresses of these two matter: they serve as the class ids, so they must stay two
// separate objects.
const char kHiddenListItemClass = 0;
const char kHiddenHintItemClass = 0;

// The grid's area in the scene view's coordinates.
const int kGridLeft = 229;
// Entries are placed in the scene view's coordinates, while mouse points arrive in the list
// window's; HiddenListItem::Contains converts between the two.
const int kGridTop = 535;
const int kGridWidth = 392;
const int kGridHeight = 66;
// A cap beside the level's own row count: entries from the fourth row on start out waiting even if
// the level asks for more rows.
const int kMaxRows = 3;
const int kDefaultRows = 3;
const int kDefaultColumns = 4;
const int kListLayer = 999;

// Longest side of the hint picture; larger pictures are scaled down to it.
const int kHintSize = 44;
const int kHintX = 155;
const int kHintY = 552;
const uint32_t kHintFadeTime = 1000;

// Red, green and blue fall by this per millisecond, back to black.
const float kColorDecay = 0.002f;
// A crossed-out entry with nobody to take its place fades in 1.5 s.
const float kFadeOutPerMs = 0.0006666666595265269f;
// The cross-out stops at about nine tenths of a frame per character.
const float kStopFramePerChar = 0.9f;

const TVec4 kRed(1, 0, 0, 1);

const char kErrorSound[] = "audio/sound/clickobject_error.ogg";

TGameState* State()
{
    return TGameState::Get();
}

int GetKey(const char* key)
{
    TGameState* state = State();
    // Without a game state every key reads as 0, which for "cur_tab" means that the entries are
    // shown.
    return state ? state->GetState(key).ToInt() : 0;
}

void SetKey(const char* key, int value)
{
    if (TGameState* state = State())
        state->SetState(key, value);
}

// Characters, not bytes, of a UTF-8 text.
int CharacterCount(const TString& text)
{
    int count = 0;
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so a two-byte letter such as
    // C3 A9 counts once, by its first byte.
    for (const char* c = text.CStr(); c && *c; ++c)
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The picture the list shows of an object: found, else obscured, else scene.
std::shared_ptr<TTexture> HintPicture(const HiddenObject& object)
{
    return object.GetListTexture();
}
} // namespace

// ---------------------------------------------------------------------------
// HiddenListItem

const TClassId HiddenListItem::ClassId = &kHiddenListItemClass;

std::shared_ptr<HiddenListItem> HiddenListItem::Create()
{
    return std::make_shared<HiddenListItem>();
}

HiddenListItem::HiddenListItem()
    : ExtendedText(0, 0, kAlignment, kFont, kFontSize, TVec4(0, 0, 0, 1), 0)
{
    // The stroke is a child of the entry and so moves with it. It stays transparent until Tick
    // starts it.
    mCrossOut = TAnimatedSprite::Create(0);
    mCrossOut->SetTexture(TAnimatedTexture::Get("ui/anim/crossout/crossout"));
    mCrossOut->SetPosition(-2, 10);
    mCrossOut->SetAlpha(0);
    AddChild(mCrossOut);
}

// Only the active and waiting states touch the sprite. A waiting entry starts at alpha 0, from
// where Update fades it in; the crossed and done states are just recorded, and the two Update
// methods act on them.
void HiddenListItem::SetState(int state)
{
    mState = state;
    if (state == kStateActive)
    {
        if (GetKey("cur_tab") == 0)
            SetVisible(true);
    }
    else if (state == kStateWaiting)
    {
        SetVisible(false);
        SetAlpha(0);
    }
}

void HiddenListItem::AddObject(const std::shared_ptr<HiddenObject>& object)
{
    // An object beyond the limit is dropped, so callers check GetObjectCount first, as BuildItems
    // does.
    if (static_cast<int>(mObjects.size()) >= kMaxObjects)
        return;
    mObjects.push_back(object);
    RefreshText();
}

// Copies what an entry says, not where or how it stands: position, cell, state, alpha and
// cross-out stay with each sprite. ApplyOrder relies on this to swap contents before Layout
// assigns the places.
void HiddenListItem::CopyFrom(const HiddenListItem& other)
{
    mObjects = other.mObjects;
    mCursor = other.mCursor;
    ApplyColor(other.mColor);
    SetText(other.GetText());
}

// Returns the object under the cursor and, if asked, moves the cursor on afterwards, wrapping at
// the end: with three objects and the cursor at 2, the third is returned and the cursor goes to 0.
// Null when the entry is empty.
std::shared_ptr<HiddenObject> HiddenListItem::NextObject(bool advance)
{
    if (mObjects.empty())
        return nullptr;
    if (mCursor >= static_cast<int>(mObjects.size()))
        mCursor = 0;
    std::shared_ptr<HiddenObject> current = mObjects[mCursor];
    if (advance)
        mCursor = (mCursor + 1) % static_cast<int>(mObjects.size());
    return current;
}

bool HiddenListItem::NothingToFind() const
{
    // Also true for an empty entry, and for one whose objects are all still hidden.
    return std::none_of(mObjects.begin(), mObjects.end(),
                        [](const auto& o) { return o->GetState() == HiddenObject::kStateListed; });
}

bool HiddenListItem::IsRed() const
{
    // One hidden object is enough to turn the whole entry red for clicks and hovering.
    return std::any_of(mObjects.begin(), mObjects.end(),
                       [](const auto& o) { return o->GetState() == HiddenObject::kStateHidden; });
}

TString HiddenListItem::GetName() const
{
    // Entries hold objects of one name, so the first speaks for all. Once the last object is gone
    // the name is empty, though the displayed text remains.
    return mObjects.empty() ? TString() : mObjects.front()->GetName();
}

void HiddenListItem::SetPosition(int x, int y)
{
    mX = x;
    mY = y;
    // mX and mY keep the cell's top left corner, but the sprite is placed at the cell's centre: a
    // 98 by 22 cell at 229, 535 puts it at 278, 546.
    TSprite::SetPosition(static_cast<float>(x + mCellWidth / 2), static_cast<float>(y + mCellHeight / 2));
}

void HiddenListItem::SetCell(int width, int height)
{
    mCellWidth = width;
    mCellHeight = height;
    SetSize(static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The centre depends on the cell size, so the position is worked out again.
    SetPosition(mX, mY);
}

bool HiddenListItem::Contains(int x, int y) const
{
    const int top = mY - HiddenList::kWindowTop;
    // The borders are excluded on all sides: with cells 98 wide starting at 229, x = 327 belongs
    // neither to the first nor to the second.
    return x > mX && x < mX + mCellWidth && y > top && y < top + mCellHeight;
}

void HiddenListItem::ApplyColor(const TVec4& color)
{
    // The colour is kept here as well, because Tick fades from it and CopyFrom passes it on.
    mColor = color;
    SetColor(color);
}

void HiddenListItem::RefreshText()
{
    // An entry that has run empty keeps its last text, which is what the stroke crosses out and
    // measures.
    if (mObjects.empty())
        return;
    const HiddenObject& first = *mObjects.front();
    if (first.GetState() == HiddenObject::kStateHidden)
        ApplyColor(kRed);
    TString text = first.GetDisplayName();
    if (mObjects.size() > 1)
        text = text + " x " + TString::Format("%d", static_cast<int>(mObjects.size()));
    SetText(text);
}

void HiddenListItem::Update()
{
    const uint32_t ms = GameFrameTime();
    const float t = static_cast<float>(ms) / 1000.0f;
    float alpha = GetSpec().mAlpha;
    // A done entry loses its remaining alpha at a full unit per second, so 16 ms take off 0.016.
    if (mState == kStateDone)
    {
        SetAlpha(std::max(0.0f, alpha - t));
        return;
    }
    // From here on HiddenList::Update decides what becomes of the entry; ticking it further could
    // start the cross-out again.
    if (mState == kStateCrossed || mState == kStateCrossedWaiting)
        return;
    Tick(ms);
    alpha = GetSpec().mAlpha;
    if (!mObjects.empty() && alpha < 1.0f)
        SetAlpha(std::min(1.0f, alpha + t));
}

void HiddenListItem::Tick(uint32_t ms)
{
    // A red entry whose objects a puzzle released fades back to black.
    if (!mObjects.empty() && mObjects.front()->GetState() != HiddenObject::kStateHidden)
    {
        TVec4 color = mColor;
        if (color.x + color.y + color.z > 0)
        {
            // Full red is black again after 500 ms: a 16 ms tick lowers each channel by 0.032,
            // held at 0.
            const float fall = kColorDecay * static_cast<float>(ms);
            color.x = std::max(0.0f, color.x - fall);
            color.y = std::max(0.0f, color.y - fall);
            color.z = std::max(0.0f, color.z - fall);
            ApplyColor(color);
        }
    }

    // Brings entries back once "cur_tab" is 0 again, after SetState left them hidden or
    // SetItemsVisible hid them.
    if (!IsVisible() && GetKey("cur_tab") == 0)
        SetVisible(true);

    if (mCrossing)
    {
        // An animation that is missing or has stopped counts as finished:
        // otherwise the entry, and with it the scene, would never be done.
        const int frame = mCrossOut->GetCurrentFrame();
        if (!mCrossOut->IsPlaying(-1) || frame >= mStopFrame || frame >= mCrossOut->GetFrameCount() - 1)
        {
            mCrossing = false;
            // Remembers whether the entry held a waiting place, since HiddenList::Update activates
            // a replacement only for one crossed out in a shown cell.
            mState = mState == kStateWaiting ? kStateCrossedWaiting : kStateCrossed;
            // Pausing keeps the stroke at the length it has reached.
            mCrossOut->Pause(true, -1);
            return;
        }
    }

    // Objects leave only an active entry. A waiting one keeps those already found and sheds them
    // after it has moved into a shown cell.
    if (mState == kStateActive)
    {
        for (size_t i = 0; i < mObjects.size(); ++i)
        {
            const int state = mObjects[i]->GetState();
            if (state == HiddenObject::kStateIdle || state == HiddenObject::kStateFound ||
                state == HiddenObject::kStateDone)
            {
                mObjects.erase(mObjects.begin() + static_cast<long>(i));
                // The cursor must stay inside the shorter vector: at 3 of four objects it falls
                // back to 2 when one goes.
                if (mCursor >= static_cast<int>(mObjects.size()))
                    mCursor = mObjects.empty() ? 0 : static_cast<int>(mObjects.size()) - 1;
                RefreshText();
                // One object goes per tick, as erasing shifts the indexes behind it; the next
                // ticks take the others.
                break;
            }
        }
    }

    if (mObjects.empty() && !mCrossing && GetSpec().mAlpha == 1.0f)
    {
        SetAlpha(0.8f);
        // Longer names get a longer stroke: 12 characters give 10.8, cut to frame 10. If the
        // animation has fewer frames, the last-frame check above ends it.
        mStopFrame = static_cast<int>(static_cast<double>(CharacterCount(GetText())) *
                                      static_cast<double>(kStopFramePerChar));
        mCrossOut->SetAlpha(1.0f);
        mCrossOut->Play("DoAnim");
        mCrossing = true;
        PlayWidgetSound("audio/sound/pencilcrossoff.ogg");
    }
}

// ---------------------------------------------------------------------------
// HiddenHintItem

const TClassId HiddenHintItem::ClassId = &kHiddenHintItemClass;

std::shared_ptr<HiddenHintItem> HiddenHintItem::Create(int layer)
{
    return std::make_shared<HiddenHintItem>(layer);
}

HiddenHintItem::HiddenHintItem(int layer) : TSprite(layer)
{
    mPicture = TSprite::Create(0);
    mPicture->SetAlpha(0);
    AddChild(mPicture);
}

bool HiddenHintItem::SetPicture(const std::shared_ptr<TTexture>& texture)
{
    // The first two rows are set back to no scaling, so the scale of the previous picture cannot
    // carry over into this one.
    TMat3& m = mPicture->GetSpec().mMatrix;
    m[0] = TVec3(1, 0, 0);
    m[1] = TVec3(0, 1, 0);
    mPicture->SetTexture(texture);
    // A black silhouette of the object.
    mPicture->GetSpec().mColor = TVec4(0, 0, 0, 1);
    mPicture->SetAlpha(0);
    float scale = 1.0f;
    if (texture)
    {
        // Pictures only shrink, both sides by the same factor: 88 by 60 gets 44 / 88 = 0.5 and
        // becomes 44 by 30, while one of 30 by 20 keeps its size.
        const int largest = std::max(texture->GetWidth(), texture->GetHeight());
        if (largest > kHintSize)
            scale = static_cast<float>(kHintSize) / static_cast<float>(largest);
    }
    m[0] = TVec3(scale, 0, 0);
    m[1] = TVec3(0, scale, 0);
    mPicture->SetPosition(kHintX, kHintY);
    mDirection = kFadeIn;
    // The clock restarts with each picture, so a new hint fades in from nothing even if the last
    // one was fully shown.
    mClock.SetTime(0);
    mClock.Start();
    mFadeStart = mClock.GetTime();
    return true;
}

void HiddenHintItem::SetShown(bool shown)
{
    const int direction = shown ? kFadeIn : kFadeOut;
    // A repeated call must not restart a running fade. ShowHint depends on this, as SetPicture has
    // already begun the fade-in.
    if (direction == mDirection)
        return;
    mDirection = direction;
    mFadeStart = mClock.GetTime();
}

void HiddenHintItem::Update()
{
    const float alpha = mPicture->GetSpec().mAlpha;
    // Alpha follows from the time since the fade began, not from steps per tick: 250 ms in, it is
    // 0.25 when fading in and 0.75 when fading out.
    const float elapsed = static_cast<float>(mClock.GetTime() - mFadeStart) / kHintFadeTime;
    if (mDirection == kFadeIn && alpha < 1.0f)
        mPicture->SetAlpha(std::min(1.0f, elapsed));
    else if (mDirection == kFadeOut && alpha > 0.0f)
        mPicture->SetAlpha(std::max(0.0f, 1.0f - elapsed));
}

// ---------------------------------------------------------------------------
// HiddenList

const TClassId HiddenList::ClassId = reinterpret_cast<TClassId>(&HiddenList::Create);

TWindow* HiddenList::Create()
{
    return new HiddenList;
}

HiddenList::HiddenList()
{
    // The hint and the entries hang on one sprite, so attaching or removing that sprite moves the
    // whole list in or out of the scene.
    mHint = HiddenHintItem::Create(0);
    mListSprite = TSprite::Create(kListLayer);
    mListSprite->AddChild(mHint);
}

HiddenList::~HiddenList()
{
    // Setup attached the sprite to the scene view's, which holds on to it independently of this
    // window. Without the removal the entries would stay in the scene after the list is gone.
    if (mListSprite && mListSprite->GetParent())
        mListSprite->GetParent()->RemoveChild(mListSprite);
}

TClock* HiddenList::AnimationClock() const
{
    TModalWindow* layer = GetModalParent();
    return layer ? &layer->GetClock() : nullptr;
}

void HiddenList::ReadGrid(const TLuaTable& level)
{
    // A grid larger than the list could ever fill is no grid the panel can show.
    mRows = ContentIntIn(level, "numListRow", 0, kContentListLimit);
    mColumns = ContentIntIn(level, "numListCol", 0, kContentListLimit);
    // Negative sizes would lay entries out of the panel; they count as absent.
    if (mRows <= 0 || mColumns <= 0)
    {
        // If either value is unusable both are replaced, so a level giving only two rows still
        // gets 3 by 4. Layout divides by both and needs them above zero.
        mRows = kDefaultRows;
        mColumns = kDefaultColumns;
    }
}

void HiddenList::Setup(const std::vector<std::shared_ptr<HiddenObject>>& objects, int count,
                       const TLuaTable& level)
{
    // The order matters: ApplyOrder swaps the contents of finished entries, and Layout derives
    // cell and state from the final index. The game must be set by now, or the sprite is not
    // attached and the HUD gets no count.
    BuildItems(objects, count);
    ApplyOrder(level);
    Layout();
    if (mGame)
        if (TSprite* view = mGame->GetViewSprite())
            view->AddChild(mListSprite);
}

void HiddenList::BuildItems(const std::vector<std::shared_ptr<HiddenObject>>& objects, int count)
{
    count = std::min(count, static_cast<int>(objects.size()));
    mItems.clear();
    mItems.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const std::shared_ptr<HiddenObject>& object = objects[i];
        const int state = object->GetState();
        // Objects in other states, such as those already found in a continued scene, get no entry.
        if (state != HiddenObject::kStateListed && state != HiddenObject::kStateHidden)
            continue;
        // A full entry leaves further namesakes to an entry of their own, so
        // that every listed object stays on the list and can be found.
        auto same = std::find_if(mItems.begin(), mItems.end(), [&](const auto& item) {
            return item->GetName() == object->GetName() && item->GetObjectCount() < HiddenListItem::kMaxObjects;
        });
        if (same != mItems.end())
        {
            (*same)->AddObject(object);
            continue;
        }
        std::shared_ptr<HiddenListItem> item = HiddenListItem::Create();
        // The stroke runs on the clock of the modal layer this window belongs to; without such a
        // layer the clock is null.
        item->GetCrossOut()->SetClock(AnimationClock());
        item->AddObject(object);
        mItems.push_back(item);
    }
    if (mGame)
        if (GameHud* hud = mGame->GetHud())
            hud->SetListCount(static_cast<int>(mItems.size()));
}

void HiddenList::ApplyOrder(const TLuaTable& level)
{
    std::unique_ptr<TLuaTable> order(level.GetTable("objects"));
    if (!order)
        return;
    std::vector<TString> names;
    LevelManager* levels = LevelManager::Get();
    const int n =
        ContentCount(order.get(), kContentListLimit, levels ? levels->GetCurrentLevel() : TString(), "objects");
    for (int i = 1; i <= n; ++i)
    {
        const TString name = order->GetStringAt(i);
        // Namesakes share an entry, so a name repeated in the level's table counts once, at its
        // first place.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    // With fewer entries than names the level's order cannot be matched place by place, and the
    // entries stay in the order they were built.
    if (mItems.size() < names.size())
        return;
    std::shared_ptr<HiddenListItem> spare = HiddenListItem::Create();
    for (size_t m = 0; m < names.size(); ++m)
    {
        for (size_t k = 0; k < mItems.size(); ++k)
        {
            if (mItems[k]->GetName() != names[m])
                continue;
            // Swaps contents until each name stands at its index. Entries cup, key, lamp with the
            // order lamp, cup, key become lamp, key, cup in the first round and lamp, cup, key in
            // the second. A name without an entry changes nothing.
            if (k != m)
            {
                spare->CopyFrom(*mItems[m]);
                mItems[m]->CopyFrom(*mItems[k]);
                mItems[k]->CopyFrom(*spare);
            }
            break;
        }
    }
}

void HiddenList::Layout()
{
    // The default grid gives cells of 392 / 4 = 98 by 66 / 3 = 22. Index 5 lands in column 1, row
    // 1, at 327, 557; index 12 would be row 3 and waits.
    const int width = kGridWidth / mColumns;
    const int height = kGridHeight / mRows;
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        HiddenListItem& item = *mItems[i];
        const int column = static_cast<int>(i) % mColumns;
        const int row = static_cast<int>(i) / mColumns;
        item.SetCell(width, height);
        item.SetPosition(kGridLeft + width * column, kGridTop + height * row);
        item.SetState(row >= mRows || row >= kMaxRows ? HiddenListItem::kStateWaiting
                                                      : HiddenListItem::kStateActive);
        mListSprite->AddChild(mItems[i]);
    }
}

bool HiddenList::Update()
{
    // Entries tick before the loop below, so a cross-out that ends in this tick is handled at
    // once.
    for (const auto& item : mItems)
        item->Update();
    mHint->Update();

    const uint32_t ms = GameFrameTime();
    for (const auto& item : mItems)
    {
        const int state = item->GetState();
        if (state != HiddenListItem::kStateCrossed && state != HiddenListItem::kStateCrossedWaiting)
            continue;
        auto waiting = std::find_if(mItems.begin(), mItems.end(), [](const auto& other) {
            return other->GetState() == HiddenListItem::kStateWaiting;
        });
        if (waiting != mItems.end())
        {
            HiddenListItem& next = **waiting;
            const int x = item->GetX(), y = item->GetY();
            // The two trade places: the waiting entry takes the freed cell and the crossed one
            // fades out where the other had waited. It counts as done right away, without waiting
            // for that fade.
            item->SetPosition(next.GetX(), next.GetY());
            next.SetPosition(x, y);
            if (state == HiddenListItem::kStateCrossed)
                next.SetState(HiddenListItem::kStateActive);
            item->SetState(HiddenListItem::kStateDone);
            continue;
        }
        // With no replacement the entry fades in its own cell and is done only at alpha 0. Tick
        // left it at 0.8, so this takes about 1200 ms and holds back AllItemsDone until then.
        const float alpha = item->GetAlpha();
        if (alpha > 0.0f)
        {
            const float next = alpha - static_cast<float>(ms) * kFadeOutPerMs;
            if (next < 0.0f)
            {
                item->SetAlpha(0);
                item->SetState(HiddenListItem::kStateDone);
            }
            else
            {
                item->SetAlpha(next);
            }
        }
        else
        {
            // Already transparent: nothing left to fade.
            item->SetState(HiddenListItem::kStateDone);
        }
    }

    // Crossed entries count here before they have faded, so the HUD's number falls as soon as the
    // stroke ends. It is sent only when it changes.
    const int done = static_cast<int>(std::count_if(mItems.begin(), mItems.end(), [](const auto& item) {
        return item->GetState() != HiddenListItem::kStateActive && item->GetState() != HiddenListItem::kStateWaiting;
    }));
    if (done != mReportedDone)
    {
        if (mGame)
            if (GameHud* hud = mGame->GetHud())
                hud->SetListCount(static_cast<int>(mItems.size()) - done);
        mReportedDone = done;
    }
    return true;
}

bool HiddenList::AllItemsDone()
{
    // True for a list without entries as well. Unlike the HUD's count, a crossed entry that is
    // still fading is not done yet.
    return std::all_of(mItems.begin(), mItems.end(),
                       [](const auto& item) { return item->GetState() == HiddenListItem::kStateDone; });
}

bool HiddenList::IsActiveItemName(const TString& name)
{
    for (const auto& item : mItems)
    {
        if (item->GetState() != HiddenListItem::kStateActive)
            continue;
        // Only peeks at the object whose turn it is; the cursor must not advance, or asking would
        // change the next hint.
        std::shared_ptr<HiddenObject> current = item->NextObject(false);
        if (current && current->GetName() == name)
            return true;
    }
    return false;
}

void HiddenList::SetItemsVisible(bool visible)
{
    // Hiding lasts only while "cur_tab" is not 0: otherwise the next Tick of an active or waiting
    // entry shows it again.
    for (const auto& item : mItems)
        item->SetVisible(visible);
}

std::shared_ptr<HiddenObject> HiddenList::ShowHint(int index)
{
    // The index is not checked here, so callers pass a valid one. Advancing the cursor makes
    // repeated clicks on an entry step through its namesakes. An empty entry leaves the current
    // hint unchanged.
    std::shared_ptr<HiddenObject> object = mItems[index]->NextObject(true);
    if (!object)
        return nullptr;
    mHint->SetPicture(HintPicture(*object));
    mHint->SetShown(true);
    if (mGame)
        mGame->SetHintedObject(object->GetIndex());
    mSelectedItem = index;
    mSelectedObject = object->GetIndex();
    return object;
}

void HiddenList::Select(int index)
{
    // An index outside the list, such as -1, clears the selection: the silhouette fades out and
    // the game has no hinted object.
    if (index < 0 || index >= static_cast<int>(mItems.size()))
    {
        mHint->SetShown(false);
        if (mGame)
            mGame->SetHintedObject(-1);
        mSelectedItem = -1;
        mSelectedObject = -1;
        return;
    }
    ShowHint(index);
}

void HiddenList::SelectFirstAvailable()
{
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        // Entries that are empty or whose objects are all hidden are passed over; if nothing is
        // left to find, the selection stays as it is.
        if (!mItems[i]->NothingToFind())
        {
            Select(static_cast<int>(i));
            return;
        }
    }
}

bool HiddenList::OnMouseDown(const TWindowPoint& p)
{
    if (!mGame || !mGame->IsSearching())
        return false;
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        HiddenListItem& item = *mItems[i];
        if (!item.IsVisible() || !item.Contains(p.x, p.y))
            continue;
        // Must come before NothingToFind: an entry with only hidden objects has nothing listed
        // either, and would be refused without the sound and the key.
        if (item.IsRed())
        {
            SetKey("red_item_clicked", 1);
            PlayWidgetSound(kErrorSound);
            return false;
        }
        if (item.NothingToFind())
            return false;
        std::shared_ptr<HiddenObject> object = item.NextObject(false);
        if (object && object->GetState() != HiddenObject::kStateListed)
            PlayWidgetSound(kErrorSound);
        ShowHint(static_cast<int>(i));
        PlayWidgetSound("audio/sound/clicklistitem.ogg");
        SetKey("mag_glass_used", 1);
        if (TGameState* state = State())
            state->SetState("++MagnifyingGlass", TString());
        return true;
    }
    return false;
}

void HiddenList::MouseMovedTo(int screenX, int screenY)
{
    // For callers that have screen coordinates: the point is made local first, as Contains
    // expects.
    OnMouseMove(ScreenToLocal(TWindowPoint{screenX, screenY}));
}

bool HiddenList::OnMouseMove(const TWindowPoint& p)
{
    // The loop does not stop at the entry under the mouse, because the one just left has to lose
    // its shadow too.
    for (const auto& item : mItems)
    {
        if (!item->IsVisible() || item->NothingToFind() || item->IsRed())
            continue;
        if (item->Contains(p.x, p.y))
        {
            // The shadow doubles as the memory of being hovered, so the sound plays on entering
            // and not on every move inside the cell.
            if (!item->HasShadow())
            {
                item->SetShadow(true);
                PlayWidgetSound("audio/sound/mouseover2.ogg");
            }
        }
        else if (item->HasShadow())
        {
            item->SetShadow(false);
        }
    }
    return false;
}
