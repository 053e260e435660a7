// The fixed content of the case file and the dossiers: what each chapter page
// lists (evidence, past scenes, the newspaper's printed lines), which
// characters the heroine has met by a chapter, and the eleven dossiers with
// the chapter from which each fact is known. The screens read these tables
// and nothing else, so the story's content lives in one place.
#pragma once

#include <span>

#include "base/tstring.h"

namespace casefile
{

constexpr int kChapterCount = 12;

// One evidence item of a chapter page. A null caption is the default
// "evidence_sub_" + key, "" no caption; an empty description is the default
// "evidence_desc_" + key.
struct EvidenceSpec
{
    const char* key;
    const char* caption = nullptr;
    const char* description = "";
};

// One past level of a chapter page. A null description is the default
// "recap_desc_" + level; an empty picture opens no popup.
struct PastSceneSpec
{
    const char* level;
    const char* description = nullptr;
    const char* picture = "";
    const char* caption = "";
};

// A line printed over the chapter's newspaper in its popup.
struct NewspaperLineSpec
{
    const char* label;
    int left, top, right, bottom;
    int alignment;
    int size;
};

struct ChapterSpec
{
    std::span<const EvidenceSpec> evidence;
    std::span<const PastSceneSpec> scenes;
    // Added to the chapter's "hlg_" entry.
    std::span<const NewspaperLineSpec> newspaper;
};

// Chapters 0 to 11.
std::span<const ChapterSpec> Chapters();

// The newspaper lines' common look.
extern const char* const kNewspaperFont;
constexpr int kNewspaperLayer = 1000;
constexpr float kNewspaperAlpha = 0.7f;

// A character the case file lists once the heroine has reached a chapter.
// Below `knownFrom` chapters the character shows the `unknownIcon`.
struct MetCharacterSpec
{
    int from;
    const char* character;
    const char* unknownIcon = nullptr;
    int knownFrom = 0;
};

std::span<const MetCharacterSpec> MetCharacters();

struct FactGroup
{
    int chapter;
    int count;
};

// One dossier, in the order of the tabs. Its texts are the labels
// "profile_" + key + "_name", "_age", "_job" and "_<chapter>_<n>".
struct DossierSpec
{
    int threshold;
    const char* id;
    const char* picture;
    const char* key;
    std::span<const FactGroup> facts;
    // The picture shown while fewer than `knownFrom` chapters are done.
    const char* unknownPicture = nullptr;
    int knownFrom = 0;
};

std::span<const DossierSpec> Dossiers();

// The picture name of a dossier (without its folder) for the chapters done.
const char* DossierPicture(const DossierSpec& dossier, int chaptersDone);

} // namespace casefile
