/*
 * Holds the fixed content of the case file as constant tables and hands them out as spans. Each
 * chapter has its own arrays of scenes and, where it needs them, evidence and newspaper lines, and
 * kChapters ties them together by position. Characters and dossiers stand in two further lists
 * that refer to chapters by number. The data lasts for the whole program, so the spans may be
 * kept. DossierPicture is the one function that chooses between values.
 */
#include "game/screens/casefiletables.h"

namespace casefile
{

namespace
{

// Empty caption.
constexpr const char* kNone = "";

// ---------------------------------------------------------------------------
// Chapter pages. Label names are content names: they are spelled as the
// string table and the pictures have them, slips included.

constexpr PastSceneSpec kScenes0[] = {
    {"plg_ChiefWilkins", "recap_desc_plg_chiefwilkins"},
    {"hog_ginjointalley01"},
    {"tpg_NewspaperAffair", "recap_desc_tpg_newspaperaffair", "ui/hiddenobject/popup/newspaperaffair",
     "evidence_sub_newspaperaffair"},
};

// The chapter the sample game plays: its scene, its games, the torn letter
// and the darkroom's print among the photographs (each opening the picture
// its puzzle ends on), and its headline. The other two darkroom puzzles make
// that print and have no place of their own, as in every chapter.
constexpr PastSceneSpec kScenes1[] = {
    {"hog_ginjointalley01"},
    {"tpg_letter01", nullptr, "minigames/tornpicture/letter01/popup", "tpg_letter01_caption"},
    {"mag_camera01"},
    {"plg_porter01"},
    {"wsg_docks01"},
    {"swg_letter01"},
    {"pd3_darkroom01", nullptr, "minigames/photo/expose/popup_print", "pd3_darkroom01_caption"},
    {"hlg_headline01"},
};

// Fields are filled by position, so the last row needs kNone in second place to reach the third. A
// row with only a name leaves the later fields at the struct's defaults.
constexpr EvidenceSpec kEvidence2[] = {
    {"laslowritingcheque", "evidence_sub_charityfoundation"},
    {"charityfoundation"},
    {"tarello"},
    {"envelopemoney", kNone, "evidence_desc_envelopmoney"},
};
// The nullptr in the last row holds the second field's place, so that the picture path lands in
// the third. The rows are not sorted by name.
constexpr PastSceneSpec kScenes2[] = {
    {"hog_archiveroom01"},
    {"plg_HotDogGuy"},
    {"hog_hotdogstand01"},
    {"hog_terrysoffice01"},
    {"hog_subwaycar02"},
    {"hog_mayorsoffice01"},
    {"wsg_Mayor"},
    {"plg_MayorSweeney01"},
    {"hog_terrysoffice02"},
    {"mag_Typewriter"},
    {"swg_FamilyMan"},
    {"hlg_FamilyMan", nullptr, "cutscenes/animations/newspaper/snc_familyman"},
};
// Rows of one kind end alike in every newspaper table: 5, 32 for the first line, 4, 11 for the
// snc_by_ lines and 5, 20 for keys ending in 01. A snc_by_ row comes directly after its text line.
constexpr NewspaperLineSpec kNews2[] = {
    {"snc_familyman00", 135, 135, 681, 248, 5, 32},
    {"snc_by_terry", 154, 274, 256, 285, 4, 11},
    {"snc_familyman01", 419, 331, 672, 399, 5, 20},
    {"snc_by_tavelin", 442, 402, 657, 416, 4, 11},
};

constexpr EvidenceSpec kEvidence3[] = {
    {"file_unitedindustries"}, {"file_victorlaslo"},   {"newspaperclippings01"}, {"newspaperclippings02"},
    {"newspaperclippings03"},  {"cabaretinlockeroom"}, {"keytopd"},
};
// A chapter with newspaper lines ends with an swg_ row and an hlg_ row of the same suffix, here
// FightforPride, and the hlg_ row names the newspaper picture. Chapters 5 and 8 have neither row
// and no lines.
constexpr PastSceneSpec kScenes3[] = {
    {"hog_archiveroom02"},
    {"hog_subwaycar03"},
    {"hog_lockerroom01"},
    {"wsg_Johnny"},
    {"hog_editorsoffice03"},
    {"pd3_01", nullptr, "ui/hiddenobject/popup/photoboxernlaslo"},
    {"swg_FightforPride"},
    {"hlg_FightforPride", nullptr, "cutscenes/animations/newspaper/snc_fightforpride"},
};
constexpr NewspaperLineSpec kNews3[] = {
    {"snc_fightforpride00", 127, 141, 680, 248, 5, 32},
    {"snc_by_terry", 155, 273, 265, 288, 4, 11},
    {"snc_fightforpride01", 284, 336, 533, 410, 5, 20},
    {"snc_by_tavelin", 305, 416, 525, 431, 4, 11},
};

constexpr EvidenceSpec kEvidence4[] = {
    {"invoiceforsanitarium"},     {"birthcert"}, {"invoicepaytara"}, {"mayorandwife", kNone},
    {"halfdrunkbottlewhisky", kNone},
};
// The row hog_terrysoffice03a stands before hog_terrysoffice03, and 03b comes only in kScenes5.
// Sorting by name would change the sequence.
constexpr PastSceneSpec kScenes4[] = {
    {"hog_terrysoffice03a"},
    {"plg_Velmora"},
    {"hog_terrysoffice03"},
    {"mag_Camera"},
    {"hog_subwaycar04"},
    {"hog_velmorabedroom01"},
    {"hog_sanitariumoffice01"},
    {"hog_mayorsoffice02"},
    {"pd3_02", nullptr, "ui/hiddenobject/popup/photobabybirthmark"},
    {"swg_VelmoraAffair"},
    {"hlg_VelmoraAffair", nullptr, "cutscenes/animations/newspaper/snc_velmoraaffair"},
};
// The first key has no 00 at its end, unlike in the other newspaper tables, so keys cannot be
// worked out from a pattern and are stored in full.
constexpr NewspaperLineSpec kNews4[] = {
    {"snc_velmoraaffair", 128, 133, 680, 221, 5, 32},
    {"snc_by_tavelin", 145, 223, 255, 238, 4, 11},
};

// Name and caption key are separate because several finds can share a caption:
// evidence_sub_withcompliments serves this table and kEvidence7, kEvidence9 and kEvidence10, while
// the place in each name keeps the finds apart.
constexpr EvidenceSpec kEvidence5[] = {
    {"lovelettervelmorajackson"},
    {"psychreport"},
    {"letterfrommayor"},
    {"cabaretmovieposter"},
    {"penthousepaper"},
    {"withcompliments_lockerroom02", "evidence_sub_withcompliments"},
    {"tavelinnewspaperarticle", "evidence_sub_lockerroom_newspaper"},
    {"addressnote", "evidence_sub_note_address"},
};
// There is no headline row here, so kChapters pairs this table with an empty newspaper list.
constexpr PastSceneSpec kScenes5[] = {
    {"hog_subwaycar05"},
    {"plg_Nurse"},
    {"hog_sanitariumoffice02"},
    {"hog_tarasroom01"},
    {"wsg_Kauffman"},
    {"hog_penthouse01"},
    {"tpg_VelmoraLoveLetter", nullptr, "ui/hiddenobject/popup/velmoraloveletter", "evidence_sub_velmoraloveletter"},
    {"hog_lockerroom02"},
    {"hog_terrysoffice03b"},
};

constexpr EvidenceSpec kEvidence6[] = {
    {"handkerchiefjk", kNone}, {"feather", kNone},       {"autographedphoto", kNone},
    {"guestlist", kNone},      {"velmoradead", kNone},   {"editorandchief", kNone},
    {"policereport"},          {"notetojohn"},
};
// The tpg_ row gives both a picture and a caption key, while the pd3_ row gives a picture alone
// and leaves the last field at its default.
constexpr PastSceneSpec kScenes6[] = {
    {"hog_subwaycar06"},
    {"hog_ginjointalley02"},
    {"plg_Laslo"},
    {"plg_Ginger"},
    {"hog_ginjoint01"},
    {"hog_ginjointstoreroom01"},
    {"hog_policechiefoffice01"},
    {"tpg_ResignationLetter", nullptr, "ui/hiddenobject/popup/resignationletter", "evidence_sub_resignationletter"},
    {"wsg_PoliceChief"},
    {"hog_jail01"},
    {"pd3_04", nullptr, "ui/hiddenobject/popup/photojeremyleaving"},
    {"swg_PoliceAxed"},
    {"hlg_PoliceAxed", nullptr, "cutscenes/animations/newspaper/snc_policeaxed"},
};
constexpr NewspaperLineSpec kNews6[] = {
    {"snc_policeaxed00", 136, 136, 678, 248, 5, 32},
    {"snc_by_terry", 155, 273, 265, 288, 4, 11},
    {"snc_policeaxed01", 284, 336, 536, 410, 5, 20},
    {"snc_by_tavelin", 305, 416, 525, 431, 4, 11},
};

constexpr EvidenceSpec kEvidence7[] = {
    {"jeremysuicidenote"},
    {"withcompliments_penthouse02", "evidence_sub_withcompliments"},
    {"handwriting"},
    {"velmorajournal"},
    {"taraletter"},
    {"taraphoto"},
    {"invoicetounited"},
};
// A place comes back under a new number, as hog_ginjointstoreroom02 does after 01 in chapter 6, so
// the whole name with its digits is needed to tell scenes apart.
constexpr PastSceneSpec kScenes7[] = {
    {"hog_hotdogstand02"},
    {"hog_subwaycar07"},
    {"hog_penthouse02"},
    {"hog_velmorabedroom02"},
    {"hog_jail02"},
    {"plg_Jackson"},
    {"hog_ginjoint02"},
    {"hog_ginjointdressingroom01"},
    {"hog_ginjointstoreroom02"},
    {"swg_FinalShot"},
    {"hlg_FinalShot", nullptr, "cutscenes/animations/newspaper/snc_finalshot"},
};
// One article takes two rows, two articles take four. The length comes from the array itself, so a
// short table needs no padding.
constexpr NewspaperLineSpec kNews7[] = {
    {"snc_finalshot00", 135, 135, 679, 249, 5, 32},
    {"snc_by_tavelin", 158, 272, 268, 287, 4, 11},
};

// The name governancefile and its caption key evidence_sub_govenrancefile are spelled differently.
// Each has to match its own content name, so changing one here alone would break the match.
constexpr EvidenceSpec kEvidence8[] = {
    {"oldfilmreel", kNone},
    {"psychevaluation"},
    {"projectoranim", kNone},
    {"envolopemoney2", kNone},
    {"velmoraphotomayor"},
    {"governancefile", "evidence_sub_govenrancefile"},
    {"tarello_industriesmainoffice01", "evidence_sub_tarello"},
};
constexpr PastSceneSpec kScenes8[] = {
    {"hog_subwaycar08"},
    {"hog_tarasroom02"},
    {"hog_sanitariumoffice03"},
    {"mag_Projector"},
    {"hog_sanitariumoffice03a"},
    {"hog_mayorsoffice03"},
    {"tpg_TaraLoveLetter", nullptr, "ui/hiddenobject/popup/taraloveletter", "evidence_sub_taraloveletter"},
    {"hog_mayorssafe01"},
    {"hog_industriesmainoffice01"},
    {"pd3_05", nullptr, "ui/hiddenobject/popup/gingerbaton"},
    {"hog_tavelinlivingroomclean02"},
};

// The name envolopemoney2 already stands in kEvidence8; the added place keeps this row distinct
// from it.
constexpr EvidenceSpec kEvidence9[] = {
    {"bloodybaton", kNone},
    {"notefrommayor"},
    {"envolopemoney2_policechiefoffice02", kNone},
    {"withcompliments_jail03", "evidence_sub_withcompliments"},
};
constexpr PastSceneSpec kScenes9[] = {
    {"hog_subwaycar09"},
    {"hog_ginjointdressingroom02"},
    {"hog_policechiefoffice02"},
    {"hog_jail03"},
    {"hog_terrysoffice04"},
    {"hog_terrysoffice04a"},
    {"swg_KauffmanJackson"},
    {"hlg_KauffmanJackson", nullptr, "cutscenes/animations/newspaper/snc_kauffmanjackson"},
};
// The key snc_by_tavelin occurs twice, once for each article, so a text key does not identify a
// row.
constexpr NewspaperLineSpec kNews9[] = {
    {"snc_kauffmanjackson00", 135, 135, 681, 249, 5, 32},
    {"snc_by_tavelin", 157, 272, 267, 287, 4, 11},
    {"snc_kauffmanjackson01", 284, 336, 533, 410, 5, 20},
    {"snc_by_tavelin", 305, 416, 525, 431, 4, 11},
};

constexpr EvidenceSpec kEvidence10[] = {
    {"editorplaceletter"},
    {"chiefcard"},
    {"file_tonytarello"},
    {"stackofphotos", kNone},
    {"tornnewspaper", kNone},
    {"withcompliments_tavelinlivingroommess01", "evidence_sub_withcompliments"},
};
// Numbers in names do not give the order of chapters: hog_tavelinlivingroommess01 is here, while
// hog_tavelinlivingroomclean02 came in chapter 8.
constexpr PastSceneSpec kScenes10[] = {
    {"hog_editorsoffice04"},
    {"hog_archiveroom03"},
    {"hog_subwaycar10"},
    {"hog_tavelinlivingroommess01"},
    {"plg_GingerShot"},
    {"swg_VelmorasKiller"},
    {"hlg_VelmorasKiller", nullptr, "cutscenes/animations/newspaper/snc_velmoraskiller"},
};
constexpr NewspaperLineSpec kNews10[] = {
    {"snc_velmoraskiller00", 135, 135, 681, 247, 5, 32},
    {"snc_by_tavelin", 159, 260, 269, 274, 4, 11},
};

constexpr EvidenceSpec kEvidence11[] = {
    {"banktransactionrecord"},
    {"boatpurchaseagree"},
    {"foundationcheque"},
};
constexpr PastSceneSpec kScenes11[] = {
    {"hog_subwaycar11"},
    {"hog_industriesmainoffice02"},
    {"hog_industriesship01"},
    {"plg_Mayor"},
    {"hog_industriesship02"},
    {"swg_CrimeConnection"},
    {"hlg_CrimeConnection", nullptr, "cutscenes/animations/newspaper/snc_crimeconnection"},
};
constexpr NewspaperLineSpec kNews11[] = {
    {"snc_crimeconnection00", 135, 135, 681, 248, 5, 32},
    {"snc_by_tavelin", 160, 271, 270, 285, 4, 11},
};

// The row number is the chapter number, so an inserted row would shift all later chapters. One row
// too many fails to compile, but one too few compiles and leaves an empty chapter at the end. A
// pair of empty braces means the chapter has no rows of that kind. The scene hog_ginjointalley01
// is in chapters 0 and 1, so a scene name alone does not tell the chapter.
const ChapterSpec kChapters[kChapterCount] = {
    {{}, kScenes0, {}},
    {{}, kScenes1, {}},
    {kEvidence2, kScenes2, kNews2},
    {kEvidence3, kScenes3, kNews3},
    {kEvidence4, kScenes4, kNews4},
    {kEvidence5, kScenes5, {}},
    {kEvidence6, kScenes6, kNews6},
    {kEvidence7, kScenes7, kNews7},
    {kEvidence8, kScenes8, {}},
    {kEvidence9, kScenes9, kNews9},
    {kEvidence10, kScenes10, kNews10},
    {kEvidence11, kScenes11, kNews11},
};

// ---------------------------------------------------------------------------
// The characters met, by the chapters the heroine has finished. Tara's face
// stays unknown until the eighth.

constexpr MetCharacterSpec kMet[] = {
    {1, "editor"},   {1, "terry"}, {2, "mayor"},  {2, "united"},
    {3, "laslo"},    {3, "boxer"}, {4, "velmora"}, {4, "tara", "ui/recapscreen/profile/unknown_up", 8},
    {5, "director"}, {6, "ginger"}, {6, "chief"},
};

// ---------------------------------------------------------------------------
// The dossiers, in the order of their tabs (laslo's comes after the
// director's although it opens earlier).

constexpr FactGroup kGerald[] = {{1, 2}, {2, 1}, {7, 1}, {8, 1}, {10, 1}};
// In each of these fact lists the first numbers rise, and the very first equals the number that
// opens the dossier in kDossiers, here 1. A dossier moved to another chapter needs both changed.
constexpr FactGroup kTerry[] = {{1, 2}, {2, 2}, {5, 2}, {6, 2}, {8, 2}, {9, 1}, {10, 1}};
constexpr FactGroup kMayor[] = {{2, 3}, {4, 1}, {5, 1}, {6, 2}, {8, 1}, {9, 1}, {11, 2}};
constexpr FactGroup kUnited[] = {{2, 1}, {3, 3}, {6, 1}, {7, 1}, {8, 2}, {9, 1}};
constexpr FactGroup kBoxer[] = {{3, 2}, {5, 3}, {6, 3}, {7, 2}, {9, 2}};
constexpr FactGroup kVelmora[] = {{4, 6}, {5, 3}, {6, 2}, {7, 1}};
// The group at 8 falls together with the chapter count from which her own picture replaces the
// unknown one.
constexpr FactGroup kTara[] = {{4, 1}, {5, 1}, {8, 4}, {10, 5}};
constexpr FactGroup kDirector[] = {{5, 4}, {6, 2}, {7, 3}};
constexpr FactGroup kLaslo[] = {{3, 2}, {6, 1}, {10, 2}, {11, 2}};
constexpr FactGroup kGinger[] = {{6, 6}, {7, 1}, {8, 2}};
constexpr FactGroup kChief[] = {{6, 4}, {11, 1}};

// The opening numbers agree with those in kMet for the same character, and so does the 8 in Tara's
// row; a change belongs in both tables. The editor's row is the only one whose fourth field
// differs from its name, gerald instead of editor.
const DossierSpec kDossiers[] = {
    {1, "editor", "editor_up", "gerald", kGerald},
    {1, "terry", "terry_up", "terry", kTerry},
    {2, "mayor", "mayor_up", "mayor", kMayor},
    {2, "united", "united_up", "united", kUnited},
    {3, "boxer", "boxer_up", "boxer", kBoxer},
    {4, "velmora", "velmora_up", "velmora", kVelmora},
    {4, "tara", "tara_up", "tara", kTara, "unknown_up", 8},
    {5, "director", "director_up", "director", kDirector},
    {3, "laslo", "laslo_up", "laslo", kLaslo},
    {6, "ginger", "ginger_up", "ginger", kGinger},
    {6, "chief", "chief_up", "chief", kChief},
};

} // namespace

const char* const kNewspaperFont = "fonts/georgiabold.mvec";

std::span<const ChapterSpec> Chapters()
{
    return kChapters;
}

std::span<const MetCharacterSpec> MetCharacters()
{
    return kMet;
}

std::span<const DossierSpec> Dossiers()
{
    return kDossiers;
}

// Chooses the face by progress: for Tara, 7 chapters done still gives unknown_up and 8 gives
// tara_up. A dossier without an unknown picture skips the comparison, so its knownFrom has no
// effect.
const char* DossierPicture(const DossierSpec& dossier, int chaptersDone)
{
    if (dossier.unknownPicture && chaptersDone < dossier.knownFrom)
        return dossier.unknownPicture;
    return dossier.picture;
}

} // namespace casefile
