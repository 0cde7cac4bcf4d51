// The walk against the scripted fake of the file search: attributes, sizes, the order of calls,
// and folders whose search fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "survey/folder_survey.h"
#include "tests/fake/fake_winapi.h"

namespace {

const DWORD Dir = FILE_ATTRIBUTE_DIRECTORY;
const DWORD File = FILE_ATTRIBUTE_ARCHIVE;

// The entries every folder but a root lists first.
FakeEntry Self()
{
    return {".", Dir, 0};
}
FakeEntry Parent()
{
    return {"..", Dir, 0};
}

bool Called(const std::string &call)
{
    const auto &calls = FakeCalls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class SurveyFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeReset();
    }
};

// Each case puts one entry with the case's attributes in /data, and gives it a listing of its own
// in case the walk descends into it.
TEST_F(SurveyFake, AttributeFilterAdmitsEveryDirectoryAndNoHiddenOrSystemFile)
{
    struct Case {
        DWORD attributes;
        bool counted;
    } cases[] = {
        {FILE_ATTRIBUTE_ARCHIVE, true},
        {FILE_ATTRIBUTE_READONLY, true},
        {0, true},
        {FILE_ATTRIBUTE_HIDDEN, false},
        {FILE_ATTRIBUTE_SYSTEM, false},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, false},
        {Dir | FILE_ATTRIBUTE_HIDDEN, true},
        {Dir | FILE_ATTRIBUTE_SYSTEM, true},
    };
    for (const Case &c : cases) {
        FakeReset();
        // The entry reports 700 bytes, and a directory among them holds a file of 100 more.
        FakeAddFolder("/data/", {Self(), Parent(), {"entry", c.attributes, 700}});
        FakeAddFolder("/data/entry/", {Self(), Parent(), {"inside.bin", File, 100}});
        SurveyFolder("/data");
        // A counted directory adds its own 700 and the 100 of inside.bin, so 800. A counted file
        // adds 700. A hidden or system file adds nothing. Hidden or system directories are still
        // counted and walked.
        long double expected = !c.counted ? 0 : (c.attributes & Dir) ? 800 : 700;
        EXPECT_EQ(expected, AllocationTotals.RawBytes) << "attributes 0x" << std::hex << c.attributes;
        // A search of /data/entry happens exactly when the directory bit is set, whatever the
        // hidden and system bits say.
        EXPECT_EQ(bool(c.attributes & Dir), Called("FindFirstFileA /data/entry/*.*"))
            << "attributes 0x" << std::hex << c.attributes;
    }
}

// Allocation rounds each size up to a multiple of the cluster size. AllocatedBytes[0] is checked
// against 512-byte clusters and [7] against 65536-byte ones. For example, 0x100000001 is 2^32+1:
// it becomes 2^32+512 at 512 and 2^32+65536 at 65536. 0xFFFFFFFF becomes 2^32 at both, since 2^32
// is a multiple of each.
TEST_F(SurveyFake, SizesAtAndAbove4GiBCountWithAll64Bits)
{
    struct Case {
        uint64_t size;
        long double allocatedAt512;
        long double allocatedAt65536;
    } cases[] = {
        {0xFFFFFFFFull, 4294967296.0L, 4294967296.0L},
        {0x100000000ull, 4294967296.0L, 4294967296.0L},
        {0x100000001ull, 4294967296.0L + 512, 4294967296.0L + 65536},
        {5ull << 30, 5368709120.0L, 5368709120.0L},
        {(1ull << 50) + 3, 1125899906842624.0L + 512, 1125899906842624.0L + 65536},
    };
    for (const Case &c : cases) {
        FakeReset();
        FakeAddFolder("/big/", {Self(), Parent(), {"huge.bin", File, c.size}});
        SurveyFolder("/big");
        // The raw total must equal the full 64-bit size, not just its low 32 bits. For 0x100000000
        // the low half alone would be 0.
        EXPECT_EQ((long double)c.size, AllocationTotals.RawBytes) << c.size;
        EXPECT_EQ(c.allocatedAt512, AllocationTotals.AllocatedBytes[0]) << c.size;
        EXPECT_EQ(c.allocatedAt65536, AllocationTotals.AllocatedBytes[7]) << c.size;
    }
}

TEST_F(SurveyFake, DirectoriesCountWithTheSizeTheSearchReports)
{
    FakeAddFolder("/d/", {Self(), Parent(), {"sub", Dir, 4096}});
    FakeAddFolder("/d/sub/", {{".", Dir, 4096}, {"..", Dir, 4096}});
    SurveyFolder("/d");
    // "sub" in /d, and "." and ".." in /d/sub; the "." and ".." of /d report 0.
    EXPECT_EQ(3 * 4096.0L, AllocationTotals.RawBytes);
    // Each of the three 4096-byte entries takes one whole 65536-byte cluster, so the total is 3 ×
    // 65536.
    EXPECT_EQ(3 * 65536.0L, AllocationTotals.AllocatedBytes[7]);
}

TEST_F(SurveyFake, EachLevelIsSearchedOnceAndClosedBeforeItEnds)
{
    FakeAddFolder("/t/", {Self(), Parent(), {"a", Dir, 0}, {"x.bin", File, 1}, {"b", Dir, 0}});
    FakeAddFolder("/t/a/", {Self(), Parent(), {"deep", Dir, 0}});
    FakeAddFolder("/t/a/deep/", {Self(), Parent(), {"y.bin", File, 2}});
    FakeAddFolder("/t/b/", {Self(), Parent()});
    SurveyFolder("/t");

    // Trace: the version and free-space calls come first. /t's FindFirstFileA returns ".", and two
    // FindNextFileA return ".." and "a". "a" is searched before /t reads on, so a parent's search
    // stays open while its subfolders are walked. Each level ends with one FindNextFileA that
    // finds nothing, then FindClose: /t/a/deep needs three FindNextFileA, and /t/b needs two.
    std::vector<std::string> expected = {
        "GetVersionExA 148",       "GetDiskFreeSpaceA /t shared-scratch",
        "FindFirstFileA /t/*.*",   "FindNextFileA",
        "FindNextFileA",           "FindFirstFileA /t/a/*.*",
        "FindNextFileA",           "FindNextFileA",
        "FindFirstFileA /t/a/deep/*.*",
        "FindNextFileA",           "FindNextFileA",
        "FindNextFileA",           "FindClose",
        "FindNextFileA",           "FindClose",
        "FindNextFileA",           "FindNextFileA",
        "FindFirstFileA /t/b/*.*", "FindNextFileA",
        "FindNextFileA",           "FindClose",
        "FindNextFileA",           "FindClose",
    };
    EXPECT_EQ(expected, FakeCalls());
    // Every search that was opened was closed again, including the innermost.
    EXPECT_EQ(0, FakeOpenSearches());
    // The peak is the depth of the tree: /t, /t/a and /t/a/deep are open at once.
    EXPECT_EQ(3, FakePeakOpenSearches());
    // x.bin adds 1 and y.bin adds 2; the folders report 0.
    EXPECT_EQ(3.0L, AllocationTotals.RawBytes);
}

TEST_F(SurveyFake, WithoutRecurseOnlyTheLevelItselfIsWalked)
{
    FakeAddFolder("/r/", {Self(), Parent(), {"sub", Dir, 0}, {"x.bin", File, 10}});
    FakeAddFolder("/r/sub/", {Self(), Parent(), {"y.bin", File, 20}});
    SurveyFolder("/r");
    // The full recursive walk counts 10 + 20, which shows that both folders are reachable before
    // the one-level walk is tried.
    ASSERT_EQ(30.0L, AllocationTotals.RawBytes);

    // One level walked as the window's walk walks each, with the flag cleared.
    static Survey survey;
    // The walk needs this order: init and start the survey, point the walk at it with both buckets
    // at -1, and begin its tally. Only then is the pattern walked and the tally merged back into
    // the survey.
    InitSurvey(&survey);
    StartSurvey(&survey);
    PatternWalk walk = {};
    walk.survey = &survey;
    walk.parentBucket = walk.levelBucket = -1;
    BeginTally(&walk.tally, &survey);
    // Recurse is a global flag. It is set back to 1 after the walk because every other test
    // expects recursive walks.
    Recurse = 0;
    WalkPattern(&walk, "/r/*.*");
    Recurse = 1;
    MergeTally(&survey, &walk.tally);
    // Only x.bin is counted: "sub" is listed but not entered, so y.bin's 20 never appear.
    EXPECT_EQ(10.0L, ExactValue(&survey.rawBytes));
}

TEST_F(SurveyFake, OnlySelfAndParentAreNotDescendedInto)
{
    // Names that only start with a dot, including "...", are walked like any other folder.
    FakeAddFolder("/p/", {Self(), Parent(), {".git", Dir, 0}, {"...", Dir, 0}, {".x", Dir, 0}});
    FakeAddFolder("/p/.git/", {Self(), Parent(), {"objects.pack", File, 5000}});
    FakeAddFolder("/p/.../", {Self(), Parent(), {"three-dots", File, 7}});
    FakeAddFolder("/p/.x/", {Self(), Parent()});
    SurveyFolder("/p");
    // The total is 5000 from .git plus 7 from "...". ".x" is empty.
    EXPECT_EQ(5007.0L, AllocationTotals.RawBytes);
    EXPECT_FALSE(Called("FindFirstFileA /p/./*.*"));
    EXPECT_FALSE(Called("FindFirstFileA /p/../*.*"));
    EXPECT_TRUE(Called("FindFirstFileA /p/.x/*.*"));
}

TEST_F(SurveyFake, FailingSearchesKeepWhatWasReadAndGoOn)
{
    // FakeSearchFailure ends a listing at that point with a failed search. Entries after it, such
    // as lost.bin, are never seen.
    FakeAddFolder("/f/", {Self(), Parent(), {"one.bin", File, 1}, {"locked", Dir, 0},
                          {"partial", Dir, 0}, FakeSearchFailure(), {"lost.bin", File, 1000}});
    // "locked" cannot be searched at all; "partial" fails after one entry.
    FakeAddFolder("/f/locked/", {FakeSearchFailure()});
    FakeAddFolder("/f/partial/", {Self(), {"read.bin", File, 2}, FakeSearchFailure(),
                                  {"unread.bin", File, 5000}});
    // Trace: one.bin adds 1 and read.bin adds 2, so the total is 3. lost.bin and unread.bin lie
    // past failures, and "locked" lists nothing.
    SurveyFolder("/f");
    EXPECT_EQ(3.0L, AllocationTotals.RawBytes);
    // Searches that end in failure are closed as well.
    EXPECT_EQ(0, FakeOpenSearches());
    // All three are short of entries: "locked" wholly, "partial" and "/f" itself in part.
    EXPECT_EQ(3u, WindowSurvey.skips.count[SkipUnreadable]);
    ASSERT_EQ(3, WindowSurvey.skips.failures);
    // The examples follow the order in which the failures are met. /f's own failure comes after
    // its subfolders have been walked, so it is last.
    EXPECT_STREQ("/f/locked", WindowSurvey.skips.failureExample[0]);
    EXPECT_STREQ("/f/partial", WindowSurvey.skips.failureExample[1]);
    EXPECT_STREQ("/f", WindowSurvey.skips.failureExample[2]);
    // first[] keeps the earliest folder of each kind.
    EXPECT_STREQ("/f/locked", WindowSurvey.skips.first[SkipUnreadable]);
}

TEST_F(SurveyFake, OnlyAFolderThatCouldNotBeListedCountsAsUnreadable)
{
    struct Case {
        const char *what;
        bool added;            // the folder exists
        bool empty;            // it lists no entry at all, as an empty volume root
        DWORD failure;         // its search fails with this error at its first entry; 0: never
        uint64_t unreadable;
    } cases[] = {
        {"an ordinary folder", true, false, 0, 0},
        {"an empty volume root", true, true, 0, 0},
        {"a folder that vanished", false, false, 0, 1},
        {"a folder without access", true, false, ERROR_ACCESS_DENIED, 1},
        {"no descriptors left", true, false, ERROR_TOO_MANY_OPEN_FILES, 1},
    };
    for (const Case &c : cases) {
        FakeReset();
        FakeAddFolder("/u/", {Self(), Parent(), {"one.bin", File, 1}, {"sub", Dir, 0}});
        // An empty listing with no "." entry is still a readable folder. A folder the fake never
        // added counts as unreadable.
        if (c.added && c.empty)
            FakeAddFolder("/u/sub/", {});
        else if (c.added && c.failure != 0)
            FakeAddFolder("/u/sub/", {FakeSearchFailure(c.failure)});
        else if (c.added)
            FakeAddFolder("/u/sub/", {Self(), Parent(), {"two.bin", File, 2}});
        SurveyFolder("/u");
        EXPECT_EQ(c.unreadable, WindowSurvey.skips.count[SkipUnreadable]) << c.what;
        if (c.unreadable != 0) {
            EXPECT_STREQ("/u/sub", WindowSurvey.skips.first[SkipUnreadable]) << c.what;
        }
        // None of these cases may be taken for a path that is too long.
        EXPECT_EQ(0u, WindowSurvey.skips.count[SkipTooLong]) << c.what;
    }
}

TEST_F(SurveyFake, LinksAndJunctionsCountAsEntriesAndAreNeverWalked)
{
    const DWORD Reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    // "me" leads back to /l itself, "root" to the top of the volume, "twin" to a part of the
    // tree that is walked anyway; the fake lists all three as folders would be listed.
    FakeAddFolder("/l/", {Self(), Parent(), {"me", Dir | Reparse, 0}, {"root", Dir | Reparse, 0},
                          {"twin", Dir | Reparse, 0}, {"data", Dir, 0},
                          {"file-link", File | Reparse, 0},
                          {"placeholder.bin", File | Reparse, 5000}});
    FakeAddFolder("/l/me/", {Self(), Parent(), {"again.bin", File, 100}});
    FakeAddFolder("/l/root/", {Self(), Parent(), {"everything.bin", File, 1u << 30}});
    FakeAddFolder("/l/twin/", {Self(), Parent(), {"twice.bin", File, 7}});
    FakeAddFolder("/l/data/", {Self(), Parent(), {"twice.bin", File, 7}});
    SurveyFolder("/l");
    // The total is data's twice.bin (7) plus placeholder.bin (5000). Nothing below "me", "root" or
    // "twin" is counted, and file-link reports 0.
    EXPECT_EQ(5007.0L, AllocationTotals.RawBytes) << "the data, and a file that only has a reparse "
                                                     "point of its own";
    for (const char *link : {"me", "root", "twin"})
        EXPECT_FALSE(Called(std::string("FindFirstFileA /l/") + link + "/*.*")) << link;
    // There are five entries with the reparse bit, but only four count as links: me, root, twin
    // and file-link. placeholder.bin is counted by its size instead.
    EXPECT_EQ(4u, WindowSurvey.skips.count[SkipLink]);
    ASSERT_EQ(4, WindowSurvey.skips.links);
    EXPECT_STREQ("/l/me", WindowSurvey.skips.linkExample[0]);
    // The examples keep the order of the listing, so file-link, the fourth link, is at index 3.
    EXPECT_STREQ("/l/file-link", WindowSurvey.skips.linkExample[3]);
    EXPECT_EQ(0u, WindowSurvey.skips.count[SkipUnreadable] + WindowSurvey.skips.count[SkipTooLong]);

    // A folder right inside a mount point: Wine lists its ".." as a reparse point.
    FakeReset();
    // A ".." with the reparse bit is passed over like any "..". It is neither counted as a link
    // nor descended into.
    FakeAddFolder("/m/", {Self(), {"..", Dir | Reparse, 0}, {"a.bin", File, 5}});
    SurveyFolder("/m");
    EXPECT_EQ(5.0L, AllocationTotals.RawBytes);
    EXPECT_EQ(0u, WindowSurvey.skips.count[SkipLink]);
}

// The fake holds the folder under the name the case says the system can find: the short name, or
// the long name when longNameListed is set. Only a name the code page spells with '?' is tried
// again by its short name. "caf?" has no short name and stays unreadable. "plain" is not retried,
// so its folder, held only as PLAIN~1, is missed.
TEST_F(SurveyFake, NameTheCodePageCannotSpellIsWalkedThroughItsShortName)
{
    struct Case {
        const char *what;
        FakeEntry entry;
        bool longNameListed; // the system finds the folder under its long name after all
        long double raw;
        uint64_t unreadable;
    } cases[] = {
        {"short name", {"??", Dir, 0, "B7A3~1"}, false, 1000, 0},
        {"long name that works", {"??", Dir, 0, "B7A3~1"}, true, 1000, 0},
        {"no short name", {"caf?", Dir, 0, ""}, false, 0, 1},
        {"a plain name is not tried twice", {"plain", Dir, 0, "PLAIN~1"}, false, 0, 1},
    };
    for (const Case &c : cases) {
        FakeReset();
        FakeAddFolder("/w/", {Self(), Parent(), c.entry});
        const std::string reached = c.longNameListed ? c.entry.name : c.entry.shortName;
        FakeAddFolder("/w/" + reached + "/", {Self(), Parent(), {"inside.bin", File, 1000}});
        SurveyFolder("/w");
        EXPECT_EQ(c.raw, AllocationTotals.RawBytes) << c.what;
        EXPECT_EQ(c.unreadable, WindowSurvey.skips.count[SkipUnreadable]) << c.what;
        EXPECT_EQ(0, FakeOpenSearches()) << c.what;
    }
}

TEST_F(SurveyFake, ExamplesStopAtTheirLimitAndTheCountsGoOn)
{
    // Twelve unreadable folders, then one whose pattern would not fit, then twelve links: the
    // first of each kind is kept even when the examples are full.
    std::vector<FakeEntry> entries = {Self(), Parent()};
    for (int i = 0; i < 12; i++)
        entries.push_back({"locked" + std::to_string(i), Dir, 0});
    const std::string tooLong(253, 'd'); // "/x/", the name, "/*.*": one byte too many
    entries.push_back({tooLong, Dir, 0});
    for (int i = 0; i < 12; i++)
        entries.push_back({"link" + std::to_string(i), Dir | FILE_ATTRIBUTE_REPARSE_POINT, 0});
    FakeAddFolderEntries("/x/", entries);
    SurveyFolder("/x");

    EXPECT_EQ(12u, WindowSurvey.skips.count[SkipUnreadable]);
    EXPECT_EQ(1u, WindowSurvey.skips.count[SkipTooLong]);
    EXPECT_EQ(12u, WindowSurvey.skips.count[SkipLink]);
    // The example lists stop at SkipExampleCount, while the counts go on to 12, 1 and 12.
    ASSERT_EQ(SkipExampleCount, WindowSurvey.skips.failures);
    ASSERT_EQ(SkipExampleCount, WindowSurvey.skips.links);
    for (int i = 0; i < SkipExampleCount; i++) {
        EXPECT_EQ("/x/locked" + std::to_string(i), WindowSurvey.skips.failureExample[i]);
        EXPECT_EQ("/x/link" + std::to_string(i), WindowSurvey.skips.linkExample[i]);
    }
    EXPECT_STREQ("/x/locked0", WindowSurvey.skips.first[SkipUnreadable]);
    // first[SkipTooLong] holds the whole path of the folder that was not walked.
    EXPECT_EQ("/x/" + tooLong, WindowSurvey.skips.first[SkipTooLong]);
    EXPECT_STREQ("/x/link0", WindowSurvey.skips.first[SkipLink]);
}

TEST_F(SurveyFake, RoundingUpJustBelow2To64GivesExactly2To64)
{
    FakeAddFolder("/h/", {Self(), Parent(), {"huge.bin", File, UINT64_MAX}});
    SurveyFolder("/h");
    // The rounded size, 2^64, is one more than UINT64_MAX. It can be held only in the long double
    // totals, for every cluster size.
    EXPECT_EQ(18446744073709551615.0L, AllocationTotals.RawBytes);
    for (int i = 0; i < ClusterSizeCount; i++)
        EXPECT_EQ(18446744073709551616.0L, AllocationTotals.AllocatedBytes[i]) << i;
}

TEST_F(SurveyFake, OneLengthRuleForEveryWayInAndTheSurveyKeepsIt)
{
    // The folder is "/" plus 254 bytes, 255 in all. One trailing separator may go beyond that: 256
    // bytes with a separator still fits. A second separator, or a 256th byte of name, does not.
    const std::string folder = "/" + std::string(SurveyPathLimit - 1, 'p'); // 255 bytes
    const std::string sep(1, PATH_SEPARATOR);
    struct Case {
        std::string path;
        SurveyPathState state;
    } cases[] = {
        {folder, SurveyPathFits},
        {folder + sep, SurveyPathFits},
        {folder + "q", SurveyPathTooLong},
        {folder + sep + sep, SurveyPathTooLong},
        {folder + "q" + sep, SurveyPathTooLong},
        {"", SurveyPathNoFolder},
    };
    for (const Case &c : cases) {
        FakeReset();
        FakeAddFolder(folder + "/", {Self(), Parent(), {"in.bin", File, 700}});
        FakeAddFolder(folder + "q/", {Self(), Parent(), {"in.bin", File, 700}});
        // The length rule is checked on its own first. The empty path gives SurveyPathNoFolder and
        // is never walked.
        EXPECT_EQ(c.state, SurveyPathLength(c.path.c_str())) << c.path.size() << " bytes";
        if (c.path.empty())
            continue;
        SurveyFolder(c.path.c_str());
        bool walked = c.state == SurveyPathFits;
        // A path that is too long is not searched at all. It adds one SkipTooLong and nothing to
        // the total.
        EXPECT_EQ(walked ? 700.0L : 0.0L, AllocationTotals.RawBytes) << c.path.size() << " bytes";
        EXPECT_EQ(walked ? 0u : 1u, WindowSurvey.skips.count[SkipTooLong]) << c.path.size() << " bytes";
        // No recorded call may carry a pattern longer than PatternSize - 1 bytes after its prefix.
        for (const std::string &call : FakeCalls())
            EXPECT_LE(call.size(), std::string("FindFirstFileA ").size() + PatternSize - 1);
    }
}

// A folder with an empty listing still fits. ERROR_ACCESS_DENIED means the folder is denied.
// ERROR_DIRECTORY and a missing folder both give SurveyPathNoFolder. "/" plus 255 bytes is too
// long before any search is made.
TEST_F(SurveyFake, CheckSurveyPathTellsAFolderFromWhatCannotBeSurveyed)
{
    FakeAddFolder("/ok/", {Self(), Parent()});
    FakeAddFolder("/emptyroot/", {});
    FakeAddFolder("/locked/", {FakeSearchFailure(ERROR_ACCESS_DENIED)});
    FakeAddFolder("/file/", {FakeSearchFailure(ERROR_DIRECTORY)});
    struct Case {
        std::string path;
        SurveyPathState state;
    } cases[] = {
        {"/ok", SurveyPathFits},
        {"/emptyroot", SurveyPathFits},
        {"/locked", SurveyPathDenied},
        {"/file", SurveyPathNoFolder},
        {"/missing", SurveyPathNoFolder},
        {"/" + std::string(SurveyPathLimit, 'l'), SurveyPathTooLong},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.state, CheckSurveyPath(c.path.c_str())) << c.path;
    // The checks close every search they open.
    EXPECT_EQ(0, FakeOpenSearches());
}

// The separator is added only when the path does not already end in one: "/" and "/data/" are not
// doubled. A relative path is searched as given.
TEST_F(SurveyFake, PatternIsThePathWithOneSeparatorAndAllEntries)
{
    struct Case {
        const char *path;
        const char *pattern;
    } cases[] = {
        {"/", "FindFirstFileA /*.*"},
        {"/data", "FindFirstFileA /data/*.*"},
        {"/data/", "FindFirstFileA /data/*.*"},
        {"relative", "FindFirstFileA relative/*.*"},
    };
    for (const Case &c : cases) {
        FakeReset();
        SurveyFolder(c.path);
        EXPECT_TRUE(Called(c.pattern)) << c.path;
    }
}

TEST_F(SurveyFake, VolumeClusterSizeComesFromThePathAsGiven)
{
    // The free-space entry is set for "/mn". The survey of "/mnt/disk" then gives a cluster size
    // of 64 × 512 = 32768, and "/other" gives 0.
    FakeSetDiskFreeSpace("/mn", 64, 512);
    FakeAddFolder("/mnt/disk/", {Self(), Parent(), {"a.bin", File, 1}});
    SurveyFolder("/mnt/disk");
    EXPECT_EQ(32768u, VolumeClusterSize);
    SurveyFolder("/other");
    EXPECT_EQ(0u, VolumeClusterSize);
}

TEST_F(SurveyFake, SubfolderWhosePatternWouldNotFitIsCountedButNotWalked)
{
    // A parent path of 200 characters: a 54-character child makes a 255-character folder,
    // whose pattern just fits; one character more does not.
    const std::string parent = "/" + std::string(199, 'p');
    const std::string fits(54, 'f');
    const std::string tooLong(55, 'g');
    FakeAddFolder(parent + "/", {Self(), Parent(), {fits, Dir, 0}, {tooLong, Dir, 0}});
    FakeAddFolder(parent + "/" + fits + "/", {Self(), Parent(), {"in.bin", File, 1}});
    FakeAddFolder(parent + "/" + tooLong + "/", {Self(), Parent(), {"in.bin", File, 1000}});
    SurveyFolder(parent.c_str());
    // Only in.bin below the child that fits is counted. The 1000 bytes below the child that is too
    // long are not.
    EXPECT_EQ(1.0L, AllocationTotals.RawBytes);
    EXPECT_EQ(1u, WindowSurvey.skips.count[SkipTooLong]);
    EXPECT_EQ(parent + "/" + tooLong, WindowSurvey.skips.first[SkipTooLong]);
    EXPECT_TRUE(Called("FindFirstFileA " + parent + "/" + fits + "/*.*"));
    EXPECT_FALSE(Called("FindFirstFileA " + parent + "/" + tooLong + "/*.*"));
    for (const std::string &call : FakeCalls())
        EXPECT_LE(call.size(), std::string("FindFirstFileA ").size() + PatternSize - 1) << call;
}

} // namespace
