// The survey on real folders through the platform's own file search: POSIX natively, the real
// FindFirstFileA and GetDiskFreeSpaceA under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "survey/cluster_size.h"
#include "platform/winapi.h"
#include "survey/folder_survey.h"
#include "tests/test_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

// One gibibyte is 2^30 bytes. The large-file test below builds sizes past 2^32 from it.
const uint64_t GiB = 1ull << 30;

// The expected whole-number result of a survey: the raw byte sum, plus the allocation at each size
// in ClusterSizeTable, in the same order.
struct Totals {
    uint64_t raw;
    uint64_t allocated[ClusterSizeCount];
};

// Compares AllocationTotals with the expected whole numbers, naming the case on failure.
void ExpectTotals(const Totals &expected, const std::string &what)
{
    // The expected integer is cast to long double so that both sides of EXPECT_EQ have the totals'
    // own type.
    EXPECT_EQ((long double)expected.raw, AllocationTotals.RawBytes) << what << ": raw bytes";
    for (int i = 0; i < ClusterSizeCount; i++)
        EXPECT_EQ((long double)expected.allocated[i], AllocationTotals.AllocatedBytes[i])
            << what << ": allocation at " << ClusterSizeTable[i] << "-byte clusters";
}

// Eight zeros, one for each cluster size the cases below list, from 512 to 65536 bytes.
const Totals Nothing = {0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The allocation of a set of whole-cluster-multiple sizes: every cluster size below holds it.
Totals Whole(uint64_t bytes)
{
    // Any size that is a multiple of 65536 is also a multiple of every smaller listed size, so no
    // rounding happens. For example, 9 GiB gives 9 GiB in all eight rows.
    return {bytes, {bytes, bytes, bytes, bytes, bytes, bytes, bytes, bytes}};
}

TEST(SurveyTree, EmptyFolderCountsNothing)
{
    TestTree tree;
    SurveyFolder(tree.Root().c_str());
    ExpectTotals(Nothing, "empty folder");
}

// Each file is rounded up to whole clusters. For example, 513 bytes at 512-byte clusters needs 2
// clusters, which is 1024 bytes. 65537 bytes at 512 needs 129 clusters, which is 66048 bytes. An
// empty file takes no cluster at all.
TEST(SurveyTree, SingleFileIsRoundedUpToEachClusterSize)
{
    struct Case {
        uint64_t size;
        Totals expected;
    } cases[] = {
        {0, Nothing},
        {1, {1, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}}},
        {512, {512, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}}},
        {513, {513, {1024, 1024, 2048, 4096, 8192, 16384, 32768, 65536}}},
        {4096, {4096, {4096, 4096, 4096, 4096, 8192, 16384, 32768, 65536}}},
        {65537, {65537, {66048, 66560, 67584, 69632, 73728, 81920, 98304, 131072}}},
    };
    // Each case builds a fresh tree, so no earlier case's file adds to the totals.
    for (const Case &c : cases) {
        TestTree tree;
        tree.File("file.bin", c.size);
        SurveyFolder(tree.Root().c_str());
        ExpectTotals(c.expected, "one file of " + std::to_string(c.size) + " bytes");
    }
}

TEST(SurveyTree, NestedFoldersAddUpEveryLevel)
{
    TestTree tree;
    tree.File("top.txt", 1);
    tree.File("a/middle.txt", 513);
    tree.File("a/b/c/bottom.txt", 4096);
    tree.File("a/b/empty.txt", 0);
    tree.Folder("a/empty-folder");
    SurveyFolder(tree.Root().c_str());
    // At 512-byte clusters the three files take 512, 1024 and 4096 bytes. The empty file and the
    // empty folder add nothing at any size.
    ExpectTotals({1 + 513 + 4096,
                  {512 + 1024 + 4096, 1024 + 1024 + 4096, 2048 + 2048 + 4096, 3 * 4096, 3 * 8192,
                   3 * 16384, 3 * 32768, 3 * 65536}},
                 "three files at three depths");
}

TEST(SurveyTree, DotNamedFilesAreHiddenButDotNamedFoldersAreWalked)
{
    TestTree tree;
    tree.File(".hidden-file", 700);
    tree.File(".cache/inside.bin", 4096);
    tree.File(".cache/deeper/more.bin", 4096);
    tree.File(".cache/.also-hidden", 100);
    SurveyFolder(tree.Root().c_str());
    // Only the two 4096-byte files inside .cache count, which gives 8192 bytes raw. At 8192-byte
    // clusters each file rounds up to 8192, which gives 16384.
    ExpectTotals({8192, {8192, 8192, 8192, 8192, 16384, 32768, 65536, 131072}},
                 "files inside a dot-named folder");
}

// The first survey's totals are copied before the second runs, because each survey overwrites the
// shared AllocationTotals and the comparison needs both results.
TEST(SurveyTree, TrailingSeparatorGivesTheSameTotals)
{
    TestTree tree;
    tree.File("a.bin", 1000);
    tree.File("sub/b.bin", 3000);
    SurveyFolder(tree.Root().c_str());
    AllocationTotalsRecord without = AllocationTotals;
    // One platform separator is appended to the same root; the survey must treat both spellings
    // alike.
    std::string withSeparator = tree.Root() + std::string(1, std::filesystem::path::preferred_separator);
    SurveyFolder(withSeparator.c_str());
    EXPECT_EQ(4000.0L, AllocationTotals.RawBytes);
    EXPECT_EQ(without.RawBytes, AllocationTotals.RawBytes);
    for (int i = 0; i < ClusterSizeCount; i++)
        EXPECT_EQ(without.AllocatedBytes[i], AllocationTotals.AllocatedBytes[i]) << "cluster row " << i;
}

// A file, a missing path and a path below a missing folder all give zero totals. Zero here is
// never left over from an earlier survey.
TEST(SurveyTree, PathsThatNameNoFolderCountNothing)
{
    TestTree tree;
    tree.File("plain.bin", 5000);
    const std::string paths[] = {tree.Path("plain.bin"), tree.Path("does-not-exist"),
                                 tree.Path("does-not-exist/below")};
    for (const std::string &path : paths) {
        // The same one-byte file is written again each round, so the survey of the root always
        // finds something.
        tree.File("elsewhere/x.bin", 1); // a survey before, so a stale total would show
        SurveyFolder(tree.Root().c_str());
        // A nonzero total here proves that the zeros checked next come from a reset, not from a
        // survey that found nothing.
        ASSERT_GT(AllocationTotals.RawBytes, 0.0L);
        SurveyFolder(path.c_str());
        ExpectTotals(Nothing, path);
    }
}

// The 100000-byte file of the first survey must not show in the second one's totals. A repeat of
// the same folder must not add to them either.
TEST(SurveyTree, SecondSurveyReplacesTheFirst)
{
    TestTree first;
    first.File("big.bin", 100000);
    TestTree second;
    second.File("small.bin", 10);
    SurveyFolder(first.Root().c_str());
    SurveyFolder(second.Root().c_str());
    ExpectTotals({10, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}}, "second survey");
    SurveyFolder(second.Root().c_str());
    ExpectTotals({10, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}}, "same folder again");
}

TEST(SurveyTree, FilesOfFourGibibytesAndMoreCountInFull)
{
    TestTree tree;
    tree.File("five.bin", 5 * GiB);
    tree.File("just-over-four.bin", 4 * GiB + 1);
    SurveyFolder(tree.Root().c_str());
    // 5 GiB plus 4 GiB is whole at every cluster size. The extra byte of the second file adds one
    // raw byte and one full cluster in each row.
    Totals expected = Whole(9 * GiB);
    expected.raw += 1;
    for (int i = 0; i < ClusterSizeCount; i++)
        expected.allocated[i] += ClusterSizeTable[i];
    ExpectTotals(expected, "sparse files of 5 GiB and 4 GiB + 1");
}

// Each level holds a one-byte file; levels whose pattern fits the buffers are walked, the rest
// only counted as entries of their parents.
TEST(SurveyTree, TreeDeeperThanTheBuffersIsWalkedAsFarAsItFits)
{
    TestTree tree;
    const std::string name(40, 'd');
    std::string relative;
    int walkable = 0;
    // Each level adds one more 40-character folder name. Only levels whose folder path fits
    // SurveyPathLimit are counted as walkable, starting with the root itself.
    for (int level = 0; level < 10; level++) {
        if (level > 0)
            relative += (relative.empty() ? "" : "/") + name;
        std::string folder = relative.empty() ? tree.Root() : tree.Path(relative);
        tree.File(relative.empty() ? "f" : relative + "/f", 1);
        if (folder.size() <= SurveyPathLimit)
            walkable++;
    }
    ASSERT_LT(walkable, 10) << "the tree must reach below what the buffers hold";
    SurveyFolder(tree.Root().c_str());
    // Each walkable level contributes its one-byte file, so the raw total equals the number of
    // those levels.
    EXPECT_EQ((long double)walkable, AllocationTotals.RawBytes);
    // Each one-byte file takes one 512-byte cluster in the first row.
    EXPECT_EQ(512.0L * walkable, AllocationTotals.AllocatedBytes[0]);
}

TEST(SurveyTree, OverlongPathIsWalkedAsEmpty)
{
    // The path is one character past the limit, so it is refused before any search.
    std::string path(SurveyPathLimit + 1, 'x');
    SurveyFolder(path.c_str());
    ExpectTotals(Nothing, "path of 256 characters");
}

#ifndef _WIN32

// Symbolic links are entries of their own, never followed: a loop ends at once, and a link to
// a folder elsewhere adds nothing of that folder.
TEST(SurveyTree, SymbolicLinksAreNotFollowed)
{
    TestTree tree;
    tree.File("a/f.bin", 10);
    tree.File("elsewhere/big.bin", 100000);
    // The link "loop" points back up to the tree's root. The link "link" points to the folder that
    // holds the large file. Surveying "a" must count only the 10-byte f.bin.
    ASSERT_EQ(0, symlink("..", tree.Path("a/loop").c_str()));
    ASSERT_EQ(0, symlink(tree.Path("elsewhere").c_str(), tree.Path("a/link").c_str()));
    SurveyFolder(tree.Path("a").c_str());
    ExpectTotals({10, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}}, "folder with links");
}

TEST(SurveyTree, RootOfTheFileSystemGivesItsAllocationUnit)
{
    struct statvfs volume;
    // The statvfs f_frsize field is the volume's fragment size, which QueryClusterSize must return
    // for the root.
    ASSERT_EQ(0, statvfs("/", &volume));
    EXPECT_EQ((uint32_t)volume.f_frsize, QueryClusterSize("/"));
    // A deeper path names its volume by its first three characters only, as on Windows.
    EXPECT_EQ(0u, QueryClusterSize("/no-such-root-here"));
}

#else

TEST(SurveyTree, DriveOfTheFolderGivesItsClusterSize)
{
    TestTree tree;
    // The first three characters give the drive root, such as a letter, a colon and a backslash,
    // which is what GetDiskFreeSpaceA takes.
    std::string root = tree.Root().substr(0, 3);
    ASSERT_EQ(':', root[1]) << tree.Root();
    DWORD sectors = 0, bytes = 0, free = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(root.c_str(), &sectors, &bytes, &free, &total));
    SurveyFolder(tree.Root().c_str());
    EXPECT_NE(0u, VolumeClusterSize);
    // The cluster size is sectors per cluster times bytes per sector.
    EXPECT_EQ(sectors * bytes, VolumeClusterSize);
}

TEST(SurveyTree, HiddenAndSystemFilesAreSkippedButTheirFoldersWalked)
{
    struct Case {
        const char *file;
        DWORD attributes;
        bool counted;
    } cases[] = {
        {"plain.bin", FILE_ATTRIBUTE_NORMAL, true},
        {"readonly.bin", FILE_ATTRIBUTE_READONLY, true},
        {"hidden.bin", FILE_ATTRIBUTE_HIDDEN, false},
        {"system.bin", FILE_ATTRIBUTE_SYSTEM, false},
    };
    for (const Case &c : cases) {
        TestTree tree;
        tree.File(c.file, 100);
        tree.File("hidden-folder/inside.bin", 1000);
        ASSERT_TRUE(SetFileAttributesA(tree.Path(c.file).c_str(), c.attributes)) << c.file;
        // The folder is marked both hidden and system, yet its 1000-byte file must count in every
        // case. Only the attributes of the file itself decide whether it is skipped.
        ASSERT_TRUE(SetFileAttributesA(tree.Path("hidden-folder").c_str(),
                                       FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                           FILE_ATTRIBUTE_SYSTEM));
        SurveyFolder(tree.Root().c_str());
        EXPECT_EQ(c.counted ? 1100.0L : 1000.0L, AllocationTotals.RawBytes) << c.file;
        SetFileAttributesA(tree.Path(c.file).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

#endif

// Example paths: the folder, a separator unless it ends with one, the name; one too long is
// cut at the start of a character and ends in "…", so that a person sees it was cut.
TEST(ExamplePaths, JoinedWithOneSeparatorAndCutVisibly)
{
    const std::string sep(1, PATH_SEPARATOR);
    const std::string ellipsis = "\xE2\x80\xA6";
    // longFolder leaves 10 bytes of room: a separator, eight name bytes and the terminator. With a
    // nine-byte name, the result becomes the folder, the separator, "12345" and the 3-byte
    // ellipsis, exactly filling the buffer. In the umlaut row, the first "ä" would need the last
    // two bytes, so the cut falls before it.
    const std::string longFolder(ExamplePathSize - 10, 'a');
    // "ä" is two bytes: placed so that the cut falls between them.
    const std::string umlauts = std::string(ExamplePathSize - 5, 'b') + "\xC3\xA4\xC3\xA4xyz";
    const struct {
        std::string folder;
        const char *name;
        std::string expected;
    } cases[] = {
        {"daten", "x.bin", "daten" + sep + "x.bin"},
        {"daten", NULL, "daten"},
        {sep, "x.bin", sep + "x.bin"},
        {"daten" + sep, "x.bin", "daten" + sep + "x.bin"},
        {longFolder, "12345678", longFolder + sep + "12345678"}, // exactly fits
        {longFolder, "123456789", longFolder + sep + "12345" + ellipsis},
        {longFolder + "1234567890", NULL, longFolder + "123456" + ellipsis},
        {umlauts, NULL, std::string(ExamplePathSize - 5, 'b') + ellipsis},
    };
    for (const auto &row : cases) {
        char path[ExamplePathSize];
        MakeExamplePath(row.folder.c_str(), row.folder.size(), row.name, path);
        EXPECT_EQ(row.expected, std::string(path))
            << row.folder.substr(0, 20) << "... + " << (row.name != NULL ? row.name : "(none)");
        // Every result stays below ExamplePathSize, which leaves room for the terminating zero.
        EXPECT_LT(strlen(path), (size_t)ExamplePathSize);
    }
}

// The window's walk holds nothing of a survey outside it: a second survey walked whole from
// inside the first one's progress (as a watcher could) leaves the first one's figures as they
// are when it is walked alone.
struct Nested {
    // These are the survey and root walked from inside the progress callback. "walked" counts the
    // callback's calls.
    Survey *inner;
    std::string innerRoot;
    int walked;
};

void WalkAnotherInside(void *context, uint64_t, uint64_t, const char *)
{
    Nested *nested = (Nested *)context;
    // The post-increment makes the inner walk run once only, on the second call.
    if (nested->walked++ == 1) // inside the start folder's first subfolder
        WalkFolder(nested->inner, nested->innerRoot.c_str());
}

TEST(SurveyTree, ASecondSurveyInsideTheFirstLeavesItWhole)
{
    TestTree outer, inner;
    outer.File("a/eins.bin", 1000);
    outer.File("a/b/zwei.bin", 70000);
    outer.File("c/drei.bin", 5);
    inner.File("x/vier.bin", 4096);
    inner.File("fuenf.bin", 123);
    static Survey alone, first, second;
    InitSurvey(&alone);
    // alone and first get the same depth and cluster size, so their folder buckets can be compared
    // row by row.
    alone.folderDepth = 1;
    alone.folderClusterSize = 4096;
    WalkFolder(&alone, outer.Root().c_str());

    InitSurvey(&first);
    first.folderDepth = 1;
    first.folderClusterSize = 4096;
    InitSurvey(&second);
    Nested nested = {&second, inner.Root(), 0};
    first.progress = WalkAnotherInside;
    first.progressContext = &nested;
    WalkFolder(&first, outer.Root().c_str());

    EXPECT_GT(nested.walked, 2);
    // The outer tree's files add up to 1000 + 70000 + 5 = 71005 bytes.
    EXPECT_EQ(71005.0L, ExactValue(&first.rawBytes));
    // The inner tree's files add up to 4096 + 123 = 4219 bytes.
    EXPECT_EQ(4219.0L, ExactValue(&second.rawBytes));
    for (int i = 0; i < AccountedSizeCount; i++)
        EXPECT_EQ(ExactValue(&alone.allocatedBytes[i]), ExactValue(&first.allocatedBytes[i]))
            << AccountedClusterSizes[i];
    ASSERT_EQ(alone.bucketCount, first.bucketCount);
    BucketPathBuffer aloneBuffer = {}, firstBuffer = {};
    for (int b = 0; b < alone.bucketCount; b++) {
        // Each path is copied into a std::string before the next call reuses the same buffer.
        const std::string path = BucketPath(&alone, b, &aloneBuffer);
        EXPECT_EQ(path, BucketPath(&first, b, &firstBuffer));
        EXPECT_EQ(alone.buckets[b].whole.files, first.buckets[b].whole.files) << path;
    }
    // Both path buffers are released before the surveys they were filled from are ended.
    FreeBucketPath(&aloneBuffer);
    FreeBucketPath(&firstBuffer);
    EndSurvey(&alone);
    EndSurvey(&first);
    EndSurvey(&second);
}

} // namespace
