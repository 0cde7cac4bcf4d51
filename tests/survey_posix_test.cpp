// The survey through the POSIX file search on real trees, where file systems are at their
// oddest: entries and folders that vanish while the walk runs, special files, folders the
// process may not read, names of any bytes, listings without entry types.
//
// The test program interposes the three C library calls the search makes (open64,
// getdents64, fstatat64): each does what the test asked for, then calls the real one. That is
// how an entry vanishes exactly between its listing and its stat, and how every open and stat
// is seen.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdarg.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "platform/posix_listing.h"
#include "survey/folder_survey.h"
#include "survey/tree_walk.h"
#include "tests/test_tree.h"

namespace fs = std::filesystem;

namespace {

// A stat of name that waits, in turn: until the stat of begun has begun, until that of done
// has returned (each unless empty), until every other thread sleeps (when othersAsleep).
struct Hold {
    std::string name;
    std::string begun;
    std::string done;
    bool othersAsleep;
};

// One open relative to a folder, or one stat, as a thread made it.
struct Call {
    pid_t thread;
    bool open; // else a stat
    std::string name;
};

// What the interposed calls do; nothing until a test arms them.
struct Interposition {
    std::string trigger;             // the last part of a name that, opened or stat-ed, ...
    std::vector<std::string> doomed; // ... makes these paths vanish (with all below them) first
    std::vector<std::pair<std::string, std::string>> moved; // ... or moves these first
    std::vector<std::string> locked; // ... or takes every right to these folders first
    bool holdFirstListing = false;   // the first listing waits until every other thread sleeps
    bool listingHeld = false;        // (only the first walker lists before a hand-over)
    std::map<std::string, pid_t> statter; // the thread that stat-ed each name, while watching
    bool watchStatters = false;
    std::string refused;             // the last part of a folder name whose open fails ...
    int refusal = 0;                 // ... with this errno
    int fired = 0;                   // how often the trigger was met
    bool untyped = false;            // listings report every entry as of unknown type
    bool recording = false;          // opens and stats are written down below
    std::vector<std::string> opened; // path and flags of each open
    std::vector<std::string> statted;
    std::vector<Hold> holds;         // stats that wait for others; while there are any, ...
    std::vector<Call> calls;         // ... each relative open and each stat, by thread
    std::set<std::string> begun;     // ... the names whose stat has begun
    std::set<std::string> done;      // ... and those whose stat has returned
    int holdsRunOut = 0;             // holds that waited in vain until their bound
    int refusedBuffers = 0;          // aligned allocations of a listing's size or more to fail
};
Interposition Interpose;
std::atomic<long> RelativeOpens; // every openat, by any thread, since the test last cleared it
std::mutex StatterLock; // Interpose.statter, calls, begun, done and holdsRunOut
std::condition_variable StatsChanged; // a stat began or returned, while there are holds

void BeforeCall(const char *name)
{
    // The removal below opens and stats too: those calls pass straight through.
    static thread_local bool removing;
    const char *slash = strrchr(name, '/');
    const char *last = slash != NULL ? slash + 1 : name;
    if (removing || Interpose.trigger.empty() || Interpose.trigger != last)
        return;
    Interpose.fired++;
    removing = true;
    for (const std::string &path : Interpose.doomed) {
        std::error_code error;
        fs::remove_all(path, error);
    }
    for (const auto &move : Interpose.moved)
        rename(move.first.c_str(), move.second.c_str());
    for (const std::string &path : Interpose.locked)
        chmod(path.c_str(), 0);
    removing = false;
}

template <typename Function> Function Real(const char *name)
{
    return (Function)dlsym(RTLD_NEXT, name);
}

// Whether there are at least least other threads and every thread of the process but the
// calling one sleeps: waiting on a condition, a join, or a lock, as a walker without work does
// and the thread that started the walk does. Read from the kernel's view of the threads.
bool OthersAsleep(int least)
{
    int others = 0;
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        pid_t thread = (pid_t)std::stoi(task.path().filename().string());
        if (thread == gettid())
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')'); // the name may hold blanks; the state follows it
        if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S')
            return false;
        others++;
    }
    return others >= least;
}

// Whether the open of path is to fail, as the test asked: errno is then set.
bool Refused(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (Interpose.refused.empty() || Interpose.refused != (slash != NULL ? slash + 1 : path))
        return false;
    errno = Interpose.refusal;
    return true;
}

} // namespace

extern "C" int open64(const char *path, int flags, ...)
{
    static auto real = Real<int (*)(const char *, int, ...)>("open64");
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, int);
        va_end(arguments);
    }
    BeforeCall(path);
    if (Refused(path))
        return -1;
    if (Interpose.recording)
        Interpose.opened.push_back(std::string(path) +
                                   ((flags & O_ACCMODE) == O_RDONLY ? " read-only" : " WRITABLE") +
                                   (flags & O_DIRECTORY ? " folder" : " NOT-FOLDER"));
    return real(path, flags, mode);
}

// The text front end's walk opens each folder relative to its parent.
extern "C" int openat64(int folder, const char *path, int flags, ...)
{
    static auto real = Real<int (*)(int, const char *, int, ...)>("openat64");
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, int);
        va_end(arguments);
    }
    RelativeOpens++;
    BeforeCall(path);
    if (Refused(path))
        return -1;
    if (!Interpose.holds.empty()) {
        std::lock_guard<std::mutex> hold(StatterLock);
        Interpose.calls.push_back({gettid(), true, path});
    }
    return real(folder, path, flags, mode);
}

namespace {

// Makes the stat of name wait as the holds ask; the time each waits is bounded, so that a
// walk that never lets the awaited state come fails the test instead of hanging it.
void HoldStat(const char *name)
{
    std::unique_lock<std::mutex> hold(StatterLock);
    Interpose.calls.push_back({gettid(), false, name});
    Interpose.begun.insert(name);
    StatsChanged.notify_all();
    for (const Hold &wait : Interpose.holds) {
        if (wait.name != name)
            continue;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        if (!wait.begun.empty() &&
            !StatsChanged.wait_until(hold, until,
                                     [&] { return Interpose.begun.count(wait.begun) > 0; }))
            Interpose.holdsRunOut++;
        if (!wait.done.empty() &&
            !StatsChanged.wait_until(hold, until,
                                     [&] { return Interpose.done.count(wait.done) > 0; }))
            Interpose.holdsRunOut++;
        if (wait.othersAsleep) {
            // Sleeping is seen from outside the walk alone: asked of the kernel until it is so.
            hold.unlock();
            bool asleep = false;
            while (!(asleep = OthersAsleep(2)) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            hold.lock();
            if (!asleep)
                Interpose.holdsRunOut++;
        }
    }
}

void StatReturned(const char *name)
{
    std::lock_guard<std::mutex> hold(StatterLock);
    Interpose.done.insert(name);
    StatsChanged.notify_all();
}

} // namespace

extern "C" int fstatat64(int folder, const char *name, struct stat64 *status, int flags) noexcept
{
    static auto real = Real<int (*)(int, const char *, struct stat64 *, int)>("fstatat64");
    BeforeCall(name);
    if (Interpose.recording)
        Interpose.statted.push_back(name);
    if (Interpose.watchStatters) {
        // The first name stat-ed waits until another thread stats another name: a walker that
        // keeps all the work to itself would stat both on one thread, after the wait.
        bool first;
        {
            std::lock_guard<std::mutex> hold(StatterLock);
            first = Interpose.statter.empty();
            Interpose.statter[name] = gettid();
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (first && std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> hold(StatterLock);
                if (Interpose.statter.size() > 1)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (Interpose.holds.empty())
        return real(folder, name, status, flags);
    HoldStat(name);
    int result = real(folder, name, status, flags);
    int error = errno;
    StatReturned(name);
    errno = error;
    return result;
}

// The Linux walk makes its listing buffers with aligned_alloc before it starts: a test makes
// those fail.
extern "C" void *aligned_alloc(size_t alignment, size_t size) noexcept
{
    static auto real = Real<void *(*)(size_t, size_t)>("aligned_alloc");
    if (size >= ListingSize && Interpose.refusedBuffers > 0) {
        Interpose.refusedBuffers--;
        errno = ENOMEM;
        return NULL;
    }
    return real(alignment, size);
}

extern "C" ssize_t getdents64(int folder, void *buffer, size_t size) noexcept
{
    static auto real = Real<ssize_t (*)(int, void *, size_t)>("getdents64");
    if (Interpose.holdFirstListing && !Interpose.listingHeld) {
        Interpose.listingHeld = true;
        // Until the other walker waits for work and the thread that started the walk waits for
        // its end: bounded, so that a walk that never lets them wait fails the test instead of
        // hanging it.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!OthersAsleep(2) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ssize_t filled = real(folder, buffer, size);
    if (Interpose.untyped) {
        // Each record: 8 bytes inode, 8 bytes offset, 2 bytes length, 1 byte type, the name.
        for (ssize_t at = 0; at < filled;) {
            unsigned char *record = (unsigned char *)buffer + at;
            record[18] = DT_UNKNOWN;
            unsigned short length;
            memcpy(&length, record + 16, sizeof length);
            at += length;
        }
    }
    return filled;
}

namespace {

class SurveyPosix : public ::testing::Test {
protected:
    void TearDown() override
    {
        Interpose = Interposition();
    }
};

// The last survey of a case.
Survey Walked;

// Walks root into Walked: with the window's walk for jobs 0, else with the Linux walk's jobs
// threads.
void WalkWith(const std::string &root, int jobs)
{
    InitSurvey(&Walked);
    if (jobs == 0) {
        WalkFolder(&Walked, root.c_str());
    } else {
        TreeWalkOptions options = {jobs, 0, 0, NULL};
        SurveyTree(&Walked, root.c_str(), &options);
    }
}

long double WalkedRaw()
{
    return ExactValue(&Walked.rawBytes);
}

// Says why a special file could not be made; the test goes on without it.
bool Made(bool made, const std::string &relative)
{
    if (!made)
        printf("note: %s could not be made here (%s)\n", relative.c_str(), strerror(errno));
    return made;
}

// A FIFO or device node at relative in tree.
bool MakeSpecial(TestTree &tree, const std::string &relative, mode_t mode, dev_t device)
{
    return Made(mknod(tree.Path(relative).c_str(), mode | 0644, device) == 0, relative);
}

// A socket bound at relative in tree; it stays after the socket is closed.
bool MakeSocket(TestTree &tree, const std::string &relative)
{
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = tree.Path(relative);
    if (path.size() >= sizeof address.sun_path)
        return Made(false, relative + ": path too long for a socket");
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    bool made = listener >= 0 && bind(listener, (struct sockaddr *)&address, sizeof address) == 0;
    int error = errno;
    if (listener >= 0)
        close(listener);
    errno = error;
    return Made(made, relative);
}

// The names of the entries of folder in the order the file system lists them. readdir64: in
// a 32-bit build plain readdir fails on the 64-bit positions of ext4's hashed listings.
std::vector<std::string> ListingOrder(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *listing = opendir(folder.c_str());
    for (struct dirent64 *item; listing != NULL && (item = readdir64(listing)) != NULL;)
        if (item->d_name[0] != '.')
            names.push_back(item->d_name);
    if (listing != NULL)
        closedir(listing);
    return names;
}

TEST_F(SurveyPosix, EntriesThatVanishMidWalkAreSkippedAndTheWalkGoesOn)
{
    struct Case {
        const char *what;
        const char *trigger; // vanishes as it is opened or stat-ed; empty: the last in the listing
        const char *doomed;  // what vanishes with it
        uint64_t lost;       // bytes of the sizes below that are not counted
        uint64_t unreached;  // folders the window's walk reports it could not read
        uint64_t vanished;   // entries the Linux walk reports gone while it ran (none
                             // unreadable): the folder and its last file in the last row
    } cases[] = {
        {"a file between its listing and its stat", "gone.bin", "a/gone.bin", 5000, 0, 1},
        {"a folder before it is opened", "sub", "a/sub", 700 + 60, 1, 1},
        {"a folder while it is listed, at its last file", "", "doomed", 0, 1, 2},
    };
    // Each case with the window's walk, then with the text front end's on one and four threads.
    for (int jobs : {0, 1, 4})
    for (const Case &c : cases) {
        TestTree tree;
        tree.File("a/one.bin", 1000);
        tree.File("a/gone.bin", 5000);
        tree.File("a/sub/inner.bin", 700);
        tree.File("a/sub/deeper/more.bin", 60);
        tree.File("doomed/p.bin", 100);
        tree.File("doomed/q.bin", 20000);
        tree.File("doomed/r.bin", 300000);
        tree.File("z/last.bin", 3);
        uint64_t expected = 1000 + 5000 + 700 + 60 + 100 + 20000 + 300000 + 3 - c.lost;
        Interpose.trigger = c.trigger;
        if (Interpose.trigger.empty()) {
            // The folder goes as its last file is stat-ed: the files listed before it count.
            std::vector<std::string> order = ListingOrder(tree.Path("doomed"));
            ASSERT_EQ(3u, order.size()) << "the test's own listing of " << c.doomed;
            Interpose.trigger = order.back();
            expected -= fs::file_size(tree.Path("doomed/" + order.back()));
        }
        Interpose.doomed = {tree.Path(c.doomed)};
        Interpose.fired = 0;
        WalkWith(tree.Root(), jobs);
        std::string what = std::string(c.what) + ", " +
                           (jobs == 0 ? "window's walk" : std::to_string(jobs) + " threads");
        EXPECT_EQ(1, Interpose.fired) << what << ": the entry was not made to vanish";
        EXPECT_EQ((long double)expected, WalkedRaw()) << what;
        // The Linux walk tells a folder gone; the window's walk cannot tell it from a name it
        // cannot reach.
        enum SkipKind kind = jobs == 0 ? SkipUnreadable : SkipVanished;
        EXPECT_EQ(jobs == 0 ? c.unreached : c.vanished, Walked.skips.count[kind]) << what;
        EXPECT_EQ(0u, Walked.skips.count[kind == SkipVanished ? SkipUnreadable : SkipVanished])
            << what;
        EXPECT_FALSE(fs::exists(tree.Path(c.doomed))) << what;
    }
}

TEST_F(SurveyPosix, SpecialFilesAreNeverOpenedAndCountAsEmpty)
{
    TestTree tree;
    tree.File("data/plain.bin", 700);
    // A FIFO opened for reading would block the survey until a writer came: none comes.
    ASSERT_TRUE(MakeSpecial(tree, "data/fifo", S_IFIFO, 0));
    MakeSpecial(tree, "data/.hidden-fifo", S_IFIFO, 0);
    MakeSocket(tree, "data/socket");
    MakeSpecial(tree, "data/null-device", S_IFCHR, makedev(1, 3));
    MakeSpecial(tree, "data/loop-device", S_IFBLK, makedev(7, 0));

    Interpose.recording = true;
    WalkWith(tree.Root(), 0);
    Interpose.recording = false;
    EXPECT_EQ(700.0L, WalkedRaw());
    EXPECT_EQ(2u, Interpose.opened.size()) << "one open per folder: the root and data";
    for (const std::string &opened : Interpose.opened)
        EXPECT_NE(std::string::npos, opened.find(" read-only folder")) << "opened " << opened;
    EXPECT_EQ(std::vector<std::string>{"plain.bin"}, Interpose.statted)
        << "only the regular file needs a stat; the listing tells the others apart";
}

TEST_F(SurveyPosix, StatIsMadeOnlyForRegularFilesWithVisibleNames)
{
    TestTree tree;
    tree.File("a.bin", 10);
    tree.File(".hidden.bin", 20);
    tree.File("sub/b.bin", 30);
    tree.File(".dot-folder/c.bin", 40);
    tree.File(".dot-folder/.d.bin", 50);
    tree.Folder("empty");
    ASSERT_EQ(0, symlink("a.bin", tree.Path("link").c_str()));
    Interpose.recording = true;
    WalkWith(tree.Root(), 0);
    Interpose.recording = false;
    std::vector<std::string> statted = Interpose.statted;
    std::sort(statted.begin(), statted.end());
    EXPECT_EQ((std::vector<std::string>{"a.bin", "b.bin", "c.bin"}), statted);
    EXPECT_EQ(80.0L, WalkedRaw());
    EXPECT_EQ(4u, Interpose.opened.size()) << "one open per folder: root, sub, .dot-folder, empty";
}

// Some file systems list no entry types; the stat then tells them, with the same totals.
TEST_F(SurveyPosix, ListingsWithoutEntryTypesGiveTheSameTotals)
{
    TestTree tree;
    tree.File("a.bin", 1000);
    tree.File(".hidden.bin", 2000);
    tree.File(".dot-folder/inside.bin", 3000);
    tree.File("sub/deeper/empty.bin", 0);
    tree.File("sub/deeper/sparse.bin", 5u << 20);
    tree.Folder("empty-folder");
    tree.File("elsewhere/big.bin", 100000);
    ASSERT_EQ(0, symlink(tree.Path("elsewhere").c_str(), tree.Path("sub/link").c_str()));
    ASSERT_TRUE(MakeSpecial(tree, "sub/fifo", S_IFIFO, 0));
    const uint64_t expected = 1000 + 3000 + (5u << 20) + 100000;
    for (int jobs : {0, 2}) // the window's walk, and the text front end's
    for (bool untyped : {false, true}) {
        Interpose.untyped = untyped;
        WalkWith(tree.Root(), jobs);
        std::string what = std::string(untyped ? "listing without types" : "listing with types") +
                           (jobs == 0 ? ", window's walk" : ", 2 threads");
        EXPECT_EQ((long double)expected, WalkedRaw()) << what;
        EXPECT_EQ((long double)(1024 + 3072 + (5u << 20) + 100352),
                  ExactValue(&Walked.allocatedBytes[0])) << what;
        EXPECT_EQ(1u, Walked.skips.count[SkipLink]) << what;
    }
}

// Each name as a folder holding a file of 1000 bytes, and as a file of 3 bytes beside it.
TEST_F(SurveyPosix, NamesOfAnyBytesAreWalkedAndCounted)
{
    const std::string names[] = {
        "caf\xe9",      // Latin-1, not UTF-8
        "\xff\xfe\x80", // no encoding at all
        "\xc3\xa4\xc3\xb6\xc3\xbc",
        "line\nbreak",
        "tab\tand\rreturn",
        "\x01\x02\x7f",
        "back\\slash",
        "*.*",
        "what?",
        " leading and trailing ",
        "-starts-like-an-option",
    };
    for (const std::string &name : names) {
        TestTree tree;
        tree.File(name + "/in-folder.bin", 1000);
        tree.File("files/" + name, 3);
        WalkWith(tree.Root(), 0);
        EXPECT_EQ(1003.0L, WalkedRaw()) << ::testing::PrintToString(name);
    }

    // Names of the longest length a file system allows, as files: as a folder such a name
    // leaves no room for what follows it in the walk's 260-byte patterns.
    const std::string longNames[] = {std::string(255, 'n'),
                                     std::string(85, '\xe9') + std::string(170, 'x')};
    for (const std::string &name : longNames) {
        TestTree tree;
        tree.File(name, 4097);
        WalkWith(tree.Root(), 0);
        EXPECT_EQ(4097.0L, WalkedRaw()) << ::testing::PrintToString(name);
    }
}

// More entries than one read of the listing holds: each is counted exactly once.
TEST_F(SurveyPosix, FolderOfThousandsOfEntriesCountsEachOnce)
{
    TestTree tree;
    const int count = 3000;
    const std::string padding(60, 'p');
    for (int i = 0; i < count; i++)
        tree.File("many/" + padding + std::to_string(i), (uint64_t)i);
    WalkWith(tree.Root(), 0);
    EXPECT_EQ((long double)count * (count - 1) / 2, WalkedRaw());
}

// Run as another user in a child process: root reads every folder whatever its mode.
TEST_F(SurveyPosix, FolderThatCannotBeReadContributesNothingIsReportedAndTheWalkGoesOn)
{
    struct Case {
        mode_t mode;
        uint64_t expected;
        uint64_t unreadable;
    } cases[] = {
        // The survey runs as another user than the tree's owner: the last digit rules.
        {0755, 10 + 1000 + 2000 + 300, 0}, // the control: everything readable
        {0700, 10 + 300, 1},               // neither listed nor entered
        {0701, 10 + 300, 1},               // entered, but not listed
        {0704, 10 + 300, 2},               // listed, but neither its file nor "sub" reachable
    };
    for (const Case &c : cases) {
        TestTree tree;
        tree.File("a.bin", 10);
        tree.File("locked/x.bin", 1000);
        tree.File("locked/sub/y.bin", 2000);
        tree.File("z/after.bin", 300);
        for (const auto &item : fs::recursive_directory_iterator(tree.Root()))
            fs::permissions(item.path(), item.is_directory() ? fs::perms(0755) : fs::perms(0644));
        fs::permissions(tree.Root(), fs::perms(0755));
        ASSERT_EQ(0, chmod(tree.Path("locked").c_str(), c.mode));

        int pipeEnds[2];
        ASSERT_EQ(0, pipe(pipeEnds));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The answer: the raw total and the unreadable folders, or all ones when the child
            // could not give up root.
            uint64_t answer[2] = {UINT64_MAX, UINT64_MAX};
            if (geteuid() != 0 || (setgroups(0, NULL) == 0 && setgid(65534) == 0 &&
                                   setuid(65534) == 0)) {
                WalkWith(tree.Root(), 0);
                answer[0] = (uint64_t)WalkedRaw();
                answer[1] = Walked.skips.count[SkipUnreadable];
                // The text front end's walk must agree, or the answer cannot match.
                WalkWith(tree.Root(), 2);
                if ((uint64_t)WalkedRaw() != answer[0] ||
                    Walked.skips.count[SkipUnreadable] != answer[1])
                    answer[0] = answer[1] = UINT64_MAX - 1;
            }
            ssize_t written = write(pipeEnds[1], answer, sizeof answer);
            _exit(written == sizeof answer ? 0 : 1);
        }
        close(pipeEnds[1]);
        uint64_t answer[2] = {0, 0};
        ssize_t got = read(pipeEnds[0], answer, sizeof answer);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        chmod(tree.Path("locked").c_str(), 0755);
        ASSERT_EQ((ssize_t)sizeof answer, got) << "no answer from the child, status " << status;
        if (answer[0] == UINT64_MAX)
            GTEST_SKIP() << "the child could not run as another user";
        EXPECT_EQ(c.expected, answer[0]) << "folder mode " << std::oct << c.mode;
        EXPECT_EQ(c.unreadable, answer[1]) << "folder mode " << std::oct << c.mode;
    }
}

// An entry renamed in its folder between the folder's listing and its stat or open is found
// there under its new name and counted whole; one moved out of the tree (as one removed) is
// told gone with its path, and the total lacks what it held.
TEST_F(SurveyPosix, EntriesRenamedInTheirFolderAreFoundAndOnesMovedAwayAreTold)
{
    struct Case {
        const char *what;
        const char *trigger; // renamed or moved as it is stat-ed or opened
        const char *from;
        const char *to;      // in the tree; empty: out of it, beside it
        uint64_t lost;       // bytes of the sizes below that are not counted
        uint64_t vanished;   // entries told gone
    } cases[] = {
        {"a file renamed in its folder", "gone.bin", "a/gone.bin", "a/neu.bin", 0, 0},
        {"a file moved out of the tree", "gone.bin", "a/gone.bin", "", 5000, 1},
        {"a folder renamed in its folder", "sub", "a/sub", "a/sub-neu", 0, 0},
        {"a folder moved out of the tree", "sub", "a/sub", "", 700 + 60, 1},
    };
    for (int jobs : {1, 4})
    for (const Case &c : cases) {
        TestTree tree;
        tree.File("a/one.bin", 1000);
        tree.File("a/gone.bin", 5000);
        tree.File("a/sub/inner.bin", 700);
        tree.File("a/sub/deeper/more.bin", 60);
        tree.File("z/last.bin", 3);
        const std::string to = c.to[0] != '\0' ? tree.Path(c.to) : tree.Root() + "-weg";
        Interpose.trigger = c.trigger;
        Interpose.moved = {{tree.Path(c.from), to}};
        WalkWith(tree.Root(), jobs);
        std::string what = std::string(c.what) + ", " + std::to_string(jobs) + " threads";
        EXPECT_EQ(1, Interpose.fired) << what << ": the entry was not moved";
        EXPECT_TRUE(fs::exists(to)) << what;
        EXPECT_EQ((long double)(1000 + 5000 + 700 + 60 + 3 - c.lost), WalkedRaw()) << what;
        EXPECT_EQ(c.vanished, Walked.skips.count[SkipVanished]) << what;
        EXPECT_EQ(0u, Walked.skips.count[SkipUnreadable]) << what;
        if (c.vanished > 0) {
            EXPECT_EQ(tree.Path(c.from), Walked.skips.first[SkipVanished]) << what;
            EXPECT_EQ(ReasonVanished, Walked.skips.firstCause[SkipVanished].reason) << what;
        }
        std::error_code error;
        fs::remove_all(tree.Root() + "-weg", error);
        Interpose = Interposition();
    }
}

// A chain walked with a window of two folders, whose walker is at its bottom when a folder
// high in the chain is renamed and one lower down is moved out of the tree: coming back up,
// ".." of the moved folder leads out of the tree, and the search by names from the top fails
// at the renamed one. That search is made once, not again for each level below it: the opens
// stay within a small factor of those of the same walk left alone.
TEST_F(SurveyPosix, AFolderNotFoundAgainCostsOneSearchForTheChainBelowIt)
{
    const int levels = 300, renamedLevel = 100, movedLevel = 200;
    long opens[2] = {0, 0};
    for (int churn : {0, 1}) {
        TestTree tree;
        std::string chain, renamed, moved;
        for (int level = 0; level < levels; level++) {
            chain += (level > 0 ? "/c" : "c") + std::to_string(level);
            tree.File(chain + "/f" + std::to_string(level) + ".bin", 1);
            if (level == renamedLevel)
                renamed = chain;
            if (level == movedLevel)
                moved = chain;
        }
        const std::string away = tree.Root() + "-weg";
        if (churn) {
            // As the bottom folder is listed; the lower folder first, while its path holds.
            Interpose.trigger = "f" + std::to_string(levels - 1) + ".bin";
            Interpose.moved = {{tree.Path(moved), away},
                               {tree.Path(renamed), tree.Path(renamed) + "-neu"}};
        }
        struct Answer {
            long double raw;
            uint64_t missed; // folders told unreadable or gone
            long opens;
            int fired;
        } answer = {-1, 0, 0, 0};
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        pid_t child = fork();
        if (child == 0) {
            rlim_t limit = LimitBeyondOpenDescriptors(24); // a window of two folders
            struct rlimit descriptors = {limit, limit};
            if (setrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
                RelativeOpens = 0;
                WalkWith(tree.Root(), 1);
                answer.opens = RelativeOpens;
                answer.raw = WalkedRaw();
                answer.missed = Walked.skips.count[SkipUnreadable] +
                                Walked.skips.count[SkipVanished];
                answer.fired = Interpose.fired;
            }
            _exit(write(ends[1], &answer, sizeof answer) == sizeof answer ? 0 : 1);
        }
        close(ends[1]);
        EXPECT_EQ((ssize_t)sizeof answer, read(ends[0], &answer, sizeof answer)) << churn;
        close(ends[0]);
        waitpid(child, NULL, 0);
        Interpose = Interposition();
        std::error_code error;
        fs::remove_all(away, error);
        // Every file was listed on the way down, before the changes: all count, none is lost.
        EXPECT_EQ(churn, answer.fired) << "the changes were made " << answer.fired << " times";
        EXPECT_EQ((long double)levels, answer.raw) << (churn ? "changed" : "left alone");
        EXPECT_EQ(0u, answer.missed) << (churn ? "changed" : "left alone");
        opens[churn] = answer.opens;
    }
    EXPECT_LE(opens[1], 2 * opens[0] + 50)
        << "opens of the walk with the changes, against " << opens[0] << " left alone";
}

// The walkers' listing buffers are made before the walk: where memory gives fewer, fewer
// walkers walk the whole tree; where it gives none, the survey says it could not read the start
// folder for want of memory, with its path.
TEST_F(SurveyPosix, ListingBuffersAreMadeBeforeTheWalkOrTheSurveySaysItCouldNot)
{
    TestTree tree;
    for (int i = 0; i < 50; i++)
        tree.File("d" + std::to_string(i % 7) + "/e" + std::to_string(i) + "/f.bin", 100 + i);
    const long double whole = 50 * 100 + 49 * 50 / 2;
    struct {
        int refused;
        long double raw;
        uint64_t unreadable;
    } cases[] = {{1, whole, 0}, {2, whole, 0}, {1000, 0, 1}};
    for (const auto &c : cases) {
        Interpose.refusedBuffers = c.refused;
        WalkWith(tree.Root(), 4);
        Interpose.refusedBuffers = 0;
        std::string what = std::to_string(c.refused) + " refused";
        EXPECT_EQ(c.raw, WalkedRaw()) << what;
        EXPECT_EQ(c.unreadable, Walked.skips.count[SkipUnreadable]) << what;
        if (c.unreadable > 0) {
            EXPECT_EQ(tree.Root(), Walked.skips.failureExample[0]) << what;
            EXPECT_EQ(ReasonNoMemory, Walked.skips.failureCause[0].reason) << what;
        }
    }
}

// A folder moved away, or made unreadable for the walk's user, while the walk is deep below
// it, with the folders above closed to keep within a small limit of descriptors: ".." of that
// folder now leads elsewhere, or cannot be opened, so its parent is found again by name from
// the walk's first folder, and the parent's other subfolders are walked all the same.
// Everything counts once: below the changed folder through the descriptors the walk holds.
TEST_F(SurveyPosix, AParentWhoseChildMovedOrWasLockedIsFoundAgainByName)
{
    for (const char *change : {"mv", "chmod"}) {
        TestTree tree;
        uint64_t expected = 0;
        std::string chain = "eltern/kind";
        for (int level = 0; level < 12; level++) {
            chain += "/e" + std::to_string(level);
            tree.File(chain + "/datei.bin", 100);
            expected += 100;
        }
        for (int i = 0; i < 30; i++) {
            tree.File("eltern/geschwister-" + std::to_string(i) + "/datei.bin", 1000);
            expected += 1000;
        }
        const std::string away = tree.Root() + "-weg";
        const bool asNobody = strcmp(change, "chmod") == 0;
        if (asNobody) {
            // Root may enter any folder: another user, who owns the tree, takes the rights.
            // The last case: the test is skipped with the "mv" case done.
            if (geteuid() != 0)
                GTEST_SKIP() << "the chmod case needs root, to run as another user";
            std::string own = "chmod 755 '" + tree.Root() + "' && chown -R 65534:65534 '" +
                              tree.Root() + "'";
            ASSERT_EQ(0, system(own.c_str()));
        }
        Interpose.trigger = "e11";
        if (asNobody)
            Interpose.locked = {tree.Path("eltern/kind")};
        else
            Interpose.moved = {{tree.Path("eltern/kind"), away}};

        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        pid_t child = fork();
        if (child == 0) {
            // 24 descriptors leave the walk a window of two folders: the first and the newest.
            rlim_t limit = LimitBeyondOpenDescriptors(24);
            struct rlimit descriptors = {limit, limit};
            long double answer[2] = {-1, -1};
            bool user = !asNobody || (setgid(65534) == 0 && setuid(65534) == 0);
            if (user && setrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
                WalkWith(tree.Root(), 1);
                answer[0] = WalkedRaw();
                answer[1] = (long double)Walked.skips.count[SkipUnreadable];
            }
            _exit(write(ends[1], answer, sizeof answer) == sizeof answer ? 0 : 1);
        }
        close(ends[1]);
        long double answer[2] = {-1, -1};
        EXPECT_EQ((ssize_t)sizeof answer, read(ends[0], answer, sizeof answer)) << change;
        close(ends[0]);
        waitpid(child, NULL, 0);
        if (asNobody)
            EXPECT_EQ(0, chmod(tree.Path("eltern/kind").c_str(), 0755));
        else
            EXPECT_TRUE(fs::exists(away)) << "the move never happened";
        EXPECT_EQ((long double)expected, answer[0]) << change;
        EXPECT_EQ(0.0L, answer[1]) << change << ": folders told unreadable";
        std::error_code error;
        fs::remove_all(away, error);
        Interpose = Interposition();
    }
}

// Each cause a folder can be missed for is kept with it, in both walks: the open of one
// subfolder fails with the errno of the row, and the survey names that folder with the row's
// cause; a folder gone (ENOENT) is told by the Linux walk as vanished, not as unreadable.
TEST_F(SurveyPosix, EachFailureKeepsItsCause)
{
    TestTree tree;
    tree.File("a.bin", 10);
    tree.File("zu/b.bin", 20);
    const struct {
        int error;
        enum SkipReason reason;
    } cases[] = {
        {EACCES, ReasonNoAccess},       {EPERM, ReasonNoAccess},
        {ENOENT, ReasonVanished},       {EMFILE, ReasonNoDescriptors},
        {ENFILE, ReasonNoDescriptors},  {ENOMEM, ReasonNoMemory},
        {EIO, ReasonIoError},           {ENAMETOOLONG, ReasonNameTooLong},
        {EXDEV, ReasonOther},
    };
    for (const auto &row : cases)
    for (int jobs : {0, 2}) { // the window's walk, and the text front end's
        Interpose.refused = "zu";
        Interpose.refusal = row.error;
        std::string what = std::string(strerror(row.error)) + (jobs == 0 ? ", window's walk" : "");
        WalkWith(tree.Root(), jobs);
        Interpose.refused.clear();
        EXPECT_EQ(10.0L, WalkedRaw()) << what;
        // A folder gone is told as such by the Linux walk: the total is whole for what exists.
        // The window's walk cannot tell it from a name it cannot reach, and keeps it unreadable.
        enum SkipKind kind =
            row.reason == ReasonVanished && jobs != 0 ? SkipVanished : SkipUnreadable;
        ASSERT_EQ(1u, Walked.skips.count[kind]) << what;
        EXPECT_EQ(0u, Walked.skips.count[kind == SkipVanished ? SkipUnreadable : SkipVanished])
            << what;
        ASSERT_EQ(1, Walked.skips.failures) << what;
        EXPECT_EQ(tree.Path("zu"), Walked.skips.failureExample[0]) << what;
        EXPECT_EQ(row.reason, Walked.skips.failureCause[0].reason) << what;
        EXPECT_EQ(row.reason, Walked.skips.firstCause[kind].reason) << what;
        // The window's walk on POSIX knows only the codes of its seam: "other" is a failure
        // of the system without a name of its own there.
        if (row.reason == ReasonOther && jobs != 0) {
            EXPECT_EQ(row.error, Walked.skips.failureCause[0].code) << what;
        }
    }
}

// The hand-over at its edge: the first walker lists the start folder while the other waits
// for work (the listing is held until it sleeps), so the first hands it one of the two
// subfolders and keeps the other, the last of its newest frame. Each subfolder is then walked
// by its own thread (the first file stat-ed waits for the other, so that neither walker can
// finish first and take the other's task back), and the walk ends with both counted.
TEST_F(SurveyPosix, TheOnlyOtherSubfolderIsHandedToTheWaitingWalker)
{
    TestTree tree;
    tree.File("links/a.bin", 1000);
    tree.File("rechts/b.bin", 2000);
    Interpose.holdFirstListing = true;
    Interpose.watchStatters = true;
    WalkWith(tree.Root(), 2);
    Interpose.holdFirstListing = false;
    Interpose.watchStatters = false;
    EXPECT_EQ(3000.0L, WalkedRaw());
    EXPECT_EQ(0u, Walked.skips.count[SkipUnreadable]);
    ASSERT_EQ(1u, Interpose.statter.count("a.bin"));
    ASSERT_EQ(1u, Interpose.statter.count("b.bin"));
    EXPECT_NE(Interpose.statter["a.bin"], Interpose.statter["b.bin"])
        << "one walker walked both: nothing was handed over";
}

// The hand-over from a folder the window has closed. With 30 descriptors two walkers keep two
// folders open each, the first of their stack and the newest. One walker goes down through
// "gabel" into the first of its two branches, and deeper; "gabel", still holding the second
// branch, is then closed. The other walker is kept in "nebenan" until the first lists deep in
// the branch, and that listing waits until the other has nothing left and waits for work: the
// hand-over that follows can reach the second branch only by opening "gabel" again. The first
// walker then waits in the branch's next folder until the second branch is begun, so that it
// cannot take that task back. "gabel" is reached by its names from the walker's first folder
// where that is the shorter way, and up through ".." of the folders below it where that is:
// a deep branch below a shallow "gabel", and a shallow branch below a deep one.
TEST_F(SurveyPosix, AFolderTheWindowClosedStillHandsItsSubfoldersToTheWaitingWalker)
{
    struct Case {
        const char *way;
        const char *above; // the folders from the start down to "gabel"
        int holdLevel;     // the folder below the branch whose listing waits (0: the branch)
    } cases[] = {
        {"by its names", "tief", 1},
        {"up through ..", "tief/k1/k2/k3/k4", 0},
    };
    for (const Case &c : cases) {
        TestTree tree;
        const std::string gabel = std::string(c.above) + "/gabel";
        uint64_t expected = 0;
        uint64_t size = 1000;
        for (const char *branch : {"links", "rechts"}) {
            std::string folder = gabel + "/" + branch;
            for (int level = 0; level <= c.holdLevel + 1; level++) {
                if (level > 0)
                    folder += "/u" + std::to_string(level);
                tree.File(folder + "/" + branch + "-" + std::to_string(level) + ".bin", size);
                expected += size++;
            }
        }
        tree.File("nebenan/h.bin", size);
        expected += size;
        std::vector<std::string> order = ListingOrder(tree.Path(gabel));
        ASSERT_EQ(2u, order.size()) << "the test's own listing of " << gabel;
        // The branch listed first is walked first; the other is the one to hand over.
        auto file = [](const std::string &branch, int level) {
            return branch + "-" + std::to_string(level) + ".bin";
        };
        const std::string held = file(order[0], c.holdLevel);
        const std::string after = file(order[0], c.holdLevel + 1);
        const std::string handed = file(order[1], 0);
        Interpose.holdFirstListing = true; // the two walkers part at the start folder
        Interpose.holds = {
            {"h.bin", held, "", false},
            {held, "", "h.bin", true},
            {after, handed, "", false},
        };

        struct Answer {
            long double raw;
            uint64_t missed;    // folders unreadable or vanished
            int walkers;        // threads that stat-ed the three files: 2 when all went well
            int handedToWaiter; // the second branch went to the walker of "nebenan"
            int byName;         // opens of "gabel" by the first walker between its two holds
            int climbs;         // and of ".." there
            int runOut;         // holds that waited in vain
        } answer = {-1, 0, 0, 0, 0, 0, 0};
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        pid_t child = fork();
        if (child == 0) {
            // 30 descriptors: two walkers with a window of two folders each.
            rlim_t limit = LimitBeyondOpenDescriptors(30);
            struct rlimit descriptors = {limit, limit};
            if (setrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
                WalkWith(tree.Root(), 2);
                answer.raw = WalkedRaw();
                answer.missed = Walked.skips.count[SkipUnreadable] +
                                Walked.skips.count[SkipVanished];
                std::map<std::string, pid_t> statter;
                for (const Call &call : Interpose.calls)
                    if (!call.open)
                        statter.emplace(call.name, call.thread);
                pid_t first = statter[held], other = statter["h.bin"];
                answer.walkers = (int)std::set<pid_t>{first, other, statter[handed]}.size();
                answer.handedToWaiter = first != other && statter[handed] == other;
                bool between = false;
                for (const Call &call : Interpose.calls) {
                    if (call.thread != first)
                        continue;
                    if (!call.open && (call.name == held || call.name == after))
                        between = call.name == held;
                    else if (between && call.open && call.name == "..")
                        answer.climbs++;
                    else if (between && call.open && call.name == "gabel")
                        answer.byName++;
                }
                answer.runOut = Interpose.holdsRunOut;
            }
            _exit(write(ends[1], &answer, sizeof answer) == sizeof answer ? 0 : 1);
        }
        close(ends[1]);
        EXPECT_EQ((ssize_t)sizeof answer, read(ends[0], &answer, sizeof answer)) << c.way;
        close(ends[0]);
        waitpid(child, NULL, 0);
        Interpose = Interposition();

        EXPECT_EQ((long double)expected, answer.raw) << c.way;
        EXPECT_EQ(0u, answer.missed) << c.way << ": folders told unreadable or vanished";
        EXPECT_EQ(2, answer.walkers) << c.way << ": threads that stat-ed " << held << ", "
                                     << handed << " and h.bin";
        EXPECT_TRUE(answer.handedToWaiter)
            << c.way << ": " << handed << " was not stat-ed by the walker that waited (the one "
            << "of h.bin): the subfolder of the closed folder was not handed over";
        EXPECT_EQ(0, answer.runOut) << c.way << ": holds that waited in vain";
        bool names = c.holdLevel > 0;
        EXPECT_EQ(names ? 1 : 0, answer.byName)
            << c.way << ": opens of gabel by name during the hand-over";
        EXPECT_EQ(names ? 0 : 1, answer.climbs)
            << c.way << ": opens of .. during the hand-over";
    }
}

} // namespace
