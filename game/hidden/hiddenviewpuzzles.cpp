// The scene view's item puzzles: attaching the level's puzzle records to
// their objects, the cursor that tells over a puzzle whether the selected
// inventory item fits, and the click that solves a puzzle or prompts why it
// cannot be solved yet.
#include <memory>
#include <vector>

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "game/framework/contentvalues.h"
#include "game/framework/feedback.h"
#include "game/framework/widgetsupport.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenpuzzle.h"
#include "game/hidden/hiddenview.h"
#include "render/tanimatedsprite.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"

namespace
{
// The picture's point that sits at the mouse position.
const TVec2 kCursorPoint(9, 24);
const int kCursorLayer = 3000;

// The "++" goes in front of the key, so the caller neither reads the counter nor writes a new
// value back. Without a game state the call does nothing.
void Increment(const char* key)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(TString("++") + key, TString());
}

void ShowMouse(bool show)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(show);
}

// The first object of that name, when it carries a puzzle.
HiddenObject* PuzzleNamed(const std::vector<std::shared_ptr<HiddenObject>>& objects, int count,
                          const TString& name)
{
    // The first namesake decides. If it carries no puzzle the answer is null, even when a later
    // object of the same name has one.
    for (int i = 0; i < count; ++i)
        if (objects[i]->GetName() == name)
            return objects[i]->GetPuzzle() ? objects[i].get() : nullptr;
    return nullptr;
}
} // namespace

void HiddenView::LoadPuzzles(const TLuaTable& level)
{
    // Created before the level's table is looked at, so the cursor exists, hidden, in a level
    // without puzzles too.
    mPuzzleCursor = TAnimatedSprite::Create(kCursorLayer);
    TDrawSpec& spec = mPuzzleCursor->GetSpec();
    spec.mRegPoint = kCursorPoint;
    spec.mFlags |= TDrawSpec::kRegPoint;
    mPuzzleCursor->SetVisible(false);
    if (mRoot)
        mRoot->AddChild(mPuzzleCursor);

    std::unique_ptr<TLuaTable> puzzles(level.GetTable("puzzles"));
    if (!puzzles)
        return;
    const int records = ContentCount(puzzles.get(), kContentListLimit, SceneName(), "puzzles");
    for (int i = 0; i < mObjectCount; ++i)
    {
        HiddenObject& object = *mObjects[i];
        // Records count from 1, as Lua lists do. The loop doesn't stop at a match, so several
        // objects of one name each get the record, and two records of one name are both attached,
        // in table order.
        for (int r = 1; r <= records; ++r)
        {
            std::unique_ptr<TLuaTable> record(puzzles->GetTableAt(r));
            if (record && record->GetString("name") == object.GetName())
                object.AttachPuzzle(record.get());
        }
    }
}

bool HiddenView::FitsSelection(int index) const
{
    const HiddenPuzzle* puzzle = mObjects[index]->GetPuzzle();
    // -1 means nothing is selected. The upper bound keeps the index within the entries in use.
    if (!puzzle || mSelected < 0 || mSelected >= mInventoryCount)
        return false;
    return puzzle->Fits(mInventory[mSelected].name, mInventory[mSelected].count, true);
}

// Looks at the names of all held entries, whatever is selected and however many there are, so it
// can be true where FitsSelection is false. ClickPuzzle picks its prompt by that difference.
bool HiddenView::ItemsInInventory(int index) const
{
    const HiddenPuzzle* puzzle = mObjects[index]->GetPuzzle();
    if (!puzzle)
        return false;
    std::vector<TString> names;
    for (int i = 0; i < mInventoryCount; ++i)
        names.push_back(mInventory[i].name);
    return puzzle->ItemsIn(names);
}

// Objects are tried from the highest index down and the first one hit decides. If it has no
// puzzle, the search ends there and a puzzle lying beneath it doesn't bring up the cursor.
void HiddenView::MovePuzzleCursor(const TVec2& point)
{
    if (!mPuzzleCursor)
        return;
    if (mPuzzleCursor->IsVisible())
        mPuzzleCursor->SetPosition(point.x, point.y);
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    const TDrawSpec identity;
    for (int i = mObjectCount - 1; i >= 0; --i)
    {
        HiddenObject& object = *mObjects[i];
        if (!object.HitTest(x, y, identity, 0, -1))
            continue;
        const HiddenPuzzle* puzzle = object.GetPuzzle();
        if (!puzzle)
            break;
        const TString& picture = FitsSelection(i) ? puzzle->mouseReady : puzzle->mouseUnready;
        mPuzzleCursor->SetTexture(picture.Length() > 0 ? TTexture::Get(picture, 0) : nullptr);
        ShowMouse(false);
        mPuzzleCursor->SetPosition(point.x, point.y);
        mPuzzleCursor->SetVisible(true);
        return;
    }
    // The system mouse comes back only if this cursor had replaced it. Showing it on every move
    // would also bring it back while something else keeps it hidden.
    if (mPuzzleCursor->IsVisible())
    {
        mPuzzleCursor->SetVisible(false);
        ShowMouse(true);
    }
}

// Works only while the puzzle cursor is visible, so an earlier MovePuzzleCursor must have found a
// puzzle under the mouse. A puzzle that is hit takes the click whether or not the item fits.
bool HiddenView::ClickPuzzle(const TVec2& point)
{
    if (!mPuzzleCursor || !mPuzzleCursor->IsVisible())
        return false;
    const int x = static_cast<int>(point.x);
    const int y = static_cast<int>(point.y);
    const TDrawSpec identity;
    for (int i = 0; i < mObjectCount; ++i)
    {
        HiddenObject& object = *mObjects[i];
        const HiddenPuzzle* puzzle = object.GetPuzzle();
        if (!puzzle || !object.HitTest(x, y, identity, 0, -1))
            continue;
        Increment("puzzle_item_clicked");
        if (FitsSelection(i))
        {
            Increment("InventoryClicksUseful");
            // Copied first: solving may release other objects' puzzles, and
            // the prompt is shown after the solve.
            const TString sound = puzzle->sfx.Length() > 0 ? puzzle->sfx : TString(HiddenPuzzle::kDefaultSound);
            const TString solved = puzzle->promptSolved;
            // Set before SolvePuzzle, which may give this same object another state when the
            // puzzle activates itself. The other way round, that state would be overwritten.
            object.SetState(HiddenObject::kStateDone);
            SolvePuzzle(i);
            // The entry is removed while mSelected still names it; clearing the selection first
            // would leave -1 here.
            RemoveInventory(mSelected);
            SelectInventory(-1);
            LayoutInventory();
            PlayWidgetSound(sound);
            // The looked-up text only decides whether there is anything to show; the message
            // itself is given the key.
            const TString text = GameText(solved);
            if (mFeedback && text != "#####" && text.Length() > 0)
                mFeedback->ShowMessage(solved, false, false);
        }
        else if (mFeedback)
        {
            // With the needed items held but not fitting as selected, the player is told to use
            // them; otherwise, that the puzzle isn't ready.
            mFeedback->ShowMessage(ItemsInInventory(i) ? puzzle->promptUse : puzzle->promptUnready, false, false);
        }
        return true;
    }
    if (mSelected >= 0)
        Increment("InventoryClicksNotUseful");
    return false;
}

void HiddenView::SolvePuzzle(int index)
{
    const HiddenPuzzle* puzzle = mObjects[index]->GetPuzzle();
    if (!puzzle)
        return;
    // Copies: releasing an object deletes its puzzle, which may be this one
    // when a puzzle names itself.
    const std::vector<TString> find(puzzle->find, puzzle->find + puzzle->findCount);
    const std::vector<TString> activate(puzzle->activate, puzzle->activate + puzzle->activateCount);
    for (const TString& name : find)
        if (HiddenObject* target = PuzzleNamed(mObjects, mObjectCount, name))
            target->SetState(HiddenObject::kStateDone);
    // Runs after the find list, so a name in both lists ends in its activated state, not as done.
    for (const TString& name : activate)
    {
        HiddenObject* target = PuzzleNamed(mObjects, mObjectCount, name);
        if (!target)
            continue;
        target->SetVisible(true);
        // A copy, since ClearPuzzle deletes the puzzle that holds the string and it is still
        // compared afterwards.
        const TString initial = target->GetPuzzle()->initialState;
        if (initial == "dormant")
        {
            // A dormant object keeps its puzzle and now waits to be solved itself, so puzzles can
            // follow one another: solving the first wakes the second, which then asks for its own
            // item.
            target->SetState(HiddenObject::kStatePuzzle);
            continue;
        }
        target->ClearPuzzle();
        if (initial == "item_clicked")
        {
            target->SetState(HiddenObject::kStateFound);
            FireTrigger(target->GetIndex());
        }
        else if (initial == "item_scenery" || initial == "scenery")
            target->SetState(HiddenObject::kStateIdle);
        else
            target->SetState(HiddenObject::kStateListed);
    }
}
