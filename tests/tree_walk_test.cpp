// The text front end's walk on real trees: the same totals and reports as the window's survey
// wherever that one reaches, the same for any number of threads, and beyond the window's
// limits of path length, depth and descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_mounts.h"
#include "survey/folder_survey.h"
#include "survey/tree_walk.h"
#include "tests/test_tree.h"

namespace {

struct Result {
    long double raw;
    long double allocated[ClusterSizeCount];
    uint64_t skipped[SkipKindCount];
};

// The last survey of a case, for what it passed over.
Survey Surveyed;

Result Take()
{
    AllocationTotalsRecord totals;
    SurveyTotals(&Surveyed, &totals);
    Result result;
    result.raw = totals.RawBytes;
    for (int i = 0; i < ClusterSizeCount; i++)
        result.allocated[i] = totals.AllocatedBytes[i];
    for (int kind = 0; kind < SkipKindCount; kind++)
        result.skipped[kind] = Surveyed.skips.count[kind];
    return result;
}

Result WindowWalk(const std::string &path)
{
    InitSurvey(&Surveyed);
    WalkFolder(&Surveyed, path.c_str());
    return Take();
}

Result TreeSurvey(const std::string &path, int jobs, int oneFileSystem = 0,
                  int eachHardLink = 0)
{
    TreeWalkOptions options = {jobs, oneFileSystem, eachHardLink, NULL};
    InitSurvey(&Surveyed);
    SurveyTree(&Surveyed, path.c_str(), &options);
    return Take();
}

void ExpectSame(const Result &expected, const Result &got, const std::string &what)
{
    EXPECT_EQ(expected.raw, got.raw) << what << ": raw bytes";
    for (int i = 0; i < ClusterSizeCount; i++)
        EXPECT_EQ(expected.allocated[i], got.allocated[i])
            << what << ": at " << ClusterSizeTable[i] << "-byte clusters";
    static const char *const kinds[SkipKindCount] = {"unreadable", "too long", "links",
                                                     "hard links", "vanished"};
    for (int kind = 0; kind < SkipKindCount; kind++)
        EXPECT_EQ(expected.skipped[kind], got.skipped[kind]) << what << ": " << kinds[kind];
}

// The whole path of a survey's bucket.
std::string PathOf(const Survey *survey, int bucket)
{
    BucketPathBuffer buffer = {};
    std::string path = BucketPath(survey, bucket, &buffer);
    FreeBucketPath(&buffer);
    return path;
}

uint64_t RoundedUp(uint64_t size, uint64_t cluster)
{
    return size == 0 ? 0 : (size + cluster - 1) / cluster * cluster;
}

// A tree of every kind of entry both walks meet, from a seed, with its expected totals counted
// as it is made: visible regular files count, nothing else adds bytes.
struct VariedTree {
    TestTree tree;
    Result expected = {};

    explicit VariedTree(unsigned seed)
    {
        std::mt19937 random(seed);
        std::vector<std::string> folders = {""};
        for (int i = 0; i < 40; i++) {
            std::string parent = folders[random() % folders.size()];
            std::string name = (i % 7 == 0 ? ".dot" : "folder ") + std::to_string(i);
            folders.push_back(parent.empty() ? name : parent + "/" + name);
            tree.Folder(folders.back());
        }
        for (int i = 0; i < 200; i++) {
            const std::string &folder = folders[random() % folders.size()];
            std::string name = (i % 11 == 0 ? ".hidden" : "file") + std::to_string(i);
            uint64_t sizes[] = {0, random() % 5000, random() % (6u << 20), 4096,
                                (uint64_t)(random() % 3) << 32};
            uint64_t size = sizes[i % 5];
            tree.File(folder.empty() ? name : folder + "/" + name, size);
            if (name[0] != '.')
                Count(size);
        }
        // Links of every kind, visible and hidden, and special files: none adds a byte.
        const std::string &some = folders[1];
        Link("..", some + "/up");
        Link("/", "to-root");
        Link("file1", "to-file");
        Link("nowhere", some + "/dangling");
        Link(".", ".hidden-link");
        expected.skipped[SkipLink] = 4;
        EXPECT_EQ(0, mkfifo(tree.Path(some + "/fifo").c_str(), 0644));
    }

    void Count(uint64_t size)
    {
        expected.raw += size;
        for (int i = 0; i < ClusterSizeCount; i++)
            expected.allocated[i] += RoundedUp(size, ClusterSizeTable[i]);
    }

    void Link(const std::string &target, const std::string &where)
    {
        EXPECT_EQ(0, symlink(target.c_str(), tree.Path(where).c_str())) << where;
    }
};

TEST(TreeWalk, AgreesWithTheWindowsSurveyAndAnOwnCountForAnyNumberOfThreads)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        VariedTree varied(seed);
        const std::string root = varied.tree.Root();
        ExpectSame(varied.expected, WindowWalk(root), "window's survey, seed " +
                                                             std::to_string(seed));
        for (int jobs : {1, 2, 8})
            ExpectSame(varied.expected, TreeSurvey(root, jobs),
                       "seed " + std::to_string(seed) + ", " + std::to_string(jobs) + " threads");
    }
}

// A file with several names takes its space once: the walk counts it at the first name it
// meets and tells the others, unless every name is to count, as in the window's survey.
// Two surveys walked at once on two threads, each with its own targets, profile and figures
// per folder, give what each gives alone: nothing of one survey lives outside its value.
TEST(TreeWalk, TwoSurveysAtOnceGiveWhatEachGivesAlone)
{
    VariedTree trees[2] = {VariedTree(11), VariedTree(12)};
    const char *systems[2] = {"ntfs", "fat32"};
    static Survey alone[2], together[2];
    for (int s = 0; s < 2; s++)
        for (Survey *survey : {&alone[s], &together[s]}) {
            InitSurvey(survey);
            survey->profileWanted = 1;
            survey->folderDepth = 1 + s;
            survey->folderClusterSize = 4096u << s;
            survey->targets[0] = {FindFileSystemModel(systems[s], (int)strlen(systems[s])),
                                  4096};
            survey->targetCount = 1;
        }
    TreeWalkOptions options = {3, 0, 0, NULL};
    for (int s = 0; s < 2; s++)
        SurveyTree(&alone[s], trees[s].tree.Root().c_str(), &options);
    std::thread walkers[2];
    for (int s = 0; s < 2; s++)
        walkers[s] = std::thread([&, s] {
            SurveyTree(&together[s], trees[s].tree.Root().c_str(), &options);
        });
    for (std::thread &walker : walkers)
        walker.join();
    for (int s = 0; s < 2; s++) {
        std::string what = systems[s];
        EXPECT_EQ(0, memcmp(&alone[s].rawBytes, &together[s].rawBytes,
                            sizeof alone[s].rawBytes + sizeof alone[s].allocatedBytes)) << what;
        EXPECT_EQ((long double)trees[s].expected.raw, ExactValue(&together[s].rawBytes)) << what;
        EXPECT_EQ(0, memcmp(&alone[s].profile, &together[s].profile, sizeof alone[s].profile))
            << what;
        EXPECT_EQ(0, memcmp(&alone[s].targetCosts[0], &together[s].targetCosts[0],
                            sizeof(TargetCost))) << what;
        EXPECT_GT(together[s].targetCosts[0].folders, 40u) << what;
        ASSERT_EQ(alone[s].bucketCount, together[s].bucketCount) << what;
        for (int b = 0; b < alone[s].bucketCount; b++) {
            // The buckets come in the order the walkers made them: find each by its path.
            const FolderBucket *made = &alone[s].buckets[b];
            const std::string path = PathOf(&alone[s], b);
            int found = 0;
            for (int t = 0; t < together[s].bucketCount; t++) {
                const FolderBucket *other = &together[s].buckets[t];
                if (path != PathOf(&together[s], t))
                    continue;
                found++;
                EXPECT_EQ(made->whole.files, other->whole.files) << what << ": " << path;
                EXPECT_EQ(ExactValue(&made->whole.raw), ExactValue(&other->whole.raw))
                    << what << ": " << path;
                EXPECT_EQ(ExactValue(&made->whole.allocated), ExactValue(&other->whole.allocated))
                    << what << ": " << path;
            }
            EXPECT_EQ(1, found) << what << ": " << path;
        }
        EndSurvey(&alone[s]);
        EndSurvey(&together[s]);
    }
}

TEST(TreeWalk, AFileWithSeveralNamesCountsOnceUnlessEveryNameIsAsked)
{
    TestTree outside;
    outside.File("elsewhere.bin", 7000);
    TestTree tree;
    tree.File("a/one.bin", 5000);
    tree.File("single.bin", 100);
    tree.Folder("b/c");
    for (const char *name : {"b/two.bin", "b/c/three.bin", "a/.hidden.bin"})
        ASSERT_EQ(0, link(tree.Path("a/one.bin").c_str(), tree.Path(name).c_str())) << name;
    // Its other name lies outside the tree: here it has one name, and counts.
    ASSERT_EQ(0, link(outside.Path("elsewhere.bin").c_str(), tree.Path("b/in.bin").c_str()));

    Result once = {}, every = {};
    for (uint64_t size : {5000, 100, 7000}) {
        once.raw += size;
        for (int i = 0; i < ClusterSizeCount; i++)
            once.allocated[i] += RoundedUp(size, ClusterSizeTable[i]);
    }
    every = once;
    for (int names = 0; names < 2; names++) {
        every.raw += 5000;
        for (int i = 0; i < ClusterSizeCount; i++)
            every.allocated[i] += RoundedUp(5000, ClusterSizeTable[i]);
    }
    once.skipped[SkipHardLink] = 2;

    ExpectSame(every, WindowWalk(tree.Root()), "window's survey");
    for (int jobs : {1, 2, 8}) {
        std::string what = std::to_string(jobs) + " threads";
        ExpectSame(once, TreeSurvey(tree.Root(), jobs), what);
        ASSERT_EQ(2, Surveyed.skips.links) << what;
        for (int i = 0; i < 2; i++) {
            std::string example = Surveyed.skips.linkExample[i];
            EXPECT_TRUE(example == tree.Path("a/one.bin") || example == tree.Path("b/two.bin") ||
                        example == tree.Path("b/c/three.bin"))
                << what << ": " << example;
        }
        ExpectSame(every, TreeSurvey(tree.Root(), jobs, 0, 1), what + ", every name");
    }
}

TEST(TreeWalk, ExamplesBeginWithThePathAsGiven)
{
    TestTree tree;
    tree.File("data/a.bin", 10);
    ASSERT_EQ(0, symlink("/", tree.Path("data/root").c_str()));
    for (const std::string &given : {tree.Root(), tree.Root() + "/", tree.Root() + "//"}) {
        TreeSurvey(given, 2);
        ASSERT_EQ(1u, Surveyed.skips.count[SkipLink]) << given;
        EXPECT_EQ(tree.Root() + "/data/root", Surveyed.skips.first[SkipLink]) << given;
    }
}

// A chain of folders made relative to each other, as no path could name its bottom.
struct Chain {
    std::string root;
    uint64_t files = 0;

    Chain(const std::string &under, int levels, const std::string &name, int fileEvery)
        : root(under)
    {
        int folder = open(under.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < levels && folder >= 0; level++) {
            if (level % fileEvery == 0) {
                int file = openat(folder, "f.bin", O_WRONLY | O_CREAT, 0644);
                EXPECT_EQ(0, ftruncate(file, 1000));
                close(file);
                files++;
            }
            EXPECT_EQ(0, mkdirat(folder, name.c_str(), 0755)) << "level " << level;
            int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(folder);
            folder = below;
        }
        EXPECT_GE(folder, 0);
        close(folder);
    }
};

TEST(TreeWalk, DeepChainBeyondAnyPathLimitIsWalkedToItsBottom)
{
    TestTree tree;
    Chain chain(tree.Root(), 24, std::string(250, 'd'), 1); // 24 × 251 bytes: past PATH_MAX
    for (int jobs : {1, 2}) {
        Result result = TreeSurvey(tree.Root(), jobs);
        EXPECT_EQ((long double)chain.files * 1000, result.raw) << jobs << " threads";
        EXPECT_EQ(0u, result.skipped[SkipUnreadable] + result.skipped[SkipTooLong]);
    }
    // The window's survey stops where its patterns end, and says so.
    Result window = WindowWalk(tree.Root());
    EXPECT_LT(window.raw, (long double)chain.files * 1000);
    EXPECT_EQ(1u, window.skipped[SkipTooLong]);
    std::string remove = "rm -rf '" + tree.Root() + "'";
    EXPECT_EQ(0, system(remove.c_str())); // deeper than the test's own clean-up reaches
}

// The figures per folder keep each folder's own name and make its whole path only when it is
// written: whole however deep the folder and long its names, with whatever bytes they hold, and
// compared as the paths themselves, byte by byte, for the order of the folders table. The
// window's walk gives the same for the folders it reaches.
TEST(TreeWalk, FolderPathsAreWholeAndCompareAsTheirBytes)
{
    TestTree tree;
    // "a" < "a-b" < "a/x": a folder's own name does not give its place among the paths.
    // Controls, DEL, a C1 control, bytes that are no UTF-8, a backslash and a line break are
    // names like any other here.
    const std::vector<std::string> folders = {
        "a", "a/x", "a-b", "a-b/x y", "a b", "a\x01", "a\x7f", "a\xc2\x9b", "a\xff",
        "a\xc3\xa4/\xc3\xa4", "a\xc3\xa4", "\\back", "new\nline", "A", "caf\xe9", "caf\xe9/sub",
        "deep",
    };
    std::vector<std::string> expected = {tree.Root()};
    for (const std::string &folder : folders) {
        tree.Folder(folder);
        expected.push_back(tree.Path(folder));
    }
    // 255-byte names that end in odd bytes, 20 deep: far past any path limit.
    const std::string name = std::string(251, 'n') + "\x7f\xc2\x85\xff";
    Chain chain(tree.Path("deep"), 20, name, 4);
    for (std::string path = tree.Path("deep"); expected.size() < folders.size() + 21;)
        expected.push_back(path += "/" + name);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> reached; // the window's walk stops where its patterns end
    for (const std::string &path : expected)
        if (path.size() <= (size_t)SurveyPathLimit)
            reached.push_back(path);

    auto check = [](const std::vector<std::string> &wanted, const std::string &what) {
        std::vector<std::string> paths;
        for (int b = 0; b < Surveyed.bucketCount; b++)
            paths.push_back(PathOf(&Surveyed, b));
        std::vector<std::string> sorted = paths;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(wanted, sorted) << what;
        for (size_t a = 0; a < paths.size(); a++)
            for (size_t b = 0; b < paths.size(); b++) {
                int bytes = paths[a].compare(paths[b]);
                int compared = CompareBucketPaths(&Surveyed, (int)a, (int)b);
                EXPECT_EQ((bytes > 0) - (bytes < 0), (compared > 0) - (compared < 0))
                    << what << ": " << ::testing::PrintToString(paths[a]) << " against "
                    << ::testing::PrintToString(paths[b]);
            }
    };
    for (int jobs : {1, 3}) {
        InitSurvey(&Surveyed);
        Surveyed.folderDepth = 1000;
        Surveyed.folderClusterSize = 4096;
        TreeWalkOptions options = {jobs, 0, 0, NULL};
        SurveyTree(&Surveyed, tree.Root().c_str(), &options);
        check(expected, std::to_string(jobs) + " threads");
        EndSurvey(&Surveyed);
    }
    InitSurvey(&Surveyed);
    Surveyed.folderDepth = 1000;
    Surveyed.folderClusterSize = 4096;
    WalkFolder(&Surveyed, tree.Root().c_str());
    check(reached, "window's walk");
    EndSurvey(&Surveyed);
    std::string remove = "rm -rf '" + tree.Root() + "'";
    EXPECT_EQ(0, system(remove.c_str())); // deeper than the test's own clean-up reaches
}

// Runs the walk in a child process whose descriptor limit is given, and which holds inherited
// descriptors open besides (as one started by a program that leaves its own open); gives the
// raw total and the unreadable count, or nothing when the child failed.
bool SurveyWithDescriptorLimit(const std::string &root, int jobs, rlim_t limit, Result *result,
                               int inherited = 0)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    pid_t child = fork();
    if (child == 0) {
        rlim_t own = LimitBeyondOpenDescriptors(limit);
        struct rlimit descriptors = {own, own};
        Result answer = {};
        bool opened = true;
        for (int i = 0; i < inherited; i++)
            opened = opened && open("/dev/null", O_RDONLY) >= 0;
        if (setrlimit(RLIMIT_NOFILE, &descriptors) == 0 && opened)
            answer = TreeSurvey(root, jobs);
        else
            answer.raw = -1;
        _exit(write(ends[1], &answer, sizeof answer) == sizeof answer ? 0 : 1);
    }
    close(ends[1]);
    ssize_t got = read(ends[0], result, sizeof *result);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == (ssize_t)sizeof *result && result->raw >= 0;
}

TEST(TreeWalk, ThousandsOfLevelsAndWideFoldersWithinADescriptorLimitOf64)
{
    TestTree tree;
    tree.Folder("deep");
    Chain chain(tree.Path("deep"), 2000, "a", 100);
    uint64_t wide = 0;
    for (int i = 0; i < 300; i++) {
        tree.File("wide/" + std::to_string(i) + "/sub/x.bin", 3);
        wide += 3;
    }
    // Beside the walk's own: none, or 48 inherited, which leave it a dozen of the 64.
    const struct {
        int jobs;
        int inherited;
    } cases[] = {{1, 0}, {2, 0}, {8, 0}, {1, 48}, {2, 48}, {8, 48}};
    for (const auto &c : cases) {
        std::string what = std::to_string(c.jobs) + " threads, " + std::to_string(c.inherited) +
                           " descriptors inherited";
        Result result;
        ASSERT_TRUE(SurveyWithDescriptorLimit(tree.Root(), c.jobs, 64, &result, c.inherited))
            << what;
        EXPECT_EQ((long double)(chain.files * 1000 + wide), result.raw) << what;
        EXPECT_EQ(0u, result.skipped[SkipUnreadable]) << what;
    }
    std::string remove = "rm -rf '" + tree.Root() + "'";
    EXPECT_EQ(0, system(remove.c_str()));
}

// --exclude in both walks: entries left out by name or by path below the start folder, a folder
// left out not entered (its files are not counted, and it counts once among those left out),
// the same figures for the window's walk and the Linux walk at any number of threads.
TEST(TreeWalk, ExcludedEntriesAreLeftOutAndTheirFoldersNotEntered)
{
    TestTree tree;
    tree.File("a/eins.c", 1);
    tree.File("a/zwei.o", 20);
    tree.File("a/node_modules/x/gross.js", 300);
    tree.File("a/node_modules/y/mehr.js", 4000);
    tree.File("b/build/tmp/t.o", 50000);
    tree.File("b/build/keep/k.c", 600000);
    tree.File("oben.o", 7000000);
    const struct {
        std::vector<const char *> patterns;
        long double raw;
        uint64_t excluded;
    } cases[] = {
        {{}, 7654321, 0},
        {{"*.o"}, 604301, 3},
        {{"node_modules"}, 7650021, 1},                 // one folder, not entered
        {{"b/build/tmp"}, 7604321, 1},                  // by its path
        {{"build"}, 7004321, 1},                        // by its name, anywhere
        {{"*.o", "node_modules", "keep"}, 1, 5},
        {{"a"}, 7650000, 1},
        {{"nichts"}, 7654321, 0},
    };
    for (const auto &c : cases)
    for (int jobs : {0, 1, 3}) {
        std::string what = std::to_string(c.patterns.size()) + " patterns, first " +
                           (c.patterns.empty() ? "none" : c.patterns[0]) + ", " +
                           (jobs == 0 ? "window's walk" : std::to_string(jobs) + " threads");
        ExcludeList list = {c.patterns.data(), (int)c.patterns.size()};
        InitSurvey(&Surveyed);
        Surveyed.exclude = c.patterns.empty() ? NULL : &list;
        if (jobs == 0) {
            WalkFolder(&Surveyed, tree.Root().c_str());
        } else {
            TreeWalkOptions options = {jobs, 0, 0, NULL};
            SurveyTree(&Surveyed, tree.Root().c_str(), &options);
        }
        EXPECT_EQ(c.raw, ExactValue(&Surveyed.rawBytes)) << what;
        EXPECT_EQ(c.excluded, Surveyed.excludedEntries) << what;
    }
}

// Bind mounts inside the tree of the folder above the start folder, of the start folder itself,
// and of a folder inside into its own subtree: each shows a folder on the way to it again,
// which the walk passes over like a link and tells; and of a folder inside elsewhere in the
// tree, one more way to a folder the walk meets at its own place: passed over too. Nothing
// beside the start folder counts, nothing twice, with any number of threads and with one file
// system (the binds lie on the tree's own device). A folder from beside the tree bound into it
// is a mount like any other, walked. Each case mounts in a mount namespace of a child's own:
// root alone may.
TEST(TreeWalk, BindMountsOfFoldersOnTheWayAreNotWalkedAgain)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "bind mounts need root";
    TestTree tree;
    tree.File("beside/x.bin", 1000);
    tree.File("start/a/file.bin", 7);
    tree.File("start/a/b/deep.bin", 20);
    tree.Folder("start/m");
    tree.Folder("start/m m\\");
    tree.Folder("start/a/b/m");
    const struct {
        const char *what;
        const char *source; // below the tree's root
        const char *target;
        long double raw;
        uint64_t told;      // passed over as links
        bool byTable;       // told by the system's table of mounts alone
    } cases[] = {
        {"the start folder's parent", "", "start/m", 27, 1, false},
        {"the start folder", "start", "start/m", 27, 1, false},
        {"a folder inside, into its own subtree", "start/a", "start/a/b/m", 27, 1, false},
        {"a folder inside, elsewhere inside", "start/a/b", "start/m", 27, 1, true},
        {"a folder inside, at a name the mount table escapes", "start/a/b", "start/m m\\", 27, 1,
         true},
        {"a folder beside the start folder", "beside", "start/m", 1027, 0, false},
    };
    // A system without mount IDs (Linux before 5.8, or an emulator of another processor that
    // does not pass them on) cannot tell the walk where a bind mount comes from: it walks one
    // of a folder met elsewhere, as du does.
    int start = open(tree.Path("start").c_str(), O_RDONLY | O_DIRECTORY);
    MountTable table;
    const bool tableKnown = ReadMountTable(&table, start);
    FreeMountTable(&table);
    close(start);
    if (!tableKnown)
        printf("note: no table of mounts here; the cases that need one are left out\n");
    for (const auto &c : cases)
    if (tableKnown || !c.byTable)
    for (int jobs : {1, 2})
    for (int oneFileSystem : {0, 1}) {
        std::string what = std::string(c.what) + ", " + std::to_string(jobs) + " threads" +
                           (oneFileSystem ? ", one file system" : "");
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        pid_t child = fork();
        if (child == 0) {
            Result answer = {};
            answer.raw = -1;
            std::string source = c.source[0] != '\0' ? tree.Path(c.source) : tree.Root();
            if (unshare(CLONE_NEWNS) == 0 &&
                mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) == 0 &&
                mount(source.c_str(), tree.Path(c.target).c_str(), NULL, MS_BIND, NULL) == 0)
                answer = TreeSurvey(tree.Path("start"), jobs, oneFileSystem);
            _exit(write(ends[1], &answer, sizeof answer) == sizeof answer ? 0 : 1);
        }
        close(ends[1]);
        Result result = {};
        EXPECT_EQ((ssize_t)sizeof result, read(ends[0], &result, sizeof result)) << what;
        close(ends[0]);
        waitpid(child, NULL, 0);
        if (result.raw == -1)
            GTEST_SKIP() << "no mount namespace of its own here";
        EXPECT_EQ(c.raw, result.raw) << what;
        EXPECT_EQ(c.told, result.skipped[SkipLink]) << what;
        EXPECT_EQ(0u, result.skipped[SkipUnreadable]) << what;
    }
}

} // namespace

// Totals past 2^64 (sparse files of nearly 2^63 bytes on tmpfs, which takes files that large):
// exact sums converted once, so every number of threads gives the same figures, and those are
// the exact sums rounded once.
TEST(TreeWalk, TotalsPast2To64AreTheSameForAnyNumberOfThreads)
{
#ifndef __SIZEOF_INT128__
    GTEST_SKIP() << "the expected sums need 128-bit integers, which this compiler lacks";
#else
    char folder[] = "/dev/shm/vorkanth-huge-XXXXXX";
    if (mkdtemp(folder) == NULL)
        GTEST_SKIP() << "no /dev/shm here";
    const std::string root = folder;
    unsigned __int128 raw = 0;
    unsigned __int128 at4096 = 0;
    bool made = true;
    for (int i = 0; i < 40 && made; i++) {
        std::string sub = root + "/ordner-" + std::to_string(i % 8);
        mkdir(sub.c_str(), 0755);
        uint64_t size = ((uint64_t)1 << 63) - 1 - (uint64_t)i * 4097 * 1000003;
        std::string file = sub + "/datei-" + std::to_string(i);
        int descriptor = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
        made = descriptor >= 0 && ftruncate(descriptor, (off_t)size) == 0;
        if (descriptor >= 0)
            close(descriptor);
        raw += size;
        at4096 += (size + 4095) / 4096 * 4096;
    }
    if (made) {
        for (int jobs : {1, 8, 64}) {
            Result result = TreeSurvey(root, jobs);
            EXPECT_EQ((long double)raw, result.raw) << jobs << " threads";
            EXPECT_EQ((long double)at4096, result.allocated[3])
                << jobs << " threads";
        }
    }
    std::filesystem::remove_all(root);
    if (!made)
        GTEST_SKIP() << "tmpfs took no file of nearly 2^63 bytes";
#endif
}
