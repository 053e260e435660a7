#include "game/framework/levelkinds.h"

#include <cstring>

namespace
{

// The pausable column follows one rule, which also holds for names of no kind
// (see LevelManager::IsPausable): dialogue scenes and the map, and every prefix
// whose third character is "g" (the games) or the digit of a photo game.
const LevelKind kLevelKinds[] = {
    {"chp_", "scripts/chapter.lua", false, false, true},       // chapter title card
    {"cut_", "scripts/cutscene.lua", false, false, false},     // cutscene
    {"dia_", "scripts/storyscene.lua", true, false, true},     // dialogue scene
    {"hlg_", "scripts/headlinegame.lua", true, true, true},    // headline mini-game
    {"hog_", "scripts/hiddengame.lua", true, false, true},     // hidden-object scene
    {"mag_", "scripts/equipmentgame.lua", true, false, true},  // equipment mini-game
    {"map_", "scripts/map.lua", true, false, true},            // city map
    {"pd1_", "scripts/photopourgame.lua", true, false, true},  // photo-pour mini-game
    {"pd2_", "scripts/photoshakegame.lua", true, false, true}, // photo-shake mini-game
    {"pd3_", "scripts/photoexposegame.lua", true, true, true}, // photo-expose mini-game
    {"plg_", "scripts/linegame.lua", true, false, true},       // line (persuasion) mini-game
    {"rss_", "scripts/roomhub.lua", false, false, true},       // room hub
    {"sco_", "scripts/scoretally.lua", false, false, true},    // chapter score tally
    {"snc_", "scripts/cutscene.lua", false, false, false},     // cutscene
    {"swg_", "scripts/writegame.lua", true, true, true},       // write mini-game
    {"tpg_", "scripts/tornpicturegame.lua", true, true, true}, // torn-picture mini-game
    {"tav_", "scripts/recap.lua", false, false, false},        // case-file recap
    {"wsg_", "scripts/wordsearchgame.lua", true, false, true}, // word-search mini-game
};

} // namespace

std::span<const LevelKind> LevelKinds()
{
    return kLevelKinds;
}

const LevelKind* FindLevelKind(const TString& name)
{
    for (const LevelKind& kind : kLevelKinds)
        if (std::strncmp(name.CStr(), kind.prefix, std::strlen(kind.prefix)) == 0)
            return &kind;
    return nullptr;
}

bool KeepsPosition(const TString& name)
{
    const LevelKind* kind = FindLevelKind(name);
    return kind && kind->keepsPosition;
}
