// Every label the sample game can show is in its string table: the labels
// its screen scripts and its flow name, the medals' names, the case file's
// chapter titles, the sample chapter's page and the dossiers of the people
// met in it. A label missing from the table would show as "#####".
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/stringtable.h"
#include "game/framework/gamenames.h"
#include "game/screens/casefiletables.h"
#include "tests/screens/screensfixture.h"

namespace
{

// The chapter the sample game plays.
constexpr int kSampleChapter = 1;

// The script fields whose text is a string-table label.
const char* const kLabelKeys =
    "label|labelsub|text|heading|title|subtitle|instruction|thought|speech|win_speech|lose_speech|paragraph|"
    "challengetext|prompt_use|prompt_unready|prompt_solved";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The labels a script names as literal texts: the label fields, and the
// dialogue's text items (their "img" is the label). Empty labels show
// nothing and "#" marks a text shown as it stands.
std::set<std::string> ScriptLabels(const std::string& source)
{
    std::set<std::string> labels;
    const std::regex field(std::string("\\b(") + kLabelKeys + ")\\s*=\\s*[\"']([^\"']*)[\"']");
    const std::regex textItem("type\\s*=\\s*[\"']text[\"'][^}]*?img\\s*=\\s*[\"']([^\"']*)[\"']");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), field); it != std::sregex_iterator(); ++it)
        labels.insert((*it)[2]);
    for (auto it = std::sregex_iterator(source.begin(), source.end(), textItem); it != std::sregex_iterator();
         ++it)
        labels.insert((*it)[1]);
    std::set<std::string> shown;
    for (const std::string& label : labels)
        if (!label.empty() && label[0] != '#')
            shown.insert(label);
    return shown;
}

// The labels the game's own tables give the sample's screens.
std::set<std::string> TableLabels()
{
    std::set<std::string> labels(std::begin(kAchievementNames), std::end(kAchievementNames));
    for (int chapter = 0; chapter < casefile::kChapterCount; ++chapter)
    {
        char title[32];
        std::snprintf(title, sizeof title, "recap_chapter_%02d", chapter);
        labels.insert(title);
    }
    const casefile::ChapterSpec& page = casefile::Chapters()[kSampleChapter];
    for (const casefile::PastSceneSpec& scene : page.scenes)
    {
        labels.insert(scene.description ? scene.description : std::string("recap_desc_") + scene.level);
        if (*scene.caption)
            labels.insert(scene.caption);
    }
    for (const casefile::EvidenceSpec& item : page.evidence)
    {
        labels.insert(item.caption ? item.caption : std::string("evidence_sub_") + item.key);
        labels.insert(*item.description ? item.description : std::string("evidence_desc_") + item.key);
    }
    for (const casefile::NewspaperLineSpec& line : page.newspaper)
        labels.insert(line.label);
    for (const casefile::MetCharacterSpec& met : casefile::MetCharacters())
        if (met.from <= kSampleChapter)
            labels.insert(std::string("profile_desc_met_") + met.character);
    for (const casefile::DossierSpec& dossier : casefile::Dossiers())
    {
        if (dossier.threshold > kSampleChapter)
            continue;
        const std::string key = std::string("profile_") + dossier.key + "_";
        for (const char* part : {"name", "age", "job"})
            labels.insert(key + part);
        for (const casefile::FactGroup& group : dossier.facts)
            for (int n = 1; group.chapter <= kSampleChapter && n <= group.count; ++n)
                labels.insert(key + std::to_string(group.chapter) + "_" + std::to_string(n));
    }
    return labels;
}

class SampleLabelsTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        UseSampleFiles({"strings.xml"});
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
    }
    bool Known(const std::string& label)
    {
        return mPlatform->GetStringTable()->GetString(label.c_str()) != TString(TStringTable::kMissingText);
    }
};

} // namespace

// A sanity check of the walk itself: it finds the labels of a script's
// fields and text items, and leaves out empty and literal ones.
TEST(SampleLabels, TheWalkFindsTheLabelFieldsOfAScript)
{
    const std::set<std::string> labels = ScriptLabels(
        "Text{ label = \"a_label\" }, MenuButton{ text = 'b_text' }, Text{ label = \"\" }, Text{ label = \"#*\" },\n"
        "{ type = 'text', img = 'c_item', x = 1 }, { img = 'pic' }, { name = 'not_a_label' }, thought = 'd'");
    EXPECT_EQ(labels, (std::set<std::string>{"a_label", "b_text", "c_item", "d"}));
}

TEST_F(SampleLabelsTest, EveryLabelTheScriptsNameIsInTheStringTable)
{
    const std::filesystem::path scripts = std::filesystem::path(QM_SOURCE_DIR) / "assets/scripts";
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scripts))
    {
        if (entry.path().extension() != ".lua")
            continue;
        for (const std::string& label : ScriptLabels(ReadFile(entry.path())))
        {
            ++found;
            EXPECT_TRUE(Known(label)) << entry.path().filename() << ": " << label;
        }
    }
    // The walk saw the scripts at all.
    EXPECT_GT(found, 100);
}

// The heroine is "Tavelin Hallix" or "Miss Hallix" in every text the sample
// shows (its string table and its credits); the inspector is another person.
// A capitalised word just before her family name is one of those two.
TEST_F(SampleLabelsTest, TheHeroineIsNamedAlikeInEveryText)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [label, text] : mPlatform->GetStringTable()->GetTable())
        texts.emplace_back(label.CStr(), text.CStr());
    texts.emplace_back("credits.txt", ReadFile(std::filesystem::path(QM_SOURCE_DIR) / "assets/credits.txt"));
    const std::regex titled("([A-Z][A-Za-z.]*)[ \\t]+Hallix");
    int named = 0;
    for (const auto& [where, text] : texts)
        for (auto it = std::sregex_iterator(text.begin(), text.end(), titled); it != std::sregex_iterator(); ++it)
        {
            ++named;
            const std::string before = (*it)[1];
            EXPECT_TRUE(before == "Tavelin" || before == "Miss") << where << ": " << it->str();
        }
    // The walk saw her named at all.
    EXPECT_GT(named, 2);
}

TEST_F(SampleLabelsTest, EveryLabelTheGamesTablesGiveTheSampleIsInTheStringTable)
{
    for (const std::string& label : TableLabels())
        EXPECT_TRUE(Known(label)) << label;
}
