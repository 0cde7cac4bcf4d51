// The tally alone, with no walk and no disk: what each kind of entry counts for, the exact
// counts past 2^64, and two surveys tallied in one process without touching each other; and
// the FAT images' search over what mkfs.fat makes of every size.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/winapi.h"
#include "survey/exact_bytes.h"
#include "survey/exclude.h"
#include "survey/images/fat_layout.h"
#include "survey/images/image_format.h"
#include "survey/name_rules.h"
#include "survey/survey.h"
#include "survey/tally.h"

namespace {

std::string Text(const ExactBytes &bytes)
{
    char text[ExactTextSize];
    ExactText(&bytes, text);
    return text;
}

ExactBytes Exact(uint64_t high, uint64_t low)
{
    ExactBytes bytes = {low, high};
    return bytes;
}

TEST(ExactBytes, DecimalTextOfEveryWidth)
{
    struct Row {
        ExactBytes bytes;
        const char *text;
    } rows[] = {
        {Exact(0, 0), "0"},
        {Exact(0, 7), "7"},
        {Exact(0, 1000000000), "1000000000"},        // a group of nine zeros below a digit
        {Exact(0, 999999999999999999ull), "999999999999999999"},
        {Exact(0, UINT64_MAX), "18446744073709551615"},
        {Exact(1, 0), "18446744073709551616"},        // 2^64
        {Exact(19, 0xFFFFFFFFFFFFFCCCull), "368934881474191031500"}, // 20 files of 2^64 - 41
        {Exact(UINT64_MAX, UINT64_MAX), "340282366920938463463374607431768211455"}, // 2^128 - 1
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.text, Text(row.bytes)) << row.bytes.high << ":" << row.bytes.low;
}

TEST(ExactBytes, SumsDifferencesAndMebibytesAcrossTheHalves)
{
    ExactBytes sum = Exact(0, UINT64_MAX - 1);
    AddBytes(&sum, 3); // carries into the high half
    EXPECT_EQ("18446744073709551617", Text(sum));
    ExactBytes rounded = {};
    AddRoundedUp(&rounded, UINT64_MAX - 10, 4096); // just below 2^64 rounds to 2^64 itself
    EXPECT_EQ("18446744073709551616", Text(rounded));
    ExactBytes difference = ExactDifference(&sum, &rounded); // borrows from the high half
    EXPECT_EQ("1", Text(difference));
    EXPECT_EQ(1, CompareExact(&sum, &rounded));
    EXPECT_EQ(-1, CompareExact(&rounded, &sum));
    EXPECT_EQ(0, CompareExact(&sum, &sum));

    // Mebibytes round to the nearest, halves to the even one, as the table's figures do.
    const uint64_t MiB = 1 << 20;
    struct Row {
        ExactBytes bytes;
        const char *mebibytes;
    } rows[] = {
        {Exact(0, MiB / 2), "0"},             // a half, to the even 0
        {Exact(0, MiB / 2 + 1), "1"},
        {Exact(0, 3 * MiB / 2), "2"},         // a half, to the even 2
        {Exact(0, 5 * MiB / 2 - 1), "2"},
        {Exact(1, 0), "17592186044416"},      // 2^64 / 2^20 = 2^44
        {Exact(3, MiB / 2), "52776558133248"}, // 3 x 2^44 and a half: even stays
    };
    for (const Row &row : rows) {
        ExactBytes mebibytes = ExactMebibytes(&row.bytes);
        EXPECT_EQ(row.mebibytes, Text(mebibytes)) << Text(row.bytes);
    }
}

const FileSystemModel *Model(const char *name)
{
    const FileSystemModel *model = FindFileSystemModel(name, (int)strlen(name));
    EXPECT_NE(nullptr, model) << name;
    return model;
}

// One folder of one entry tallied into survey, as a walk hands it over.
void TallyOne(Survey *survey, enum EntryKind kind, const char *name, uint64_t size,
              std::string *largePath = nullptr)
{
    StartSurvey(survey);
    SurveyTally tally;
    BeginTally(&tally, survey);
    FolderTally folder;
    BeginFolderTally(&tally, &folder, "start", survey->folderDepth >= 0 ? 0 : -1, 1);
    if (survey->folderDepth >= 0)
        AddFolderBucket(survey, -1, 0, "start");
    EntryFacts facts = PlainEntry(name, kind, size);
    if (TallyEntry(&tally, &folder, &facts)) {
        KeepEntryPath(&tally, ("start/" + std::string(name)).c_str());
        if (largePath != nullptr)
            *largePath = "start/" + std::string(name);
    }
    EndFolderTally(&tally, &folder);
    MergeTally(survey, &tally);
    FinishSurvey(survey);
}

TEST(Tally, EachKindCountsWhatItIs)
{
    struct Row {
        enum EntryKind kind;
        uint64_t size;
        uint64_t raw;            // in the totals
        uint64_t profiled;       // files in the profile
        uint64_t folderFiles;    // files in the start folder's figures
        uint64_t targetFiles;    // entries other than folders on the target
        uint64_t targetData;     // data clusters on the target (fat32 at 4 KiB)
    } rows[] = {
        {EntryFile, 5000, 5000, 1, 1, 1, 8192},
        {EntryFolder, 0, 0, 0, 0, 0, 0},
        {EntryFolder, 4096, 4096, 0, 0, 0, 0},  // a size Windows reports for a folder counts
        {EntryLink, 0, 0, 1, 0, 1, 0},           // an empty file of the profile, a name there
        {EntryLink, 30, 30, 1, 0, 1, 0},         // the reported size counts in the totals alone
        {EntryFurtherName, 5000, 0, 0, 0, 1, 8192}, // counted under its first name; FAT has
                                                    // no links: a copy writes it in full
        {EntrySelfOrParent, 0, 0, 0, 0, 0, 0},
        {EntrySelfOrParent, 512, 512, 0, 0, 0, 0},
    };
    static Survey survey;
    for (const Row &row : rows) {
        InitSurvey(&survey);
        survey.profileWanted = 1;
        survey.folderDepth = 0;
        survey.folderClusterSize = 4096;
        survey.targets[0] = {Model("fat32"), 4096};
        survey.targetCount = 1;
        TallyOne(&survey, row.kind, "name.bin", row.size);
        std::string what = "kind " + std::to_string(row.kind) + ", size " +
                           std::to_string(row.size);
        EXPECT_EQ(std::to_string(row.raw), Text(survey.rawBytes)) << what;
        uint64_t profiled = 0;
        for (int c = 0; c < ProfileClassCount; c++)
            profiled += survey.profile.files[c];
        EXPECT_EQ(row.profiled, profiled) << what;
        ASSERT_EQ(1, survey.bucketCount) << what;
        EXPECT_EQ(row.folderFiles, survey.buckets[0].whole.files) << what;
        EXPECT_EQ(row.targetFiles, survey.targetCosts[0].files) << what;
        EXPECT_EQ(std::to_string(row.targetData), Text(survey.targetCosts[0].fileBytes)) << what;
        // The start folder takes its one cluster on FAT32 whatever its one entry.
        EXPECT_EQ("4096", Text(survey.targetCosts[0].folderBytes)) << what;
        EXPECT_EQ(1u, survey.targetCosts[0].folders) << what;
        EndSurvey(&survey);
    }
}

TEST(Tally, FilesTooLargeForATargetAreCountedAndKeptByPath)
{
    static Survey survey;
    InitSurvey(&survey);
    survey.targets[0] = {Model("exfat"), 4096};
    survey.targets[1] = {Model("fat32"), 4096};
    survey.targetCount = 2;
    for (uint64_t size : {(4ull << 30) - 1, 4ull << 30}) {
        std::string kept;
        TallyOne(&survey, EntryFile, "gross.iso", size, &kept);
        bool tooLarge = size > 0xFFFFFFFFull;
        EXPECT_EQ(0u, survey.targetCosts[0].tooLargeFiles) << size; // exFAT stores it
        EXPECT_EQ(tooLarge ? 1u : 0u, survey.targetCosts[1].tooLargeFiles) << size;
        EXPECT_EQ(tooLarge ? 1u : 0u, survey.largeFiles) << size;
        ASSERT_EQ(tooLarge ? 1 : 0, survey.largeFileExamples) << size;
        if (tooLarge) {
            EXPECT_EQ("start/gross.iso", std::string(survey.largeFileExample[0].path));
            EXPECT_EQ(size, survey.largeFileExample[0].size);
        }
    }
    EndSurvey(&survey);
}

// Two surveys tallied turn about in one process, as two walks on two threads would: each keeps
// its own targets, profile and models' state, and gives what it gives alone.
TEST(Tally, TwoSurveysInOneProcessKeepApart)
{
    static Survey alone[2], together[2];
    const char *systems[2] = {"ntfs", "fat32"};
    for (int s = 0; s < 2; s++)
        for (Survey *survey : {&alone[s], &together[s]}) {
            InitSurvey(survey);
            survey->profileWanted = s == 0;
            survey->targets[0] = {Model(systems[s]), 4096};
            survey->targetCount = 1;
        }
    // A folder of many long names in each: NTFS's index leaves its record and FAT needs long
    // name entries, so both models keep state over the listing.
    // Survey s gets names and sizes of its own: i * (s + 1).
    auto tallyAll = [](Survey *surveys[], const int *which, int count) {
        SurveyTally tallies[2];
        FolderTally folders[2];
        for (int k = 0; k < count; k++) {
            StartSurvey(surveys[k]);
            BeginTally(&tallies[k], surveys[k]);
            BeginFolderTally(&tallies[k], &folders[k], "start", -1, 1);
        }
        for (int i = 0; i < 300; i++)
            for (int k = 0; k < count; k++) {
                int step = which[k] + 1;
                std::string name = "Ein ziemlich langer Name " + std::to_string(i * step);
                EntryFacts facts = PlainEntry(name.c_str(), EntryFile, 1000 + (uint64_t)i * step);
                TallyEntry(&tallies[k], &folders[k], &facts);
            }
        for (int k = 0; k < count; k++) {
            EndFolderTally(&tallies[k], &folders[k]);
            MergeTally(surveys[k], &tallies[k]);
            FinishSurvey(surveys[k]);
        }
    };
    for (int s = 0; s < 2; s++) {
        Survey *one[1] = {&alone[s]};
        tallyAll(one, &s, 1);
    }
    Survey *both[2] = {&together[0], &together[1]};
    const int order[2] = {0, 1};
    tallyAll(both, order, 2);
    for (int s = 0; s < 2; s++) {
        std::string what = systems[s];
        EXPECT_EQ(Text(alone[s].rawBytes), Text(together[s].rawBytes)) << what;
        ExactBytes aloneTotal, togetherTotal;
        TargetTotal(&alone[s].targetCosts[0], &aloneTotal);
        TargetTotal(&together[s].targetCosts[0], &togetherTotal);
        EXPECT_EQ(Text(aloneTotal), Text(togetherTotal)) << what;
        EXPECT_GT(alone[s].targetCosts[0].folderBytes.low, 0u) << what;
        EXPECT_EQ(0, memcmp(&alone[s].profile, &together[s].profile, sizeof alone[s].profile))
            << what;
    }
    EXPECT_EQ(300u, together[0].profile.files[2] + together[0].profile.files[3]);
    EXPECT_EQ(0u, together[1].profile.files[2] + together[1].profile.files[3]);
}

// A folder's bucket keeps its own name; its path is made from the names above it with one
// separator between them, none after a name that ends in one (a root). A folder whose parent
// has no bucket gets none either: its path would lack a name.
TEST(Tally, FolderBucketsMakeTheirPathsFromTheNamesAbove)
{
    const std::string sep(1, PATH_SEPARATOR);
    struct Row {
        std::vector<std::string> names; // from the start folder down
        std::string path;               // the last one's
    } rows[] = {
        {{"daten"}, "daten"},
        {{"daten", "unter", "tiefer"}, "daten" + sep + "unter" + sep + "tiefer"},
        {{sep, "usr", "lib"}, sep + "usr" + sep + "lib"},
        {{"daten" + sep, "unter"}, "daten" + sep + "unter"},
        {{"a\x01" "b", "\xff\xfe", "new\nline"},
         "a\x01" "b" + sep + "\xff\xfe" + sep + "new\nline"},
    };
    static Survey survey;
    for (const Row &row : rows) {
        InitSurvey(&survey);
        int bucket = -1;
        for (size_t depth = 0; depth < row.names.size(); depth++) {
            bucket = AddFolderBucket(&survey, bucket, (int)depth, row.names[depth].c_str());
            ASSERT_EQ((int)depth, bucket) << row.path;
        }
        BucketPathBuffer buffer = {};
        EXPECT_EQ(row.path, BucketPath(&survey, bucket, &buffer));
        FreeBucketPath(&buffer);
        EndSurvey(&survey);
    }

    const struct {
        int parent;
        int depth;
        int made; // the bucket made, -1: none
    } refusals[] = {
        {-1, 1, -1}, // below a start folder without a bucket
        {-1, 0, 0},
        {0, 2, -1},  // below a folder without one
        {0, 1, 1},
        {1, 2, 2},
    };
    InitSurvey(&survey);
    for (const auto &row : refusals)
        EXPECT_EQ(row.made, AddFolderBucket(&survey, row.parent, row.depth, "x"))
            << "parent " << row.parent << ", depth " << row.depth;
    EndSurvey(&survey);
}

// Names equal but for case, as FAT, exFAT and Windows compare them, have one folded hash; names
// that differ otherwise have two.
TEST(NameRules, CaseTwinsAndTheCharactersAFormatRefuses)
{
    struct Row {
        const char *left;
        const char *right;
        bool twins;
    } rows[] = {
        {"abc", "ABC", true},
        {"Bericht.TXT", "bericht.txt", true},
        {"\xC3\x84rger", "\xC3\xA4rger", true},             // Ä, ä
        {"\xCE\xA9mega", "\xCF\x89mega", true},             // Ω, ω
        {"\xD0\x96", "\xD0\xB6", true},                     // Ж, ж
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x82\xC3\xB3" "d\xC5\xBA", true}, // Łódź, łódź
        {"stra\xC3\x9F" "e", "STRASSE", false},              // ß is no SS to these formats
        {"a", "b", false},
        {"a\xFF", "A\xFF", true},                           // a byte of no UTF-8 as itself
        {"a\xFF", "a\xFE", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.twins, FoldedNameHash(row.left) == FoldedNameHash(row.right))
            << row.left << " / " << row.right;

    NameTable table = {};
    EXPECT_EQ(0, AddFoldedName(&table, FoldedNameHash("Zwilling.txt")));
    EXPECT_EQ(0, AddFoldedName(&table, FoldedNameHash("anders.txt")));
    EXPECT_EQ(1, AddFoldedName(&table, FoldedNameHash("zwilling.TXT")));
    for (int i = 0; i < 1000; i++) // the table grows beyond its first slots
        EXPECT_EQ(0, AddFoldedName(&table, FoldedNameHash(("datei-" + std::to_string(i)).c_str())));
    EXPECT_EQ(1, AddFoldedName(&table, FoldedNameHash("DATEI-999")));
    ClearNames(&table);

    CharacterSet fat, fatButControls, none;
    MakeCharacterSet("\"*/:<>?\\|", 1, &fat);
    MakeCharacterSet("\"*/:<>?\\|", 0, &fatButControls);
    MakeCharacterSet(NULL, 0, &none);
    EXPECT_TRUE(HasRefusedCharacter("uhr:zeit", &fat));
    EXPECT_TRUE(HasRefusedCharacter("a|b", &fat));
    EXPECT_TRUE(HasRefusedCharacter("tab\there", &fat));
    EXPECT_FALSE(HasRefusedCharacter("tab\there", &fatButControls));
    EXPECT_FALSE(HasRefusedCharacter("Gr\xC3\xB6\xC3\x9F" "e (1) ~ \x7F.txt", &fat));
    EXPECT_FALSE(HasRefusedCharacter("uhr:zeit", &none));
}

// Every model's state fits the room the tally gives it, and the registry finds each by name.
TEST(Tally, EveryModelFitsItsRoomAndIsFoundByName)
{
    int count = 0;
    for (int i = 0; FileSystemModels[i] != NULL; i++, count++) {
        const FileSystemModel *model = FileSystemModels[i];
        EXPECT_LE(model->folderStateSize, (size_t)ModelFolderStateSize) << model->name;
        EXPECT_LE(model->surveyStateSize, (size_t)ModelSurveyStateSize) << model->name;
        EXPECT_EQ(model->surveyStateSize == 0, model->mergeSurvey == NULL) << model->name;
        EXPECT_EQ(model, FindFileSystemModel(model->name, (int)strlen(model->name)));
    }
    EXPECT_LE(count, (int)MostFileSystemModels);
    EXPECT_EQ(nullptr, FindFileSystemModel("zfs", 3));
}

// The FAT formats by name, with their FAT type as -F gives it (0: mkfs's own choice).
const struct {
    const char *name;
    int fatBits;
} FatFormats[] = {{"fat12", 12}, {"fat16", 16}, {"fat32", 32}, {"vfat", 0}};

const ImageFormat *Format(const char *name)
{
    return FindImageFormat(name, (int)strlen(name));
}

// Where no cluster size is asked for, the answer needs the survey's costs at each cluster size
// mkfs may choose: every size up to 512 MiB (where vfat's and FAT12's choices lie) and the
// sizes around FAT32's steps (260 MiB, 8, 16 and 32 GiB) and up to past the largest, 2 TiB,
// with the cluster size mkfs chooses among the format's choices.
TEST(FatImages, MkfsChoosesOnlyClusterSizesTheSurveyCounts)
{
    std::vector<uint64_t> sizes;
    for (uint64_t kib = 1; kib <= 512 * 1024 + 64; kib++)
        sizes.push_back(kib);
    for (uint64_t step : {260ull << 10, 8ull << 20, 16ull << 20, 32ull << 20, 2ull << 30})
        for (uint64_t kib = step - 64; kib <= step + 64; kib++)
            sizes.push_back(kib);
    for (const auto &fat : FatFormats) {
        const ImageFormat *format = Format(fat.name);
        ASSERT_NE(nullptr, format) << fat.name;
        uint64_t made = 0;
        for (uint64_t kib : sizes) {
            FatLayout layout;
            MakeFatLayout(kib, fat.fatBits, 0, &layout);
            if (layout.fatBits == 0)
                continue;
            made++;
            int step = ImageClusterStep(layout.perCluster * 512);
            ASSERT_TRUE(step >= 0 && ((format->choices >> step) & 1))
                << fat.name << " at " << kib << " KiB: " << layout.perCluster << " sectors";
        }
        EXPECT_GT(made, 0u) << fat.name;
    }
}

// Whether the image mkfs makes of kib holds files of one cluster each, in folders of their own
// at no cost, beside rootSlots entries at the root: the FAT32 root's clusters too, which needs
// FAT32's least clusters for mtools to read it; FAT12's and FAT16's root entries.
int FatHolds(int fatBits, uint32_t perCluster, uint64_t kib, uint64_t files, uint64_t rootSlots)
{
    FatLayout layout;
    MakeFatLayout(kib, fatBits, perCluster, &layout);
    if (layout.fatBits == 0)
        return 0;
    uint64_t cluster = layout.perCluster * 512;
    uint64_t needed = files;
    if (layout.fatBits == 32) {
        if (layout.clusters < 65525)
            return 0;
        needed += rootSlots * 32 > cluster ? (rootSlots * 32 + cluster - 1) / cluster : 1;
    } else if (rootSlots > layout.rootEntries) {
        return 0;
    }
    return layout.clusters >= needed;
}

// The least image of a format is the first size, from the least on, that holds the folder:
// where a larger image gets larger clusters (a floppy's size, FAT12 and FAT16 at each doubling,
// FAT32 past 260 MiB), where the root folder is larger (FAT12 and FAT16 with 32 and 64 KiB
// clusters), at FAT types' least and most clusters, rounded to a MiB.
TEST(FatImages, LeastImageIsTheFirstSizeThatHolds)
{
    struct Row {
        const char *format;
        uint32_t clusterSize;
        uint64_t files, rootSlots, round;
    } rows[] = {
        {"vfat", 0, 1000, 5, 1024},      // 1,200 KiB with 512-byte clusters, a floppy's size
        {"fat12", 0, 1000, 5, 1024},
        {"vfat", 0, 1000, 225, 1024},    // not there: its root has 224 entries
        {"vfat", 0, 2800, 1, 1024},      // 1,440 KiB
        {"vfat", 0, 4080, 1, 1024},      // FAT12 with 2 KiB clusters up to 4,084
        {"vfat", 0, 4086, 1, 1024},      // FAT16 from 4,087 clusters
        {"vfat", 0, 70000, 1, 1024},     // FAT16 with 4 KiB clusters
        {"fat12", 0, 4084, 1, 1024},
        {"fat12", 0, 5000, 1, 1024},     // FAT12 with 4 KiB clusters
        {"fat12", 0, 100, 600, 1024},    // with 32 KiB clusters, 1,024 root entries
        {"fat12", 512, 4084, 1, 1024},   // exactly FAT12's most
        {"fat12", 512, 4085, 1, 1024},   // none
        {"fat16", 0, 1, 1, 1024},        // FAT16's least, 4,087 clusters
        {"fat16", 0, 1, 513, 1 << 20},   // 1 GiB and more: 32 KiB clusters
        {"fat16", 4096, 1, 513, 1024},   // none
        {"fat32", 0, 1, 1, 1024},        // FAT32's least, 65,525 clusters
        {"fat32", 0, 530000, 1, 1024},   // past 260 MiB: 4 KiB clusters
        {"fat32", 4096, 1, 5000, 1024},  // a root of 40 clusters
        {"vfat", 0, 1, 513, 1 << 20},    // FAT32 from 512 MiB
        {"vfat", 2048, 70000, 1, 1024},  // FAT32 with 2 KiB clusters from 512 MiB
        {"vfat", 0, 3000, 1, 1 << 20},
        {"fat16", 2048, 10000, 1, 1 << 20},
    };
    for (const Row &row : rows) {
        const ImageFormat *format = Format(row.format);
        ASSERT_NE(nullptr, format) << row.format;
        int fatBits = 0;
        for (const auto &fat : FatFormats)
            if (strcmp(fat.name, row.format) == 0)
                fatBits = fat.fatBits;
        // The survey's costs: one-byte files, and the start folder's own clusters.
        ModelFolderState start;
        memset(&start, 0, sizeof start);
        SeenEntry shortName = {"A", 1, 1, SeenFile, 1, 1};
        for (uint64_t i = 0; i < row.rootSlots; i++)
            format->model->nameSeen(&shortName, start.bytes);
        TargetCost costs[ImageClusterSteps];
        ImageCosts image;
        memset(&image, 0, sizeof image);
        image.startFolder = start.bytes;
        for (int step = 0; step < ImageClusterSteps; step++) {
            uint64_t cluster = (uint64_t)512 << step;
            int counted = row.clusterSize != 0 ? cluster == row.clusterSize
                                               : (format->choices >> step) & 1;
            if (!counted)
                continue;
            memset(&costs[step], 0, sizeof costs[step]);
            AddBytes(&costs[step].fileBytes, row.files * cluster);
            AddBytes(&costs[step].folderBytes, WholeClusters(32 * (2 + row.rootSlots), cluster));
            image.cost[step] = &costs[step];
        }
        ImageSize size;
        memset(&size, 0, sizeof size);
        format->leastImage(row.clusterSize, row.round, &image, &size);
        std::string what = std::string(row.format) + ":" + std::to_string(row.clusterSize) +
                           ", " + std::to_string(row.files) + " files, " +
                           std::to_string(row.rootSlots) + " root entries, rounded to " +
                           std::to_string(row.round);
        uint64_t roundKib = row.round / 1024;
        // Up to the answer, or where there is none to well past where any could be.
        uint64_t last = size.bytes != 0 ? size.bytes / 1024 : 64ull << 10;
        uint64_t first = 0;
        for (uint64_t kib = roundKib; kib <= last && first == 0; kib += roundKib)
            if (FatHolds(fatBits, row.clusterSize / 512, kib, row.files, row.rootSlots))
                first = kib;
        EXPECT_EQ(first * 1024, size.bytes) << what;
        if (first != 0) {
            FatLayout layout;
            MakeFatLayout(first, fatBits, row.clusterSize / 512, &layout);
            EXPECT_EQ(layout.perCluster * 512, size.clusterSize) << what;
        }
    }
}

} // namespace

// The shell patterns of --exclude, byte for byte as du takes them ("*" runs over separators),
// each row on every system; and the rows where Windows differs (either separator, any case).
TEST(ExcludePatterns, ShellPatternsMatchWholeNamesAndPaths)
{
    const struct {
        const char *pattern;
        const char *text;
        int matches;
    } cases[] = {
        {"*.o", "main.o", 1},
        {"*.o", "main.c", 0},
        {"*.o", "sub/main.o", 1},        // "*" runs over a separator
        {"node_modules", "node_modules", 1},
        {"node_modules", "node_modules2", 0},
        {"build/tmp", "build/tmp", 1},
        {"build/tmp", "x/build/tmp", 0},  // whole paths, not their ends
        {"*/tmp", "x/build/tmp", 1},
        {"?.txt", "a.txt", 1},
        {"?.txt", "ab.txt", 0},
        {"?.txt", "\xc3\xa4.txt", 1},    // "?" is one character, not one byte
        {"[abc]*", "banana", 1},
        {"[a-c]x", "dx", 0},
        {"[!a-c]x", "dx", 1},
        {"[^a-c]x", "ax", 0},
        {"[]]", "]", 1},                 // "]" first in a set is itself
        {"a[b", "a[b", 1},               // a "[" without "]" is itself
        {"*a*b*c", "xxaxxbxxc", 1},
        {"*a*b*c", "xxaxxcxxb", 0},
        {"", "", 1},
        {"*", "", 1},
        {"a*", "", 0},
#ifdef _WIN32
        {"Build\\Tmp", "build/tmp", 1}, // either separator, any case
        {"*.O", "main.o", 1},
#else
        {"Build/Tmp", "build/tmp", 0},
        {"*.O", "main.o", 0},
        {"\\*", "*", 1},                 // "\" takes the next character as it is
        {"\\*", "x", 0},
#endif
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.matches, MatchesPattern(c.pattern, c.text))
            << "\"" << c.pattern << "\" against \"" << c.text << "\"";
}
