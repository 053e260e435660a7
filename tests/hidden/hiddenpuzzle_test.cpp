// Item puzzles in a built scene: attaching records, the prompts of a click,
// solving with the selected inventory entry, releasing other objects and the
// puzzle cursor.
#include <gtest/gtest.h>

#include "app/tplatform.h"
#include "game/framework/feedback.h"
#include "game/framework/speechbubble.h"
#include "game/hidden/hiddenpuzzle.h"
#include "render/tanimatedsprite.h"
#include "render/ttexture.h"
#include "tests/hidden/hiddenfixture.h"

namespace
{
// One inventory entry for Give to hand out. Items of the same name gather in one entry, so {"key",
// 5} fills a single slot holding five keys, and the position in the list passed to Give is the
// index to select.
struct Held
{
    const char* name;
    int count;
};

class PuzzleTest : public HiddenTest
{
protected:
    void SetUp() override
    {
        HiddenTest::SetUp();
        // Each cursor picture is one flat colour, so CursorColour can tell the ready picture from
        // the unready one by its first pixel.
        PutPicture("room/keyready", 8, 8, 0xFF00FF00u);
        PutPicture("room/keyunready", 8, 8, 0xFFFF0000u);
        Put("assets/puzzlestrings.xml",
            "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
            "<Row><Cell><Data>box_unready</Data></Cell><Cell><Data>Locked tight</Data></Cell></Row>\n"
            "<Row><Cell><Data>box_use</Data></Cell><Cell><Data>Use the key</Data></Cell></Row>\n"
            "<Row><Cell><Data>box_solved</Data></Cell><Cell><Data>It opens</Data></Cell></Row>\n"
            "</Table></Worksheet></Workbook>\n");
        // The index is built again once the pictures and the string file are put, before the table
        // is loaded by its bare file name.
        ClearAssetIndex();
        BuildAssetIndex();
        mPlatform->GetStringTable()->Load("puzzlestrings.xml");
    }

    // Objects: 0 cup (listed), 1 box (puzzle needing `num` keys), 2 letter
    // (released by the box), 3 lid (put away by the box).
    void BuildBox(int num, const std::string& extra = "")
    {
        // The order of the names fixes the indices that On, State and mObjects take throughout
        // these tests: 1 is always the box here, 2 the letter and 3 the lid.
        MakeRoom({"cup", "box", "letter", "lid"});
        Build("{ objects = { 'cup' }, num = 1, puzzles = {"
              " { name = 'box', initialstate = 'puzzle', require = { { name = 'key', num = " +
              std::to_string(num) +
              " } }, activate = { 'letter' }, find = { 'lid' }, mouse_ready = 'room/keyready',"
              " mouse_unready = 'room/keyunready', prompt_unready = 'box_unready', prompt_use = 'box_use',"
              " prompt_solved = 'box_solved', sfx = 'audio/sound/boxopen.ogg' },"
              " { name = 'letter', initialstate = 'item' },"
              " { name = 'lid', initialstate = 'puzzle' } " +
              extra + "} }");
    }

    // The inventory's entries, each holding `count` items, and the selection.
    void Give(const std::vector<Held>& entries, int selected)
    {
        // Each call adds one item, so an entry of five takes five calls. The selection comes last
        // because it is an index into the entries just added; -1 selects none.
        for (const Held& entry : entries)
            for (int k = 0; k < entry.count; ++k)
                mView->AddInventory(entry.name, nullptr, TString(), -1);
        mView->SelectInventory(selected);
    }
    bool MouseShown() { return TPlatform::Get()->IsMouseVisible(); }

    // The first pixel of the puzzle cursor's picture, 0 without one.
    uint32_t CursorColour()
    {
        std::shared_ptr<TTexture> texture = mView->GetPuzzleCursor()->GetTexture();
        uint32_t* pixels = nullptr;
        int pitch = 0;
        // A missing texture or a failed lock gives 0, which equals neither cursor colour, so a
        // comparison with either one fails rather than passing by accident.
        if (!texture || !texture->Lock(pixels, pitch))
            return 0;
        // The pixel is copied out before Unlock, since the pointer belongs to the locked texture.
        const uint32_t colour = pixels[0];
        texture->Unlock();
        return colour;
    }

    std::string Prompt()
    {
        const auto& bubble = mView->GetFeedback()->GetMessageBubble();
        return bubble ? bubble->GetText().CStr() : "";
    }

    // Hover first: a click reaches the puzzles only under the puzzle cursor.
    void ClickOn(int i)
    {
        Move(On(i));
        Click(On(i));
    }
};

TEST_F(PuzzleTest, RecordsAttachByNameAndSetTheStartingState)
{
    BuildBox(1);
    ASSERT_NE(mObjects[1]->GetPuzzle(), nullptr);
    EXPECT_EQ(State(1), HiddenObject::kStatePuzzle);
    // The letter's record keeps it out of the scene until the box lists it under activate, so it
    // is neither shown nor on the list yet.
    EXPECT_EQ(State(2), HiddenObject::kStateHidden);
    EXPECT_FALSE(mObjects[2]->IsVisible());
    // The cup has no record among the puzzles, so it stays an ordinary object.
    EXPECT_EQ(mObjects[0]->GetPuzzle(), nullptr);
    const HiddenPuzzle& box = *mObjects[1]->GetPuzzle();
    EXPECT_EQ(box.requireCount, 1);
    EXPECT_EQ(std::string(box.require[0].name.CStr()), "key");
    EXPECT_EQ(box.activateCount, 1);
    EXPECT_EQ(box.findCount, 1);
    EXPECT_EQ(std::string(box.sfx.CStr()), "audio/sound/boxopen.ogg");
}

// The prompt turns on whether a key is held at all, not on the count or the selection. One key of
// the two needed, or a key left unselected, still gives "Use the key"; with only coins, or
// nothing, the answer is "Locked tight".
TEST_F(PuzzleTest, AClickPromptsWhyThePuzzleStaysShut)
{
    struct Case
    {
        const char* name;
        int num;
        std::vector<Held> entries;
        int selected;
        const char* prompt;
    };
    const Case cases[] = {
        {"two needed, one selected", 2, {{"key", 1}}, 0, "Use the key"},
        {"item held but not selected", 1, {{"key", 1}}, -1, "Use the key"},
        {"other entry selected", 1, {{"key", 1}, {"coin", 3}}, 1, "Use the key"},
        {"item absent, nothing selected", 1, {}, -1, "Locked tight"},
        {"item absent, other entry selected", 1, {{"coin", 3}}, 0, "Locked tight"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case builds its own scene within the one test, so the previous sprites are
        // released and a fresh Lua state is opened before BuildBox runs again.
        ReleaseSprites();
        L = lua_open();
        BuildBox(c.num);
        Give(c.entries, c.selected);
        // The game state outlives the scene of a single case; clearing the key makes the 1
        // expected below the work of this case's click.
        TGameState::Get()->SetState("puzzle_item_clicked", 0);
        ClickOn(1);
        EXPECT_EQ(Prompt(), c.prompt);
        EXPECT_EQ(State(1), HiddenObject::kStatePuzzle);
        // A refused attempt costs nothing: the entries stay, and the click is not counted as a
        // miss.
        EXPECT_EQ(mView->GetInventoryCount(), static_cast<int>(c.entries.size()));
        EXPECT_EQ(IntKey("puzzle_item_clicked"), 1);
        EXPECT_EQ(mView->GetTotalMisses(), 0);
    }
}

// The box asks for two keys and the selected entry holds five. Solving removes the entry outright
// rather than leaving three, so only the coin remains, and the selection is dropped with it.
TEST_F(PuzzleTest, SolvingTakesTheWholeEntryAndReleasesTheItem)
{
    BuildBox(2);
    Give({{"coin", 1}, {"key", 5}}, 1);
    MarkLog();
    ClickOn(1);
    EXPECT_EQ(State(1), HiddenObject::kStateDone);
    ASSERT_EQ(mView->GetInventoryCount(), 1);
    EXPECT_EQ(std::string(mView->GetInventory(0).name.CStr()), "coin");
    EXPECT_EQ(mView->GetSelectedEntry(), -1);
    // The record's own sound is the only one played; a box without one falls back to the generic
    // click, as the next test shows.
    EXPECT_EQ(Sounds(), Names({"audio/sound/boxopen.ogg"}));
    EXPECT_EQ(Prompt(), "It opens");
    EXPECT_EQ(IntKey("InventoryClicksUseful"), 1);
    // "activate": the hidden item becomes an object to find, shown at once.
    EXPECT_EQ(State(2), HiddenObject::kStateListed);
    EXPECT_TRUE(mObjects[2]->IsVisible());
    EXPECT_EQ(mObjects[2]->GetPuzzle(), nullptr);
    // "find": the other puzzle is put away; the solved one keeps its puzzle.
    EXPECT_EQ(State(3), HiddenObject::kStateDone);
    EXPECT_NE(mObjects[1]->GetPuzzle(), nullptr);
}

// What a released object becomes depends on its own initialstate. Only "dormant" leaves it a
// puzzle to solve; "puzzle" and "item" both turn it into an object to find, as does an empty
// state, while "item_clicked" counts as found straight away and the scenery states leave it idle.
TEST_F(PuzzleTest, ReleasedObjectsTakeTheStateTheirRecordNames)
{
    struct Case
    {
        const char* initial;
        int state;
        bool keepsPuzzle;
    };
    const Case cases[] = {
        {"puzzle", HiddenObject::kStateListed, false},      {"dormant", HiddenObject::kStatePuzzle, true},
        {"item", HiddenObject::kStateListed, false},        {"item_clicked", HiddenObject::kStateFound, false},
        {"item_scenery", HiddenObject::kStateIdle, false},  {"scenery", HiddenObject::kStateIdle, false},
        {"", HiddenObject::kStateListed, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.initial);
        ReleaseSprites();
        L = lua_open();
        MakeRoom({"box", "prize"});
        // The activate list also names 'nothing', which no object in the room bears; the prize
        // must be released all the same.
        Build(std::string("{ puzzles = { { name = 'box', initialstate = 'puzzle', require = { { name = 'key', "
                          "num = 1 } }, activate = { 'prize', 'nothing' } }, { name = 'prize', initialstate = '") +
              c.initial + "' } } }");
        Give({{"key", 1}}, 0);
        MarkLog();
        ClickOn(0);
        EXPECT_EQ(State(1), c.state);
        EXPECT_TRUE(mObjects[1]->IsVisible());
        EXPECT_EQ(mObjects[1]->GetPuzzle() != nullptr, c.keepsPuzzle);
        // Without a solved-prompt text the solve shows no message.
        EXPECT_EQ(Prompt(), "");
        std::vector<std::string> sounds = Sounds();
        // Calling front() on an empty vector is undefined, so the test stops here if no sound was
        // played.
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.front(), "audio/sound/click_generic.ogg");
    }
}

TEST_F(PuzzleTest, TheCursorTellsWhetherTheSelectionFits)
{
    BuildBox(1);
    // The key is held but not selected, so hovering over the box must show the unready picture
    // first.
    Give({{"key", 1}}, -1);
    const auto& cursor = mView->GetPuzzleCursor();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->GetLayer(), 3000);
    EXPECT_FALSE(cursor->IsVisible());

    Move(On(1));
    EXPECT_TRUE(cursor->IsVisible());
    EXPECT_EQ(CursorColour(), 0xFFFF0000u);
    EXPECT_FALSE(MouseShown());

    mView->SelectInventory(0);
    // This point is still over the box. The move lets the cursor take up the new selection, and
    // its exact coordinates are checked against the matrix position below.
    Move(At(102, 101));
    EXPECT_EQ(CursorColour(), 0xFF00FF00u);
    const TMat3& m = cursor->GetSpec().mMatrix;
    EXPECT_EQ(m[2].x, 102);
    EXPECT_EQ(m[2].y, 101);

    // Over an object without a puzzle, and over nothing: the system cursor.
    Move(On(0));
    EXPECT_FALSE(cursor->IsVisible());
    EXPECT_TRUE(MouseShown());
    // Going back to the box shows the puzzle cursor again, so the move to empty space is tested as
    // a change of its own.
    Move(On(1));
    Move(At(700, 300));
    EXPECT_FALSE(cursor->IsVisible());
    EXPECT_TRUE(MouseShown());
}

TEST_F(PuzzleTest, ClicksBesidePuzzlesGoOnAndCountASelectedEntryAsNotUseful)
{
    BuildBox(1);
    Give({{"key", 1}}, 0);
    // Without the puzzle cursor shown, a click on the puzzle is no puzzle click.
    Click(On(1));
    EXPECT_EQ(IntKey("puzzle_item_clicked"), 0);
    EXPECT_EQ(State(1), HiddenObject::kStatePuzzle);
    EXPECT_EQ(IntKey("InventoryClicksNotUseful"), 0);
    // Under the puzzle cursor, a click that hits no puzzle goes on (the
    // click above went to the inventory panel, which ended the selection).
    mView->SelectInventory(0);
    Move(On(1));
    // The mouse is not moved to the cup first, so the puzzle cursor is still up when the click
    // lands. No puzzle lies under it, so the click passes on to the search, which finds the cup
    // while the selected key counts as not useful.
    Click(On(0));
    EXPECT_EQ(IntKey("puzzle_item_clicked"), 0);
    EXPECT_EQ(IntKey("InventoryClicksNotUseful"), 1);
    EXPECT_EQ(State(0), HiddenObject::kStateFound);
}

// Checks the record alone, without a scene. Fits judges one entry by name, count and selection;
// ItemsIn only asks whether every required name is among those given.
TEST(HiddenPuzzleRecord, FitsOnlyASelectedEntryNamedByEveryRequirement)
{
    HiddenPuzzle puzzle;
    puzzle.require[0] = {TString("key"), 2};
    puzzle.require[1] = {TString("oil"), 1};
    // Only the first requireCount requirements apply, so the oil is ignored for now: five keys
    // unselected fail, one selected is too few, and two selected fit.
    puzzle.requireCount = 1;
    EXPECT_FALSE(puzzle.Fits("key", 5, false));
    EXPECT_FALSE(puzzle.Fits("key", 1, true));
    EXPECT_TRUE(puzzle.Fits("key", 2, true));
    // With key and oil both required, a single entry cannot bear both names, so Fits refuses it
    // however many it holds. ItemsIn accepts the pair in any order and overlooks the extra coin.
    puzzle.requireCount = 2;
    EXPECT_FALSE(puzzle.Fits("key", 2, true));
    EXPECT_TRUE(puzzle.ItemsIn({"oil", "coin", "key"}));
    EXPECT_FALSE(puzzle.ItemsIn({"key"}));
    // With no requirements there is nothing to miss, so even an empty inventory passes.
    puzzle.requireCount = 0;
    EXPECT_TRUE(puzzle.ItemsIn({}));
}
} // namespace
