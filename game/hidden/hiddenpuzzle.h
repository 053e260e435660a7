// HiddenPuzzle: what makes a scene object an item puzzle, read from a record
// of the level's "puzzles" array: the inventory items it needs, the objects
// it releases ("activate") or puts away ("find") once solved, the cursor
// pictures that tell whether the selected item fits, the labels of the
// tutorial messages it prompts, the state its object starts in and the sound
// of solving. The object owns it; the scene view solves it.
#pragma once

#include <vector>

#include "base/tstring.h"

class TLuaTable;

class HiddenPuzzle
{
public:
    static constexpr int kSlots = 3;
    // Played on solving when the record names no sound.
    static constexpr const char* kDefaultSound = "audio/sound/click_generic.ogg";

    struct Requirement
    {
        TString name;
        int num = 0;
    };

    HiddenPuzzle() = default;
    virtual ~HiddenPuzzle() = default;

    // Reads the record on top of what earlier records of the same object's
    // name gave; a null table reads nothing. Entries past the third of each
    // array are left out.
    void Load(const TLuaTable* record);

    // Every requirement names the selected entry, which holds at least as
    // many items as it asks for; false when nothing is selected.
    bool Fits(const TString& selectedName, int selectedCount, bool anySelected) const;
    // Every requirement's name is among the inventory's (counts not compared).
    bool ItemsIn(const std::vector<TString>& inventoryNames) const;

    Requirement require[kSlots];
    int requireCount = 0;
    TString activate[kSlots];
    int activateCount = 0;
    TString find[kSlots];
    int findCount = 0;
    TString mouseReady;
    TString mouseUnready;
    TString promptUnready;
    TString promptUse;
    TString promptSolved;
    TString initialState;
    TString sfx;
};
