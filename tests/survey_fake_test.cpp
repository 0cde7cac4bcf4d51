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
        long double expected = !c.counted ? 0 : (c.attributes & Dir) ? 800 : 700;
        EXPECT_EQ(expected, AllocationTotals.RawBytes) << "attributes 0x" << std::hex << c.attributes;
        EXPECT_EQ(bool(c.attributes & Dir), Called("FindFirstFileA /data/entry/*.*"))
            << "attributes 0x" << std::hex << c.attributes;
    }
}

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
    EXPECT_EQ(3 * 65536.0L, AllocationTotals.AllocatedBytes[7]);
}

TEST_F(SurveyFake, EachLevelIsSearchedOnceAndClosedBeforeItEnds)
{
    FakeAddFolder("/t/", {Self(), Parent(), {"a", Dir, 0}, {"x.bin", File, 1}, {"b", Dir, 0}});
    FakeAddFolder("/t/a/", {Self(), Parent(), {"deep", Dir, 0}});
    FakeAddFolder("/t/a/deep/", {Self(), Parent(), {"y.bin", File, 2}});
    FakeAddFolder("/t/b/", {Self(), Parent()});
    SurveyFolder("/t");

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
    EXPECT_EQ(0, FakeOpenSearches());
    EXPECT_EQ(3, FakePeakOpenSearches());
    EXPECT_EQ(3.0L, AllocationTotals.RawBytes);
    EXPECT_EQ(1, Recurse);
}

TEST_F(SurveyFake, WithoutRecurseOnlyTheLevelItselfIsWalked)
{
    FakeAddFolder("/r/", {Self(), Parent(), {"sub", Dir, 0}, {"x.bin", File, 10}});
    FakeAddFolder("/r/sub/", {Self(), Parent(), {"y.bin", File, 20}});
    SurveyFolder("/r");
    ASSERT_EQ(30.0L, AllocationTotals.RawBytes);

    AllocationTotals = AllocationTotalsRecord();
    Recurse = 0;
    WalkPattern("/r/*.*");
    Recurse = 1;
    EXPECT_EQ(10.0L, AllocationTotals.RawBytes);
}

TEST_F(SurveyFake, OnlySelfAndParentAreNotDescendedInto)
{
    FakeAddFolder("/p/", {Self(), Parent(), {".git", Dir, 0}, {"...", Dir, 0}, {".x", Dir, 0}});
    FakeAddFolder("/p/.git/", {Self(), Parent(), {"objects.pack", File, 5000}});
    FakeAddFolder("/p/.../", {Self(), Parent(), {"three-dots", File, 7}});
    FakeAddFolder("/p/.x/", {Self(), Parent()});
    SurveyFolder("/p");
    EXPECT_EQ(5007.0L, AllocationTotals.RawBytes);
    EXPECT_FALSE(Called("FindFirstFileA /p/./*.*"));
    EXPECT_FALSE(Called("FindFirstFileA /p/../*.*"));
    EXPECT_TRUE(Called("FindFirstFileA /p/.x/*.*"));
}

TEST_F(SurveyFake, FailingSearchesKeepWhatWasReadAndGoOn)
{
    FakeAddFolder("/f/", {Self(), Parent(), {"one.bin", File, 1}, {"locked", Dir, 0},
                          {"partial", Dir, 0}, FakeSearchFailure(), {"lost.bin", File, 1000}});
    // "locked" cannot be searched at all; "partial" fails after one entry.
    FakeAddFolder("/f/locked/", {FakeSearchFailure()});
    FakeAddFolder("/f/partial/", {Self(), {"read.bin", File, 2}, FakeSearchFailure(),
                                  {"unread.bin", File, 5000}});
    SurveyFolder("/f");
    EXPECT_EQ(3.0L, AllocationTotals.RawBytes);
    EXPECT_EQ(0, FakeOpenSearches());
}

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
    EXPECT_EQ(1.0L, AllocationTotals.RawBytes);
    EXPECT_TRUE(Called("FindFirstFileA " + parent + "/" + fits + "/*.*"));
    EXPECT_FALSE(Called("FindFirstFileA " + parent + "/" + tooLong + "/*.*"));
    for (const std::string &call : FakeCalls())
        EXPECT_LE(call.size(), std::string("FindFirstFileA ").size() + PatternSize - 1) << call;
}

} // namespace
