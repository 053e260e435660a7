// The sample chapter's study, read from the chapter's flow file the way the
// scene reads its level table: every picture, sound and label the level and
// the scene name must be there, and everything the player is to find must
// lie in the room, above the HUD, where a click can reach it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/stringtable.h"
#include "files/assetindex.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "tests/support/filetree.h"

namespace
{

namespace fs = std::filesystem;

const fs::path kAssets = fs::path(QM_TEST_DATA).parent_path().parent_path() / "assets";
const char* const kLevel = "hog_ginjointalley01";

// The HUD's background is 156 pixels tall and stands on the bottom edge, so
// a picture reaching below this row is partly covered and clicks there go to
// the HUD first.
constexpr int kHudTop = 600 - 156;

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Size
{
    int w = 0;
    int h = 0;
};

// The size in a PNG's header or a JPEG's frame header.
std::optional<Size> PictureSize(const fs::path& file)
{
    std::string bytes = ReadFile(file);
    auto u8 = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    auto be16 = [&](size_t i) { return static_cast<int>(u8(i) << 8 | u8(i + 1)); };
    if (bytes.size() > 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && bytes.compare(12, 4, "IHDR") == 0)
        return Size{be16(18), be16(22)};
    if (bytes.size() > 4 && u8(0) == 0xFF && u8(1) == 0xD8)
    {
        size_t i = 2;
        while (i + 9 < bytes.size() && u8(i) == 0xFF)
        {
            unsigned marker = u8(i + 1);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                return Size{be16(i + 7), be16(i + 5)};
            i += 2 + be16(i + 2);
        }
    }
    return std::nullopt;
}

// A picture name as the texture loader resolves it: the file itself when it
// has an extension, else the first of ".png", ".jpg" and ".jp2" that exists.
std::optional<fs::path> FindPicture(const std::string& name)
{
    fs::path plain = kAssets / name;
    if (plain.has_extension() && fs::is_regular_file(plain))
        return plain;
    for (const char* extension : {".png", ".jpg", ".jp2"})
    {
        fs::path file = kAssets / (name + extension);
        if (fs::is_regular_file(file))
            return file;
    }
    return std::nullopt;
}

// An animated texture: its ".xml" description and the sheet it cuts frames
// from, every frame inside the sheet. Answers the frames' sizes.
std::vector<Size> AnimationFrames(const std::string& name)
{
    std::vector<Size> frames;
    fs::path xml = kAssets / (name + ".xml");
    EXPECT_TRUE(fs::is_regular_file(xml)) << name;
    std::string text = ReadFile(xml);
    std::smatch source;
    if (!std::regex_search(text, source, std::regex("<sequence[^>]*source=\"([^\"]+)\"")))
    {
        ADD_FAILURE() << name << ": no sheet named";
        return frames;
    }
    auto sheet = PictureSize(xml.parent_path() / source[1].str());
    if (!sheet)
    {
        ADD_FAILURE() << name << ": sheet " << source[1] << " is missing or not a picture";
        return frames;
    }
    std::regex frame("<frame [^>]*x=\"(\\d+)\" y=\"(\\d+)\" w=\"(\\d+)\" h=\"(\\d+)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), frame); it != std::sregex_iterator(); ++it)
    {
        int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
        EXPECT_LE(x + w, sheet->w) << name;
        EXPECT_LE(y + h, sheet->h) << name;
        frames.push_back({w, h});
    }
    EXPECT_FALSE(frames.empty()) << name;
    EXPECT_NE(text.find("function DoAnim()"), std::string::npos) << name << ": the scene starts \"DoAnim\"";
    return frames;
}

// One object record of a room, with the room's folder already prepended to
// its pictures, as the scene object loads it.
struct Record
{
    int room = 0;
    std::string type;
    std::string name;
    std::map<std::string, std::string> pictures; // "image", "obscured", "whole", "shadow", "hotspot"
    std::map<std::string, double> numbers;       // "imageX", "imageY", ...
};

class StudyContent : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        Put("assets/strings.xml", ReadFile(kAssets / "strings.xml"));
        BuildAssetIndex();
        ASSERT_TRUE(mStrings.Load("strings.xml"));

        L = lua_open();
        std::string flow = ReadFile(kAssets / "scripts/flow01.lua");
        ASSERT_EQ(luaL_loadbuffer(L, flow.data(), flow.size(), "flow01.lua"), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        ASSERT_TRUE(lua_istable(L, -1));
        int flowIndex = lua_gettop(L);
        for (int i = 1; i <= lua_getn(L, flowIndex); ++i)
        {
            lua_rawgeti(L, flowIndex, i);
            if (String(-1, "name") == kLevel)
            {
                lua_pushstring(L, "table");
                lua_gettable(L, -2);
                mTable = lua_gettop(L);
                break;
            }
            lua_pop(L, 1);
        }
        ASSERT_NE(mTable, 0) << "no level " << kLevel << " with a table in the flow";
        ReadRecords();
    }

    void TearDown() override
    {
        if (L)
            lua_close(L);
        FileTree::TearDown();
    }

    std::string String(int table, const char* key)
    {
        lua_pushstring(L, key);
        lua_gettable(L, table < 0 ? table - 1 : table);
        std::string value = lua_isstring(L, -1) && lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return value;
    }
    double Number(int table, const char* key)
    {
        lua_pushstring(L, key);
        lua_gettable(L, table < 0 ? table - 1 : table);
        double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
        lua_pop(L, 1);
        return value;
    }
    // A level-table array of names; empty when the key is absent.
    std::vector<std::string> Names(const char* key)
    {
        std::vector<std::string> names;
        lua_pushstring(L, key);
        lua_gettable(L, mTable);
        if (lua_istable(L, -1))
        {
            int array = lua_gettop(L);
            for (int i = 1; i <= lua_getn(L, array); ++i)
            {
                lua_rawgeti(L, array, i);
                names.push_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        return names;
    }

    void ReadRecords()
    {
        lua_pushstring(L, "assets");
        lua_gettable(L, mTable);
        ASSERT_TRUE(lua_istable(L, -1)) << "the level has no rooms";
        int rooms = lua_gettop(L);
        for (int r = 1; r <= lua_getn(L, rooms); ++r)
        {
            lua_rawgeti(L, rooms, r);
            int room = lua_gettop(L);
            std::string folder = String(room, "folder");
            lua_pushstring(L, "objects");
            lua_gettable(L, room);
            int objects = lua_gettop(L);
            for (int j = 1; lua_istable(L, objects) && j <= lua_getn(L, objects); ++j)
            {
                lua_rawgeti(L, objects, j);
                Record record;
                record.room = r - 1;
                record.type = String(-1, "type");
                record.name = String(-1, "name");
                for (const char* picture : {"image", "obscured", "whole", "shadow", "hotspot"})
                {
                    std::string value = String(-1, picture);
                    if (value.empty())
                        continue;
                    record.pictures[picture] = folder + value;
                    record.numbers[std::string(picture) + "X"] = Number(-1, (std::string(picture) + "X").c_str());
                    record.numbers[std::string(picture) + "Y"] = Number(-1, (std::string(picture) + "Y").c_str());
                }
                mRecords.push_back(record);
                lua_pop(L, 1);
            }
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }

    // The names the list can show: objects that are neither scenery nor a
    // battery or bell to pick up, nor made scenery by the level.
    bool IsListRecord(const Record& record, const std::set<std::string>& excluded) const
    {
        return record.type != "scenery" && record.name != "hintitem" && record.name != "bell" &&
               !excluded.count(record.name);
    }

    bool HasLabel(const std::string& label) { return mStrings.GetString(label.c_str()) != TStringTable::kMissingText; }

    lua_State* L = nullptr;
    int mTable = 0;
    std::vector<Record> mRecords;
    TStringTable mStrings;
};

// Where a picture lies on the screen: its centre is the record's position.
struct Box
{
    double left, top, right, bottom;
};
Box PictureBox(const Record& record, const std::string& picture, const Size& size)
{
    double x = record.numbers.at(picture + "X"), y = record.numbers.at(picture + "Y");
    return {x - size.w / 2.0, y - size.h / 2.0, x + size.w / 2.0, y + size.h / 2.0};
}

TEST_F(StudyContent, EveryPictureOfEveryObjectExists)
{
    ASSERT_FALSE(mRecords.empty());
    for (const Record& record : mRecords)
    {
        EXPECT_FALSE(record.name.empty()) << "an object of room " << record.room << " has no name";
        EXPECT_TRUE(record.pictures.count("image") || record.pictures.count("obscured") ||
                    record.pictures.count("whole"))
            << record.name << " has no picture to show, so it can never be clicked";
        for (const auto& [key, picture] : record.pictures)
        {
            auto file = FindPicture(picture);
            ASSERT_TRUE(file) << record.name << ": " << key << " \"" << picture << "\" does not exist";
            EXPECT_TRUE(PictureSize(*file)) << *file << " is not a picture the loader reads";
        }
    }
}

TEST_F(StudyContent, ObjectsToFindLieInTheRoomAboveTheHud)
{
    std::set<std::string> excluded;
    for (const std::string& name : Names("exclude"))
        excluded.insert(name);
    for (const Record& record : mRecords)
    {
        bool findable = IsListRecord(record, excluded);
        for (const auto& [key, picture] : record.pictures)
        {
            auto file = FindPicture(picture);
            ASSERT_TRUE(file) << picture;
            Size size = *PictureSize(*file);
            Box box = PictureBox(record, key, size);
            EXPECT_GE(box.left, 0) << record.name << " " << key << " leaves the screen on the left";
            EXPECT_GE(box.top, 0) << record.name << " " << key << " leaves the screen at the top";
            EXPECT_LE(box.right, 800) << record.name << " " << key << " leaves the screen on the right";
            EXPECT_LE(box.bottom, findable ? kHudTop : 600)
                << record.name << " " << key << (findable ? " reaches under the HUD" : " leaves the screen");
        }
        if (record.type == "scenery" && record.pictures.count("image"))
        {
            // The room's own picture fills the screen behind everything.
            Size size = *PictureSize(*FindPicture(record.pictures.at("image")));
            Box box = PictureBox(record, "image", size);
            if (size.w >= 800)
            {
                EXPECT_EQ(box.left, 0) << record.name;
                EXPECT_EQ(box.top, 0) << record.name;
            }
        }
    }
}

TEST_F(StudyContent, ClickAreasCoverWhatTheyStandFor)
{
    // A click area replaces the shown picture for clicks, so a click area
    // smaller than or beside its picture leaves part of the object dead.
    for (const Record& record : mRecords)
    {
        if (!record.pictures.count("hotspot"))
            continue;
        Size hit = *PictureSize(*FindPicture(record.pictures.at("hotspot")));
        Box area = PictureBox(record, "hotspot", hit);
        for (const char* shown : {"image", "obscured", "whole"})
        {
            if (!record.pictures.count(shown))
                continue;
            Box box = PictureBox(record, shown, *PictureSize(*FindPicture(record.pictures.at(shown))));
            EXPECT_LE(area.left, box.left) << record.name;
            EXPECT_LE(area.top, box.top) << record.name;
            EXPECT_GE(area.right, box.right) << record.name;
            EXPECT_GE(area.bottom, box.bottom) << record.name;
        }
    }
}

TEST_F(StudyContent, TheListCanBeFilledAndEveryNameHasItsLabel)
{
    std::set<std::string> excluded;
    for (const std::string& name : Names("exclude"))
        excluded.insert(name);
    std::map<std::string, std::set<int>> listNames; // name -> rooms
    std::map<std::string, int> copies;
    for (const Record& record : mRecords)
    {
        if (!IsListRecord(record, excluded))
            continue;
        listNames[record.name].insert(record.room);
        ++copies[record.name];
    }
    int num = static_cast<int>(Number(mTable, "num"));
    EXPECT_GT(num, 0) << "a level without \"num\" has nothing to find";
    EXPECT_LE(num, static_cast<int>(listNames.size())) << "more names asked for than the room holds";

    std::vector<std::string> forced = Names("objects");
    EXPECT_LE(static_cast<int>(forced.size()), num) << "forced names beyond \"num\" are never placed";
    for (const std::string& name : forced)
        EXPECT_TRUE(listNames.count(name)) << "\"objects\" names " << name << ", which no findable object has";

    bool chain = false;
    for (const auto& [name, rooms] : listNames)
    {
        EXPECT_TRUE(HasLabel(name)) << "the list would show the bare name " << name;
        EXPECT_EQ(rooms.size(), 1u) << "namesakes in different rooms cannot be chained: " << name;
        // An object list entry holds at most 20 objects of one name.
        EXPECT_LE(copies[name], 20) << name;
        // The game's first scene takes only chains of seven or more: shorter
        // ones come back unfound, so fewer namesakes could never be found.
        if (copies[name] > 1)
        {
            EXPECT_GE(copies[name], 7) << "the chain of " << name << " can never be long enough";
        }
        chain = chain || (copies[name] >= 7 && std::find(forced.begin(), forced.end(), name) != forced.end());
    }
    EXPECT_TRUE(chain) << "no name with seven namesakes is always on the list, so the scene may offer no chain";
}

TEST_F(StudyContent, LevelPicturesSoundsAndLabelsExist)
{
    std::string lighting = String(mTable, "lighting");
    if (!lighting.empty())
    {
        auto file = FindPicture(lighting);
        ASSERT_TRUE(file) << lighting;
        // Drawn centred at (400, 300) over the whole room.
        Size size = *PictureSize(*file);
        EXPECT_EQ(size.w, 800);
        EXPECT_EQ(size.h, 600);
    }
    for (const char* key : {"bgm", "ambient", "ambient_sub", "sfx"})
    {
        std::string sound = String(mTable, key);
        if (!sound.empty() && sound != "stop")
        {
            EXPECT_TRUE(fs::is_regular_file(kAssets / sound)) << key << " \"" << sound << "\"";
        }
    }
    std::string title = String(mTable, "title");
    EXPECT_TRUE(title.empty() || HasLabel(title)) << title;
}

TEST_F(StudyContent, ThePatrolAndTheCaughtScreenHaveWhatTheyShow)
{
    lua_pushstring(L, "patrol");
    lua_gettable(L, mTable);
    ASSERT_TRUE(lua_istable(L, -1)) << "the study has no patrol";
    const int patrol = lua_gettop(L);
    EXPECT_GT(Number(patrol, "initialwait"), 0) << "a patrol at once, before the player has looked round";
    EXPECT_LE(Number(patrol, "initialwait"), Number(mTable, "num")) << "more finds than the list holds";
    EXPECT_GT(Number(patrol, "intervalmin"), 0);
    EXPECT_LE(Number(patrol, "intervalmin"), Number(patrol, "intervalmax"));
    // The footsteps change pictures at two thirds and one third of the way.
    EXPECT_GE(Number(patrol, "eta"), 3000);
    const std::string challenge = String(patrol, "challengetext");
    EXPECT_TRUE(HasLabel(challenge)) << "challengetext \"" << challenge << "\"";
    // Both rooms' entries of both position lists lie on the screen above the
    // HUD (a missing entry would leave the default in the middle).
    for (const char* key : {"footpos", "challengepos"})
    {
        lua_pushstring(L, key);
        lua_gettable(L, patrol);
        ASSERT_TRUE(lua_istable(L, -1)) << key;
        EXPECT_GE(lua_getn(L, -1), 2) << key;
        for (int room = 1; room <= 2; ++room)
        {
            lua_rawgeti(L, -1, room);
            ASSERT_TRUE(lua_istable(L, -1)) << key << " " << room;
            const double x = Number(-1, "x"), y = Number(-1, "y");
            EXPECT_GT(x, 0) << key << " " << room;
            EXPECT_LT(x, 800) << key << " " << room;
            EXPECT_GT(y, 0) << key << " " << room;
            EXPECT_LT(y, kHudTop) << key << " " << room;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    for (const char* animation : {"minigames/hidden/anim/anim_klak01", "minigames/hidden/anim/anim_klak02",
                                  "minigames/hidden/anim/anim_klak03"})
        AnimationFrames(animation);
    for (const char* sound : {"approachdoor", "walkaway", "alert", "doorknock1", "caught"})
    {
        fs::path file = kAssets / "audio/sound" / (std::string(sound) + ".ogg");
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(ReadFile(file).compare(0, 4, "OggS"), 0) << file;
    }

    // The caught screen's script builds the window and a button for each of
    // its two commands, with pictures and labels that exist.
    const std::string script = ReadFile(kAssets / "scripts/hiddencaught.lua");
    for (const char* needle :
         {"HiddenCaught{", "HiddenCaughtOnBtnReplayClick()", "HiddenCaughtOnBtnQuitClick()"})
        EXPECT_NE(script.find(needle), std::string::npos) << needle;
    std::regex quoted("(image|label|text) = \"([^\"]+)\"");
    int named = 0;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), quoted); it != std::sregex_iterator();
         ++it)
    {
        const std::string kind = (*it)[1], value = (*it)[2];
        ++named;
        if (kind == "image")
        {
            auto file = FindPicture(value);
            ASSERT_TRUE(file) << value;
            Size size = *PictureSize(*file);
            EXPECT_EQ(size.w, 800) << value;
            EXPECT_EQ(size.h, 600) << value;
        }
        else
        {
            EXPECT_TRUE(HasLabel(value)) << value;
        }
    }
    EXPECT_EQ(named, 5) << "a backdrop, two texts and two buttons";
}

TEST_F(StudyContent, TheSceneFindsItsSharedPicturesSoundsAndLabels)
{
    for (const char* picture : {"minigames/hidden/common/eye", "ui/common/misc/cross", "ui/hiddenobject/combo_line",
                                "ui/common/bg/fade", "ui/hiddenobject/popup/border"})
        EXPECT_TRUE(FindPicture(picture)) << picture;

    // The darkness is five tiles across and down, centred on the mouse: from
    // a mouse in a corner the tiles must still reach the far edges.
    for (const char* mask : {"minigames/hidden/common/mask_dark", "minigames/hidden/common/mask_light"})
    {
        auto file = FindPicture(mask);
        ASSERT_TRUE(file) << mask;
        Size size = *PictureSize(*file);
        EXPECT_GE(size.w * 2.5, 800) << mask;
        EXPECT_GE(size.h * 2.5, 600) << mask;
    }
    auto dark = PictureSize(*FindPicture("minigames/hidden/common/mask_dark"));
    auto light = PictureSize(*FindPicture("minigames/hidden/common/mask_light"));
    EXPECT_EQ(dark->w, light->w) << "the lit tile replaces a dark one in the grid";
    EXPECT_EQ(dark->h, light->h);

    for (const char* animation :
         {"ui/hiddenobject/combohaloanim/combohaloanim", "ui/hiddenobject/magnifyingglassanim/mag_glassanim",
          "ui/hiddenobject/doorcursoranim/doorcursoranim", "minigames/hidden/anim/anim_zzz", "ui/anim/crossout/crossout"})
        AnimationFrames(animation);
    // The bolt is stretched by its length over 392 pixels, its frames' height.
    for (const Size& frame : AnimationFrames("minigames/hidden/anim/lightning"))
        EXPECT_EQ(frame.h, 392);
    // The list stops the cross-out at nine tenths of the entry's letters.
    EXPECT_GE(AnimationFrames("ui/anim/crossout/crossout").size(), 15u);

    for (const char* sound :
         {"clickobject_correct1", "clickobject_correct2", "clickobject_correct3", "clickobject_correct4",
          "clickobject_correct5", "clickobject_error", "clickobject_combo", "clickobject_inventory",
          "selectobject_inventory", "evidencepopup", "penalty_loop", "congratulation1", "tavapt_clicktoenter_bathroom",
          "tavapt_clicktoexit_bathroom", "pencilcrossoff", "clicklistitem", "mouseover2", "clickbattery", "clickbell",
          "click_hint", "lightswitch", "countdown", "click_generic"})
    {
        fs::path file = kAssets / "audio/sound" / (std::string(sound) + ".ogg");
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(ReadFile(file).compare(0, 4, "OggS"), 0) << file;
    }

    for (int c = 2; c <= 10; ++c)
        EXPECT_TRUE(HasLabel("combo_desc_" + std::to_string(c))) << c;
    for (const char* label : {"hog_tavelin_exhausted", "win_game_congratulations", "minigame_skip_general",
                              "timemodeintro_00", "timemodeintro_01"})
        EXPECT_TRUE(HasLabel(label)) << label;
}

TEST_F(StudyContent, TheRoomsAreJoinedBothWaysAndTheirSwitchLampsAndPickUpsExist)
{
    std::set<std::string> excluded;
    for (const std::string& name : Names("exclude"))
        excluded.insert(name);
    auto roomOf = [&](const std::string& name)
    {
        for (const Record& record : mRecords)
            if (record.name == name)
                return record.room;
        return -1;
    };
    // Every portal stands in one room and leads to another; together they
    // join each pair both ways. A door on the list would be found and gone.
    std::set<std::pair<int, int>> ways;
    lua_pushstring(L, "portals");
    lua_gettable(L, mTable);
    ASSERT_TRUE(lua_istable(L, -1)) << "the level has no portals";
    for (int i = 1; i <= lua_getn(L, -1); ++i)
    {
        lua_rawgeti(L, -1, i);
        const std::string door = String(-1, "doorname");
        const int to = static_cast<int>(Number(-1, "level"));
        lua_pop(L, 1);
        const int from = roomOf(door);
        EXPECT_GE(from, 0) << "portal " << door << " names no object";
        EXPECT_NE(from, to) << door;
        EXPECT_TRUE(excluded.count(door)) << door << " may be put on the list";
        ways.insert({from, to});
    }
    lua_pop(L, 1);
    EXPECT_EQ(ways, (std::set<std::pair<int, int>>{{0, 1}, {1, 0}}));

    // The switches and the lamps are parts of a room, never things to find;
    // at most ten lamps are kept.
    const std::vector<std::string> switches = Names("lightswitches"), lamps = Names("lightsources");
    EXPECT_FALSE(switches.empty());
    EXPECT_FALSE(lamps.empty());
    EXPECT_LE(lamps.size(), 10u);
    for (const std::vector<std::string>* names : {&switches, &lamps})
        for (const std::string& name : *names)
        {
            EXPECT_GE(roomOf(name), 0) << name << " names no object";
            EXPECT_TRUE(excluded.count(name)) << name << " may be put on the list";
        }
    // Each lamp is named by one object: only the last of a name is kept.
    for (const std::string& lamp : lamps)
        EXPECT_EQ(std::count_if(mRecords.begin(), mRecords.end(), [&](const Record& r) { return r.name == lamp; }),
                  1)
            << lamp;

    // A battery and a bell to pick up.
    EXPECT_GE(roomOf("hintitem"), 0);
    EXPECT_GE(roomOf("bell"), 0);
}

TEST_F(StudyContent, TheStoryPopupHasItsPicturesAndTextsAndFitsAboveTheHud)
{
    lua_pushstring(L, "triggers");
    lua_gettable(L, mTable);
    ASSERT_TRUE(lua_istable(L, -1)) << "the level has no story trigger";
    const int triggers = lua_gettop(L);
    ASSERT_GE(lua_getn(L, triggers), 1);
    const std::vector<std::string> forced = Names("objects");
    for (int i = 1; i <= lua_getn(L, triggers); ++i)
    {
        lua_rawgeti(L, triggers, i);
        const int trigger = lua_gettop(L);
        const std::string object = String(trigger, "object");
        SCOPED_TRACE(object);
        // Fired by a single click on a list object that is always listed.
        EXPECT_NE(std::find(forced.begin(), forced.end(), object), forced.end()) << "may never be on the list";
        for (const char* label : {"speech", "subtitle"})
        {
            const std::string text = String(trigger, label);
            EXPECT_TRUE(text.empty() || HasLabel(text)) << label << " \"" << text << "\"";
        }
        const std::string bg = String(trigger, "bg");
        if (bg.empty())
        {
            lua_pop(L, 1);
            continue;
        }
        auto panel = FindPicture(bg);
        ASSERT_TRUE(panel) << bg;
        const Size size = *PictureSize(*panel);
        const double x = Number(trigger, "x"), y = Number(trigger, "y");
        const Box box{x - size.w / 2.0, y - size.h / 2.0, x + size.w / 2.0, y + size.h / 2.0};
        EXPECT_GE(box.left, 0);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.right, 800);
        EXPECT_LE(box.bottom, kHudTop);
        // The close button's four pictures exist and it sits on the panel.
        lua_pushstring(L, "xbutton");
        lua_gettable(L, trigger);
        ASSERT_TRUE(lua_istable(L, -1));
        EXPECT_EQ(lua_getn(L, -1), 4);
        for (int k = 1; k <= lua_getn(L, -1); ++k)
        {
            lua_rawgeti(L, -1, k);
            EXPECT_TRUE(FindPicture(lua_tostring(L, -1) ? lua_tostring(L, -1) : "")) << k;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        const double bx = Number(trigger, "xbuttonX"), by = Number(trigger, "xbuttonY");
        EXPECT_TRUE(bx > box.left && bx < box.right && by > box.top && by < box.bottom) << bx << "," << by;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

TEST_F(StudyContent, EveryItemPuzzleCanBeSolvedWithWhatTheRoomGives)
{
    std::set<std::string> names, inventory;
    for (const Record& record : mRecords)
    {
        names.insert(record.name);
        if (record.type == "inventory")
            inventory.insert(record.name);
    }
    std::vector<std::string> forced = Names("objects");
    lua_pushstring(L, "puzzles");
    lua_gettable(L, mTable);
    ASSERT_TRUE(lua_istable(L, -1)) << "the study has no item puzzle";
    const int puzzles = lua_gettop(L);
    std::map<std::string, std::string> initial; // puzzle object -> its initial state
    std::set<std::string> released;
    for (int i = 1; i <= lua_getn(L, puzzles); ++i)
    {
        lua_rawgeti(L, puzzles, i);
        const int record = lua_gettop(L);
        const std::string name = String(record, "name");
        EXPECT_TRUE(names.count(name)) << "a puzzle for " << name << ", which no object has";
        initial[name] = String(record, "initialstate");
        lua_pushstring(L, "activate");
        lua_gettable(L, record);
        for (int j = 1; lua_istable(L, -1) && j <= lua_getn(L, -1); ++j)
        {
            lua_rawgeti(L, -1, j);
            released.insert(lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        lua_pushstring(L, "require");
        lua_gettable(L, record);
        for (int j = 1; lua_istable(L, -1) && j <= lua_getn(L, -1); ++j)
        {
            lua_rawgeti(L, -1, j);
            const std::string item = String(-1, "name");
            // The item reaches the inventory only when it is found, so it
            // must always be on the list.
            EXPECT_TRUE(inventory.count(item)) << name << " needs " << item << ", which is no inventory object";
            EXPECT_NE(std::find(forced.begin(), forced.end(), item), forced.end())
                << name << " needs " << item << ", which the list may leave out";
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        if (initial[name] == "puzzle")
        {
            for (const char* picture : {"mouse_ready", "mouse_unready"})
                EXPECT_TRUE(FindPicture(String(record, picture))) << name << " " << picture;
            for (const char* label : {"prompt_unready", "prompt_use", "prompt_solved"})
                EXPECT_TRUE(HasLabel(String(record, label))) << name << " " << label;
            const std::string sfx = String(record, "sfx");
            EXPECT_TRUE(sfx.empty() || fs::is_regular_file(kAssets / sfx)) << sfx;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Hidden items and sleeping puzzles wait for another puzzle; one that
    // nothing releases keeps the scene from ever finishing.
    for (const auto& [name, state] : initial) {
        if (state != "puzzle") {
            EXPECT_TRUE(released.count(name)) << name << " (" << state << ") is never released";
        }
    }
}

} // namespace
