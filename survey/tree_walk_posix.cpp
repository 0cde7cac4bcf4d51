// The text front end's walk on POSIX systems (see tree_walk.h).
//
// Each thread (a walker) walks a subtree depth first with a stack of its own, one frame per
// folder. A folder is listed whole (getdents64 into the walker's buffer) before anything below
// it: its entries go to the walker's tally at once, its subfolders' names are kept in its frame
// and walked one by one, each opened relative to its parent's descriptor. Each walker's listing
// buffer is made before the walk starts (fewer walkers walk where memory gives fewer), so a
// walker never takes work it cannot do.
//
// A tree that changes under the walk. An entry gone from its name between its folder's listing
// and its stat (a file) or its open (a folder) is looked for under another name in the same
// folder, by the inode its listing gave, reading the folder again (at most twice its size, so
// the walk stays linear however many vanish): one renamed there is counted under its new name,
// one not found is told gone (removed, or moved out of the folder: no walk can tell which). A
// folder met through a mount that shows a folder met elsewhere (one above the start folder,
// one on the walk's own way down, or one at its own place in the tree: a bind mount) is passed
// over like a link, so nothing outside the start folder counts and nothing twice.
//
// The hand-over. The walkers share one queue of tasks (a folder, already open), popped last in
// first out. A walker that has just listed a folder and sees that others wait (Walk.idle, read
// without the lock as a hint) takes Walk.lock and moves subfolders still to walk from its
// frames to the queue, opening each there: those of the frames nearest its start first (the
// largest subtrees), while there are fewer queued than waiting and the queue has room; of its
// newest frame it keeps the last. A frame the window has closed (see Descriptors) is opened
// again for this and closed after it; one that cannot be found again (moved or removed) hands
// nothing over, and the walker's own pop comes back to it and tells it. The walker then wakes
// the waiters (Walk.changed). A walker whose own stack is empty takes Walk.lock, pops a task
// if there is one, and otherwise counts itself in Walk.idle and waits on Walk.changed.
//
// The end. The walk ends when the queue is empty and every walker waits: the walker that makes
// Walk.idle reach Walk.jobs sets Walk.finished and wakes everyone (Walk.changed for the
// walkers, Walk.ended for the progress's wait). Where fewer threads start than planned, the
// calling thread lowers Walk.jobs to those that did, under Walk.lock, and if all of them wait
// already with nothing queued, it ends the walk itself the same way; where none starts, it
// walks as the only walker. A walker with work never waits, and one that hands work over does
// so before it can wait, so no task is ever left in the queue at the end.
//
// Who holds what. Walk.lock: the queue, Walk.queued, Walk.idle (changed only under it, by atomic
// read-modify-writes, for the hint above), Walk.finished and Walk.jobs. Under it run a
// hand-over, all but its hint and its skip over the frames with nothing left (the search of the
// frames, the reopens of closed ones, the open and check of each subfolder handed, one that
// fails noted in the walker's own skip record, the queue's writes), a walker's taking of a task
// or its count as idle and its wait, and the progress's wait on Walk.ended. Walk.resultLock: the
// survey, for the buckets of the figures per folder, which a walker adds as it begins to list a
// folder at their depth or above, and for the walkers' tallies and skip records, which each
// merges once as it ends: they are its alone until then, so a walker marks its own figures
// partial without a lock. LinkedFiles.lock: the table of files with several names.
// Walk.progressLock: the folder the progress shows. No lock is taken while another is held.
// Walk.folders and Walk.entries are counters the walkers only add to (atomic, relaxed); the
// progress reads them.
//
// Descriptors. A walker keeps at most Walk.window folders of its stack open, but for moments
// (below); its first frame stays open always. Going deeper past the window, it closes the
// highest other folder still open; coming back up to a closed folder, it reopens it as ".." of
// the folder below and checks that it is still the folder it was (device and inode), as fts
// does; where that fails (the folder below was moved away, or made unsearchable) it finds the
// folder again by its names from the first frame, checking each on the way. A hand-over reopens
// a closed folder the way of fewer steps, up through ".." from the nearest open folder below it
// or down by its names from the first frame, and the other way where that fails, checking each
// on the way. Where neither way finds it, the closed frames from the folder not found down to
// it are given up at once (told as moved, where they had subfolders left): no later pop or
// hand-over searches for them again, so a moved folder costs one search, not one per level. For a moment a walker holds up to two folders more than its window: one as it goes
// deeper (the subfolder is open before the highest folder is closed), two in a reopen of more
// than one step (the folder reached and the next, while all of its window is open still); a
// hand-over then holds the folder it reopened beside its window while it opens the subfolders it
// queues. Handed-over folders wait open in the queue, at most Walk.capacity of them. The windows
// and the queue take at most half of what the process's limit leaves beyond the descriptors open
// as the walk begins and ReservedDescriptors, so the two over each window fit in the other half: a walk never runs out of descriptors,
// however deep or wide the tree, with a limit of 20 descriptors or more.
//
// Progress. Where the survey has a progress hook, the calling thread waits on Walk.ended for
// ProgressInterval at a time and then tells the counters and the folder a walker copied for it
// (Walk.progressWanted, atomic, asks the next listing for one); where it walked alone for want
// of threads, the walk has ended before it could tell anything. Once the walk has ended it
// joins the walkers.
#ifndef _WIN32

#include "survey/tree_walk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/entry_names.h"
#include "platform/posix_listing.h"
#include "platform/posix_mounts.h"
#include "survey/tally.h"


// Descriptors left to the C library, whatever the limit, beyond those open as the walk begins
// (the standard streams among them).
enum { ReservedDescriptors = 13 };

// The most descriptors a walk uses: beyond this more open folders buy no speed.
enum { MostDescriptors = 1024 };

// The fewest folders a thread keeps open: the one it lists and the one it goes down into.
enum { LeastWindow = 2 };

// One folder of the tree, shared by the frames and queued tasks below it: its name for the
// paths of examples and for its figures per folder, its device and inode to tell a loop and to
// check a reopened folder.
// Freed when the last folder below it is done.
typedef struct Folder {
    struct Folder *parent;
    int references;
    dev_t device;
    ino_t inode;
    int depth;  // 0 for the start folder
    int bucket; // of the figures per folder its files go to; UnassignedBucket until it is listed
    char name[1]; // zero-terminated; allocated to its length
} Folder;

// A folder's bucket before its listing, which assigns it (never under the walk's lock).
enum { UnassignedBucket = -2 };

// A folder a thread walks: open (or closed to keep the window), and the subfolders it has yet
// to walk, one after another: the inode its listing gave (InodeBytes), then its name.
typedef struct {
    Folder *folder;
    int descriptor; // -1 while closed
    int lost;       // closed, and not found again where it was: nothing more below it is walked
    char *names;
    size_t namesUsed;
    size_t namesSize;
    size_t next;     // where the next subfolder to walk starts
    uint64_t listed; // entries its listing read, and ...
    uint64_t reread; // ... those read again since, looking for renamed entries
    size_t relativeEnd; // where its path below the start folder ends in Walker.relative
} Frame;

enum { InodeBytes = sizeof(uint64_t) };

// Entries gone from their names between a folder's listing and their stat that are looked for
// under other names in the same folder (renamed there), by one reading of it again after its
// listing; more in one folder are told gone at once.
enum { MostLostEntries = 32 };

// An entry of the folder being read that is gone from its name since the listing.
typedef struct {
    uint64_t inode; // as the listing gave it
    int found;      // met again under another name, and counted there
    char name[256];
} LostEntry;

typedef struct {
    Folder *folder;
    int descriptor;
} Task;

struct Walk;

// One thread's walk: its own tally, merged once at the end, and its stack.
typedef struct {
    struct Walk *walk;
    SurveyTally tally;
    SurveySkipRecord skips; // merged into the survey's when the walker ends
    Frame *frames;
    int depth;
    int framesSize;
    int openFrames;
    int firstOpen; // frames 1 to firstOpen - 1 wait closed; frame 0 is never closed
    int shareFrom; // frames below it have no subfolders left to hand over
    char *listing;
    LostEntry lost[MostLostEntries]; // of the folder being listed
    int lostCount;
    // Where the survey leaves entries out: the path below the start folder of the frames from
    // the first to the newest, each ending at its Frame.relativeEnd (the start folder's is
    // empty), for matching entries' paths.
    char *relative;
    size_t relativeSize;
} Walker;

// What the threads of one walk share; it lives on the stack of SurveyTree.
typedef struct Walk {
    Survey *survey;
    pthread_mutex_t lock; // the queue and the idle count
    pthread_cond_t changed; // work was queued, or the walk ended: for the walkers
    pthread_cond_t ended;   // the walk ended: for the progress's wait alone
    Task *queue;
    int queued;
    int capacity;
    int jobs;
    int idle;     // threads waiting for work
    int finished; // set when the queue is empty and every thread waits
    int window;
    int oneFileSystem;
    int eachHardLink;
    int asked;    // what the listing reads beyond the table's needs (ListHidden, ...)
    dev_t device; // of the start folder
    FileIdentity *above; // the folders from the file system's root to the start folder's
    int aboveCount;      // parent, which a bind mount inside the tree may show again
    MountTable mounts;   // the mounts below the start folder, and whether the system told them:
    int knowsMounts;     // a bind mount may show again a folder the walk meets elsewhere
    char *listings;   // the walkers' listing buffers, ListingSize each, made before the walk
    int nextListing;  // atomic: the buffer the next walker to start takes
    pthread_mutex_t resultLock; // the survey: its buckets as walkers make them, and the
                                // walkers' tallies and skips as they end
    uint64_t folders;           // read so far; atomic
    uint64_t entries;
    int progressWanted;          // atomic: the next folder listed is told
    pthread_mutex_t progressLock;
    char progressFolder[ExamplePathSize];
    LinkedFiles ownLinkedFiles;
    LinkedFiles *linkedFiles;      // the walk's own, or one shared with other walks
    pthread_mutex_t linkedLock;
} Walk;

// The fewest slots of the table: enough for a tree with a few hard links.
enum { LeastLinkedFiles = 1024 };

static size_t IdentitySlot(dev_t device, ino_t inode, size_t size)
{
    uint64_t mixed = ((uint64_t)device * 0x9E3779B97F4A7C15ull) ^ (uint64_t)inode;
    mixed *= 0xBF58476D1CE4E5B9ull;
    return (size_t)(mixed >> 32) & (size - 1);
}

static FileIdentity *FindIdentity(FileIdentity *slots, size_t size, dev_t device, ino_t inode)
{
    size_t at = IdentitySlot(device, inode, size);
    while (slots[at].used && !(slots[at].device == device && slots[at].inode == inode))
        at = (at + 1) & (size - 1);
    return &slots[at];
}

static int GrowLinkedFiles(LinkedFiles *table)
{
    size_t size = table->size == 0 ? (size_t)LeastLinkedFiles : table->size * 2;
    FileIdentity *slots = (FileIdentity *)calloc(size, sizeof(FileIdentity));
    if (slots == NULL)
        return 0;
    for (size_t i = 0; i < table->size; i++)
        if (table->slots[i].used)
            *FindIdentity(slots, size, table->slots[i].device, table->slots[i].inode) =
                table->slots[i];
    free(table->slots);
    table->slots = slots;
    table->size = size;
    return 1;
}

// Whether another name of the file was counted before in this walk; notes this one when not.
// Without memory for the table the name counts: a total too large rather than one short.
static int CountedBefore(Walk *walk, const ListedEntry *status)
{
    LinkedFiles *table = walk->linkedFiles;
    pthread_mutex_lock(&walk->linkedLock);
    int before = 0;
    if ((table->used + 1) * 2 <= table->size || GrowLinkedFiles(table)) {
        FileIdentity *slot = FindIdentity(table->slots, table->size, status->device, status->inode);
        before = slot->used;
        if (!before) {
            slot->device = status->device;
            slot->inode = status->inode;
            slot->used = 1;
            table->used++;
        }
    }
    pthread_mutex_unlock(&walk->linkedLock);
    return before;
}

void FreeLinkedFiles(LinkedFiles *table)
{
    free(table->slots);
    table->slots = NULL;
    table->size = table->used = 0;
}

static void HoldFolder(Folder *folder)
{
    __atomic_add_fetch(&folder->references, 1, __ATOMIC_RELAXED);
}

static void ReleaseFolder(Folder *folder)
{
    while (folder != NULL && __atomic_sub_fetch(&folder->references, 1, __ATOMIC_ACQ_REL) == 0) {
        Folder *parent = folder->parent;
        free(folder);
        folder = parent;
    }
}

static Folder *MakeFolder(Folder *parent, const char *name, size_t length,
                          const struct stat *status)
{
    Folder *folder = (Folder *)malloc(offsetof(Folder, name) + length + 1);
    if (folder == NULL)
        return NULL;
    folder->parent = parent;
    folder->references = 1;
    folder->device = status->st_dev;
    folder->inode = status->st_ino;
    folder->depth = parent != NULL ? parent->depth + 1 : 0;
    folder->bucket = UnassignedBucket;
    memcpy(folder->name, name, length);
    folder->name[length] = '\0';
    if (parent != NULL)
        HoldFolder(parent);
    return folder;
}

// The path of folder, or of the entry name in it, cut to fit the examples. Made in the
// caller's buffer alone: it is wanted most where memory ran out.
static void FolderPath(const Folder *folder, const char *name, char *path)
{
    // Only the highest folders of a chain reach into an example's room, each with a name of a
    // byte and a separator at least: the last ones met on the way up.
    enum { Highest = ExamplePathSize / 2 + 1 };
    const Folder *chain[Highest];
    int met = 0;
    for (const Folder *at = folder; at != NULL; at = at->parent)
        chain[met++ % Highest] = at;
    char whole[ExamplePathSize];
    size_t used = 0;
    int cut = 0;
    for (int i = 0; i < met && i < Highest && !cut; i++) {
        const char *part = chain[(met - 1 - i) % Highest]->name;
        // A separator after every folder above, unless it ends with one already ("/").
        if (used > 0 && whole[used - 1] != '/') {
            whole[used++] = '/';
            if (used == sizeof whole) {
                cut = 1;
                break;
            }
        }
        size_t length = strlen(part);
        if (length > sizeof whole - used) {
            length = sizeof whole - used;
            cut = 1;
        }
        memcpy(whole + used, part, length);
        used += length;
        cut = cut || used == sizeof whole;
    }
    // A path that filled the room is longer than an example holds: cut there, with its mark.
    MakeExamplePath(whole, used, cut ? NULL : name, path);
}

// The bucket a folder's files go to: its own down to the depth of the figures per folder, else
// that of its ancestor at that depth; -1 when no figures per folder are made. Assigned as the
// folder's listing starts, when the bucket above it has been assigned already.
static int AssignBucket(Walk *walk, Folder *folder)
{
    if (folder->bucket != UnassignedBucket)
        return folder->bucket;
    int parent = folder->parent != NULL ? folder->parent->bucket : -1;
    int depth = walk->survey->folderDepth;
    if (depth < 0) {
        folder->bucket = -1;
    } else if (folder->depth > depth) {
        folder->bucket = parent;
    } else {
        pthread_mutex_lock(&walk->resultLock);
        folder->bucket = AddFolderBucket(walk->survey, parent, folder->depth, folder->name);
        pthread_mutex_unlock(&walk->resultLock);
        if (folder->bucket < 0)
            folder->bucket = parent; // no memory for its own (or above): its files count above
    }
    return folder->bucket;
}

// The bucket of the nearest folder at or above folder that has one assigned.
static int BucketOf(const Folder *folder)
{
    while (folder != NULL && folder->bucket == UnassignedBucket)
        folder = folder->parent;
    return folder != NULL ? folder->bucket : -1;
}

// Counts something passed over in the walker's own record; its path is made only while it is
// still wanted as an example.
static void NoteTreeSkip(Walker *walker, enum SkipKind kind, const Folder *folder,
                         const char *name, SkipCause cause)
{
    if (kind == SkipUnreadable)
        kind = FailureKind(cause);
    if (IsShortfall(kind))
        MarkBucketPartial(&walker->tally, BucketOf(folder));
    if (CountSkip(&walker->skips, kind)) {
        char path[ExamplePathSize];
        FolderPath(folder, name, path);
        KeepSkipExample(&walker->skips, kind, path, cause);
    }
}

// Keeps a subfolder to walk in frame, after those kept before.
static int KeepSubfolder(Frame *frame, const char *name, uint64_t inode)
{
    size_t length = strlen(name) + 1;
    if (frame->namesUsed + InodeBytes + length > frame->namesSize) {
        size_t size = frame->namesSize * 2 + InodeBytes + length + 256;
        char *names = (char *)realloc(frame->names, size);
        if (names == NULL)
            return 0;
        frame->names = names;
        frame->namesSize = size;
    }
    memcpy(frame->names + frame->namesUsed, &inode, InodeBytes);
    memcpy(frame->names + frame->namesUsed + InodeBytes, name, length);
    frame->namesUsed += InodeBytes + length;
    return 1;
}

// The subfolder kept at offset at of frame: its name, its inode, and where the next begins.
static const char *SubfolderAt(const Frame *frame, size_t at, uint64_t *inode, size_t *after)
{
    memcpy(inode, frame->names + at, InodeBytes);
    const char *name = frame->names + at + InodeBytes;
    *after = at + InodeBytes + strlen(name) + 1;
    return name;
}

// What a link names, as the tally knows it.
static enum LinkTarget LinkTargetOf(unsigned char type)
{
    return type == DT_REG ? LinkToFile : type == DT_DIR ? LinkToFolder
           : type == 0    ? LinkToNothing : LinkToSpecial;
}

// Hands one entry other than a folder to the walker's tally: a further name of a file counted
// before adds nothing of its own to the table; links and special files count, with nothing of
// their own either. Links and further names met by the table are told.
static void TallyListed(Walker *walker, Frame *frame, FolderTally *folder, const char *name,
                        const ListedEntry *entry)
{
    Walk *walk = walker->walk;
    int furtherName = entry->type == DT_REG && entry->links > 1 && !walk->eachHardLink &&
                      CountedBefore(walk, entry);
    enum EntryKind kind = furtherName            ? EntryFurtherName
                          : entry->type == DT_REG ? EntryFile
                          : entry->type == DT_LNK ? EntryLink
                                                  : EntrySpecial;
    EntryFacts facts = PlainEntry(name, kind, entry->size);
    facts.hidden = entry->hidden;
    facts.held = entry->held;
    if (entry->type == DT_LNK && (walk->asked & ListLinkTargets)) {
        facts.linkLength = entry->linkLength;
        facts.linkTarget = LinkTargetOf(entry->linkTarget);
        facts.targetSize = entry->targetSize;
    }
    if (TallyEntry(&walker->tally, folder, &facts)) {
        char path[ExamplePathSize];
        FolderPath(frame->folder, name, path);
        KeepEntryPath(&walker->tally, path);
    }
    if (entry->hidden)
        return; // passed over by the table's rule, and not told as passed over
    if (entry->type == DT_LNK)
        NoteTreeSkip(walker, SkipLink, frame->folder, name, NoCause);
    if (furtherName)
        NoteTreeSkip(walker, SkipHardLink, frame->folder, name, NoCause);
}

// How many entries a folder may be read again in all, looking for renamed entries, beyond
// twice its listing: the search stays linear in the folder's size however many vanish.
enum { RereadAllowance = 4096 };

// Reads the open folder of frame again from its start, looking for the lost entries of the
// given inodes under other names, while its allowance lasts: each record of a wanted inode is
// handed to met, which returns whether it took it (then it is wanted no more). Returns how
// many were taken.
typedef int MetAgain(Walker *walker, Frame *frame, int descriptor, const char *name,
                     unsigned char type, void *context, int index);
static int Reread(Walker *walker, Frame *frame, int descriptor, const uint64_t *inodes,
                  int *wanted, int count, MetAgain *met, void *context)
{
    int taken = 0;
    if (lseek(descriptor, 0, SEEK_SET) != 0)
        return 0;
    while (taken < count && frame->reread <= 2 * frame->listed + RereadAllowance) {
        long filled = (long)getdents64(descriptor, walker->listing, ListingSize);
        if (filled <= 0)
            break;
        for (long at = 0; at < filled && taken < count;) {
            const ListingRecord *record = (const ListingRecord *)(walker->listing + at);
            at += record->length;
            frame->reread++;
            const char *name = (const char *)record + ListingNameOffset;
            if (IsSelfOrParent(name))
                continue;
            for (int i = 0; i < count; i++)
                if (wanted[i] && inodes[i] == record->inode &&
                    met(walker, frame, descriptor, name, record->type, context, i)) {
                    wanted[i] = 0;
                    taken++;
                    break;
                }
        }
    }
    return taken;
}

// Makes room for at least size bytes of the relative paths.
static int RelativeRoom(Walker *walker, size_t size)
{
    if (size <= walker->relativeSize)
        return 1;
    size_t grown = size * 2 + 256;
    char *relative = (char *)realloc(walker->relative, grown);
    if (relative == NULL)
        return 0;
    walker->relative = relative;
    walker->relativeSize = grown;
    return 1;
}

// Sets frame's path below the start folder: its parent frame's and its own name, or, for the
// first frame of a task, made whole from its folder's names. Without memory for it, entries
// are matched by their names alone (relativeEnd stays 0).
static void SetRelativePath(Walker *walker, Frame *frame, const Frame *parent)
{
    const Folder *folder = frame->folder;
    frame->relativeEnd = 0;
    if (folder->parent == NULL)
        return;
    if (parent != NULL) {
        size_t at = parent->relativeEnd;
        size_t length = strlen(folder->name);
        if (!RelativeRoom(walker, at + length + 2))
            return;
        if (at > 0)
            walker->relative[at++] = '/';
        memcpy(walker->relative + at, folder->name, length);
        frame->relativeEnd = at + length;
        return;
    }
    size_t length = 0;
    for (const Folder *at = folder; at->parent != NULL; at = at->parent)
        length += strlen(at->name) + 1;
    if (!RelativeRoom(walker, length + 1))
        return;
    size_t end = length - 1;
    frame->relativeEnd = end;
    for (const Folder *at = folder; at->parent != NULL; at = at->parent) {
        size_t part = strlen(at->name);
        end -= part;
        memcpy(walker->relative + end, at->name, part);
        if (end > 0)
            walker->relative[--end] = '/';
    }
}

// Whether the survey's exclude list leaves the entry name of frame's folder out (counted so
// where it does): by its name, and by its path below the start folder.
static int LeftOut(Walker *walker, const Frame *frame, const char *name)
{
    size_t at = frame->relativeEnd;
    if (at == 0 || !RelativeRoom(walker, at + strlen(name) + 2))
        return TallyExcluded(&walker->tally, name, name);
    walker->relative[at] = '/';
    strcpy(walker->relative + at + 1, name);
    return TallyExcluded(&walker->tally, name, walker->relative);
}

// How a folder's listing goes: the entries counted since the progress last learnt of them, and
// whether it failed (what was read until then counts).
typedef struct {
    uint64_t entries;
    int failed;
    int error; // the errno of the last failure
} ListingState;

// Reads and counts one listed entry of frame's open folder, returns 0 when it is gone from
// its name since the listing (renamed or removed: the caller decides what to tell), 1 when it
// counted or failed otherwise (noted in state).
static int CountListed(Walker *walker, Frame *frame, FolderTally *folder, const char *name,
                       unsigned char type, uint64_t inode, ListingState *state)
{
    Walk *walk = walker->walk;
    if (walk->survey->exclude != NULL && LeftOut(walker, frame, name))
        return 1; // neither read nor walked
    ListedEntry entry;
    if (!ReadListedEntry(frame->descriptor, name, type, walk->asked, &entry)) {
        if (errno == ENOENT)
            return 0;
        state->failed = 1;
        state->error = errno;
        return 1;
    }
    if (entry.type == DT_DIR) {
        state->entries++;
        EntryFacts facts = PlainEntry(name, EntryFolder, entry.size);
        TallyEntry(&walker->tally, folder, &facts);
        if (!KeepSubfolder(frame, name, inode)) {
            state->failed = 1;
            state->error = ENOMEM;
        }
    } else if (!entry.hidden || (walk->asked & ListHidden)) {
        state->entries++;
        TallyListed(walker, frame, folder, name, &entry);
    }
    return 1;
}

// Tells an entry of frame's folder gone from its name since the listing.
static void NoteVanished(Walker *walker, const Frame *frame, const char *name)
{
    NoteTreeSkip(walker, SkipVanished, frame->folder, name, CauseOfErrno(ENOENT));
}

// Keeps an entry gone from its name since the listing, to be looked for under another name
// once the listing is read; where there is no room, or for a name too long to keep, it is
// told gone at once.
static void KeepLost(Walker *walker, const Frame *frame, const char *name, uint64_t inode)
{
    size_t length = strlen(name);
    if (walker->lostCount == MostLostEntries || length >= sizeof walker->lost[0].name) {
        NoteVanished(walker, frame, name);
        return;
    }
    LostEntry *lost = &walker->lost[walker->lostCount++];
    lost->inode = inode;
    lost->found = 0;
    memcpy(lost->name, name, length + 1);
}

// An entry of a lost one's inode listed under another name: counted there, it is found.
static void FindAmongListed(Walker *walker, uint64_t inode)
{
    for (int i = 0; i < walker->lostCount; i++)
        if (!walker->lost[i].found && walker->lost[i].inode == inode) {
            walker->lost[i].found = 1;
            return;
        }
}

static int CountRenamed(Walker *walker, Frame *frame, int descriptor, const char *name,
                        unsigned char type, void *context, int index)
{
    (void)descriptor;
    (void)index;
    ListingState state = {0, 0, 0};
    return CountListed(walker, frame, (FolderTally *)context, name, type,
                       walker->lost[index].inode, &state) && !state.failed;
}

// Looks for the entries the listing lost under other names in the folder, counts those found
// and tells the others gone.
static void SettleLost(Walker *walker, Frame *frame, FolderTally *folder)
{
    uint64_t inodes[MostLostEntries];
    int wanted[MostLostEntries];
    int count = walker->lostCount;
    int missing = 0;
    for (int i = 0; i < count; i++) {
        inodes[i] = walker->lost[i].inode;
        wanted[i] = !walker->lost[i].found;
        missing += wanted[i];
    }
    if (missing > 0)
        Reread(walker, frame, frame->descriptor, inodes, wanted, count, CountRenamed, folder);
    for (int i = 0; i < count; i++)
        if (wanted[i])
            NoteVanished(walker, frame, walker->lost[i].name);
    walker->lostCount = 0;
}

// Lists the open folder of frame whole: counts its entries and keeps its subfolders' names.
// An entry gone from its name between the listing and its stat (a file renamed or removed) is
// looked for under another name in the folder once the listing is read, and counted where it
// is found; one not found is told gone.
static void ListFolder(Walker *walker, Frame *frame)
{
    Walk *walk = walker->walk;
    int descriptor = frame->descriptor;
    ListingState state = {0, 0, 0};
    frame->namesUsed = 0;
    frame->next = 0;
    frame->listed = 0;
    frame->reread = 0;
    walker->lostCount = 0;
    FolderTally folder;
    const char *ownName = frame->folder->name;
    if (frame->folder->parent == NULL && strrchr(ownName, '/') != NULL && ownName[1] != '\0')
        ownName = strrchr(ownName, '/') + 1; // the start folder, as given
    BeginFolderTally(&walker->tally, &folder, ownName, AssignBucket(walk, frame->folder),
                     frame->folder->parent == NULL);
    __atomic_add_fetch(&walk->folders, 1, __ATOMIC_RELAXED);
    for (;;) {
        // The progress learns of each batch of the listing, not only of whole folders, so that
        // inside a folder of a million files the counts move and the folder is named: the
        // entries counted so far, and this folder when the progress asks for one.
        __atomic_add_fetch(&walk->entries, state.entries, __ATOMIC_RELAXED);
        state.entries = 0;
        if (__atomic_load_n(&walk->progressWanted, __ATOMIC_RELAXED) &&
            __atomic_exchange_n(&walk->progressWanted, 0, __ATOMIC_RELAXED)) {
            pthread_mutex_lock(&walk->progressLock);
            FolderPath(frame->folder, NULL, walk->progressFolder);
            pthread_mutex_unlock(&walk->progressLock);
        }
        long filled = (long)getdents64(descriptor, walker->listing, ListingSize);
        if (filled == 0)
            break;
        if (filled < 0) {
            state.failed = 1; // what was read until then counts
            state.error = errno;
            break;
        }
        for (long at = 0; at < filled;) {
            const ListingRecord *record = (const ListingRecord *)(walker->listing + at);
            at += record->length;
            frame->listed++;
            const char *name = (const char *)record + ListingNameOffset;
            if (IsSelfOrParent(name))
                continue;
            if (!CountListed(walker, frame, &folder, name, record->type, record->inode,
                             &state))
                KeepLost(walker, frame, name, record->inode);
            else if (walker->lostCount > 0)
                FindAmongListed(walker, record->inode);
        }
    }
    if (walker->lostCount > 0)
        SettleLost(walker, frame, &folder);
    if (EndFolderTally(&walker->tally, &folder)) {
        char path[ExamplePathSize];
        FolderPath(frame->folder, NULL, path);
        KeepEntryPath(&walker->tally, path);
    }
    if (state.failed)
        NoteTreeSkip(walker, SkipUnreadable, frame->folder, NULL, CauseOfErrno(state.error));
    __atomic_add_fetch(&walk->entries, state.entries, __ATOMIC_RELAXED);
}

static int IsAncestor(const Folder *folder, const struct stat *status)
{
    for (; folder != NULL; folder = folder->parent)
        if (folder->device == status->st_dev && folder->inode == status->st_ino)
            return 1;
    return 0;
}

// Whether the folder is one on the way from the file system's root to the start folder.
static int IsAboveStart(const Walk *walk, const struct stat *status)
{
    for (int i = 0; i < walk->aboveCount; i++)
        if (walk->above[i].device == status->st_dev && walk->above[i].inode == status->st_ino)
            return 1;
    return 0;
}

// Whether the open folder is where a file system is mounted: only there can the walk meet a
// folder above it again (a bind mount), so only there is the chain above it searched. A
// system that cannot tell (Linux before 5.8) has every folder searched.
static int IsMountRoot(int descriptor, const struct stat *status, const Folder *parent)
{
    if (parent != NULL && status->st_dev != parent->device)
        return 1;
    struct statx extended;
    if (statx(descriptor, "", AT_EMPTY_PATH, 0, &extended) != 0 ||
        !(extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return 1;
    return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// What became of a subfolder gone from its name between its folder's listing and its open.
enum Renamed {
    RenamedNowhere, // not found under another name in the folder: removed, or moved elsewhere
    RenamedListed,  // its other name was listed too: it is walked under that one
    RenamedFound,   // found under another name, which is walked instead
};

static int TakeRenamedFolder(Walker *walker, Frame *frame, int descriptor, const char *name,
                             unsigned char type, void *context, int index)
{
    (void)walker;
    (void)frame;
    (void)descriptor;
    (void)index;
    if (type != DT_DIR && type != DT_UNKNOWN)
        return 0;
    size_t length = strlen(name);
    if (length >= sizeof ((LostEntry *)context)->name)
        return 0;
    memcpy(((LostEntry *)context)->name, name, length + 1);
    return 1;
}

// Looks in frame's folder, open as descriptor, for the subfolder of the inode kept at offset
// self, gone from its name: under another name kept in the frame, or by reading the folder
// again (while its allowance lasts), which gives its new name in found.
static enum Renamed FindRenamedFolder(Walker *walker, Frame *frame, int descriptor,
                                      size_t self, uint64_t inode, LostEntry *found)
{
    for (size_t at = 0; at < frame->namesUsed;) {
        uint64_t other;
        size_t after;
        SubfolderAt(frame, at, &other, &after);
        if (at != self && other == inode)
            return RenamedListed;
        at = after;
    }
    int wanted = 1;
    if (Reread(walker, frame, descriptor, &inode, &wanted, 1, TakeRenamedFolder, found) == 0)
        return RenamedNowhere;
    // Its new name may be one listed before, its folder replaced by this one: walked there.
    for (size_t at = 0; at < frame->namesUsed;) {
        uint64_t other;
        size_t after;
        const char *name = SubfolderAt(frame, at, &other, &after);
        if (at != self && strcmp(name, found->name) == 0)
            return RenamedListed;
        at = after;
    }
    return RenamedFound;
}

// Opens the subfolder kept at offset self of frame, whose folder is open as parentDescriptor,
// for a walk: a new Folder in *child and its descriptor, or -1 when it is not walked (it could
// not be opened, lies on another device with oneFileSystem, is a folder above it met again
// through a mount, or is gone: then it is looked for under another name in the folder, as it
// is when renamed there, and walked under that).
static int OpenSubfolder(Walker *walker, Frame *frame, int parentDescriptor, size_t self,
                         Folder **child)
{
    Folder *parent = frame->folder;
    uint64_t inode;
    size_t after;
    const char *name = SubfolderAt(frame, self, &inode, &after);
    int descriptor =
        openat(parentDescriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    LostEntry renamed;
    if (descriptor < 0 && errno == ENOENT) {
        switch (FindRenamedFolder(walker, frame, parentDescriptor, self, inode, &renamed)) {
        case RenamedListed:
            return -1;
        case RenamedNowhere:
            NoteVanished(walker, frame, name);
            return -1;
        case RenamedFound:
            descriptor = openat(parentDescriptor, renamed.name,
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (descriptor < 0 && errno == ENOENT) {
                NoteVanished(walker, frame, name);
                return -1;
            }
            name = renamed.name;
            break;
        }
    }
    if (descriptor < 0) {
        NoteTreeSkip(walker, SkipUnreadable, parent, name, CauseOfErrno(errno));
        return -1;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        int error = errno;
        close(descriptor);
        NoteTreeSkip(walker, SkipUnreadable, parent, name, CauseOfErrno(error));
        return -1;
    }
    Walk *walk = walker->walk;
    if (walk->oneFileSystem && status.st_dev != walk->device) {
        close(descriptor);
        return -1;
    }
    if (IsMountRoot(descriptor, &status, parent) &&
        (IsAncestor(parent, &status) || IsAboveStart(walk, &status) ||
         (walk->knowsMounts &&
          ShownElsewhere(&walk->mounts, MountOf(descriptor), walk->oneFileSystem)))) {
        // A bind mount of a folder above, or of the start folder or one on the way to it:
        // walking it would count its tree again, and what lies beside the start folder. Or of
        // a folder the walk meets at its own place in the tree too: counted there alone.
        close(descriptor);
        NoteTreeSkip(walker, SkipLink, parent, name, NoCause);
        return -1;
    }
    *child = MakeFolder(parent, name, strlen(name), &status);
    if (*child == NULL) {
        close(descriptor);
        NoteTreeSkip(walker, SkipUnreadable, parent, name, CauseOfErrno(ENOMEM));
        return -1;
    }
    return descriptor;
}

static Frame *PushFrame(Walker *walker, Folder *folder, int descriptor)
{
    if (walker->depth == walker->framesSize) {
        int size = walker->framesSize * 2 + 16;
        Frame *frames = (Frame *)realloc(walker->frames, (size_t)size * sizeof(Frame));
        if (frames == NULL)
            return NULL;
        memset(frames + walker->framesSize, 0, (size_t)(size - walker->framesSize) * sizeof(Frame));
        walker->frames = frames;
        walker->framesSize = size;
    }
    if (walker->depth == 0) {
        walker->firstOpen = 1;
        walker->shareFrom = 0;
    }
    Frame *frame = &walker->frames[walker->depth++];
    frame->folder = folder;
    frame->descriptor = descriptor;
    frame->lost = 0;
    walker->openFrames++;
    // Over the window: the highest folder still open but the first waits closed until the walk
    // comes back. The first stays open: from it a folder whose way back up broke is found again.
    if (walker->openFrames > walker->walk->window && walker->firstOpen < walker->depth - 1) {
        Frame *highest = &walker->frames[walker->firstOpen++];
        if (highest->descriptor >= 0) {
            close(highest->descriptor);
            highest->descriptor = -1;
            walker->openFrames--;
        }
    }
    return frame;
}

// Whether descriptor is the folder, by device and inode; closes it when not.
static int IsStill(int descriptor, const Folder *folder)
{
    struct stat status;
    if (fstat(descriptor, &status) == 0 && status.st_dev == folder->device &&
        status.st_ino == folder->inode)
        return 1;
    close(descriptor);
    return 0;
}

// Opens the folder of frame index by its names from the walker's first frame, checking each
// folder on the way: for when ".." of the folder below leads elsewhere (it was moved, or made
// unreadable). -1 when some folder on the way is gone or is another one now, with its cause
// and the frame of that folder in *missing.
static int ReopenByName(Walker *walker, int index, SkipCause *cause, int *missing)
{
    int at = walker->frames[0].descriptor;
    for (int i = 1; i <= index; i++) {
        const Folder *folder = walker->frames[i].folder;
        int next = openat(at, folder->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        if (i > 1)
            close(at);
        *missing = i;
        if (next < 0) {
            *cause = CauseOfErrno(error);
            if (cause->reason == ReasonVanished)
                cause->reason = ReasonMovedAway; // or removed: not where it was, either way
            return -1;
        }
        if (!IsStill(next, folder)) {
            cause->reason = ReasonMovedAway; // another folder has its name now
            cause->code = 0;
            return -1;
        }
        at = next;
    }
    return at;
}

// Gives up the closed frames from to index (a folder on the way to them was not found again
// where it was): what they had left to walk is lost, told once, and no later step looks for
// them again, so that a chain below a moved folder costs no more than one search.
static void LoseFrames(Walker *walker, int from, int index, SkipCause cause)
{
    int left = 0;
    for (int i = from; i <= index; i++) {
        Frame *frame = &walker->frames[i];
        left = left || frame->next < frame->namesUsed;
        frame->next = frame->namesUsed;
        frame->lost = 1;
    }
    if (left)
        NoteTreeSkip(walker, SkipUnreadable, walker->frames[from].folder, NULL, cause);
}

// Ends the top frame. Its parent, if closed, is reopened through ".." of this folder and
// checked, or else by its names from the first frame; where neither finds it (it, or a folder
// above it, was moved or removed), it and the closed frames up to the folder not found are
// given up at once.
static void PopFrame(Walker *walker)
{
    Frame *frame = &walker->frames[--walker->depth];
    int parentIndex = walker->depth - 1;
    if (walker->shareFrom > parentIndex && parentIndex >= 0)
        walker->shareFrom = parentIndex;
    if (parentIndex >= 1 && parentIndex < walker->firstOpen) {
        Frame *parent = &walker->frames[parentIndex];
        walker->firstOpen = parentIndex;
        if (!parent->lost) {
            int descriptor = -1;
            if (frame->descriptor >= 0) {
                descriptor = openat(frame->descriptor, "..",
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (descriptor >= 0 && !IsStill(descriptor, parent->folder))
                    descriptor = -1;
            }
            SkipCause cause = {ReasonMovedAway, 0};
            int missing = parentIndex;
            if (descriptor < 0)
                descriptor = ReopenByName(walker, parentIndex, &cause, &missing);
            if (descriptor >= 0) {
                parent->descriptor = descriptor;
                walker->openFrames++;
            } else {
                LoseFrames(walker, missing, parentIndex, cause);
            }
        }
    }
    if (frame->descriptor >= 0) {
        close(frame->descriptor);
        walker->openFrames--;
    }
    frame->lost = 0;
    ReleaseFolder(frame->folder);
}

// Opens the closed folder of frame index by climbing through ".." from frame from, an open one
// below it, checking each folder on the way; -1 where one is not the folder it was (a folder
// between them was moved) or cannot be opened.
static int ClimbTo(Walker *walker, int from, int index)
{
    int at = walker->frames[from].descriptor;
    for (int i = from - 1; i >= index; i--) {
        int next = openat(at, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (i < from - 1)
            close(at);
        if (next < 0 || !IsStill(next, walker->frames[i].folder))
            return -1;
        at = next;
    }
    return at;
}

// Opens the closed folder of frame index for a hand-over, the way of fewer steps first: up
// through ".." from the nearest open frame below it, or down by the names from the first
// frame; the other way where that one fails. -1 where neither finds it (it, or a folder above
// it, was moved or removed): it and the closed frames up to the folder not found are given up.
static int ReopenForHandOver(Walker *walker, int index)
{
    int below = walker->firstOpen; // frames index to below - 1 are closed
    int canClimb = below < walker->depth && walker->frames[below].descriptor >= 0;
    int climbFirst = canClimb && below - index < index;
    int descriptor = climbFirst ? ClimbTo(walker, below, index) : -1;
    SkipCause cause = {ReasonMovedAway, 0};
    int missing = index;
    if (descriptor < 0)
        descriptor = ReopenByName(walker, index, &cause, &missing);
    if (descriptor < 0 && canClimb && !climbFirst)
        descriptor = ClimbTo(walker, below, index);
    if (descriptor < 0)
        LoseFrames(walker, missing, index, cause);
    return descriptor;
}

// Hands subfolders still to walk to threads that wait, while the queue has room: first those
// of the frames nearest the start, whose subtrees are the largest, then the newest frame's,
// of which it keeps one. A frame closed to keep the window is opened again for its hand-over
// and closed after it: those nearest the start are the first the window closes.
static void ShareWork(Walker *walker)
{
    Walk *walk = walker->walk;
    if (__atomic_load_n(&walk->idle, __ATOMIC_RELAXED) == 0)
        return;
    // Frames that have handed over or walked all their subfolders stay so: the search starts
    // above them, so that a deep stack costs nothing here.
    while (walker->shareFrom < walker->depth - 1 &&
           walker->frames[walker->shareFrom].next >= walker->frames[walker->shareFrom].namesUsed)
        walker->shareFrom++;
    pthread_mutex_lock(&walk->lock);
    int handed = 0;
    for (int level = walker->shareFrom;
         level < walker->depth && walk->idle > walk->queued && walk->queued < walk->capacity;
         level++) {
        Frame *frame = &walker->frames[level];
        if (frame->next >= frame->namesUsed)
            continue;
        int descriptor = frame->descriptor;
        if (descriptor < 0 && level < walker->firstOpen)
            descriptor = ReopenForHandOver(walker, level);
        if (descriptor < 0)
            continue; // moved or removed: given up, and told
        int newest = level == walker->depth - 1;
        while (walk->idle > walk->queued && walk->queued < walk->capacity &&
               frame->next < frame->namesUsed) {
            size_t self = frame->next;
            uint64_t inode;
            size_t after;
            SubfolderAt(frame, self, &inode, &after);
            if (newest && after >= frame->namesUsed)
                break; // the last one stays here
            frame->next = after;
            Folder *child = NULL;
            int opened = OpenSubfolder(walker, frame, descriptor, self, &child);
            if (opened < 0)
                continue;
            walk->queue[walk->queued].folder = child;
            walk->queue[walk->queued].descriptor = opened;
            walk->queued++;
            handed++;
        }
        if (descriptor != frame->descriptor)
            close(descriptor); // closed again: the window holds
    }
    if (handed > 0)
        pthread_cond_broadcast(&walk->changed);
    pthread_mutex_unlock(&walk->lock);
}

// Walks the subtree of one task to its end.
static void WalkTask(Walker *walker, Task task)
{
    Frame *frame = PushFrame(walker, task.folder, task.descriptor);
    if (frame == NULL) {
        NoteTreeSkip(walker, SkipUnreadable, task.folder, NULL, CauseOfErrno(ENOMEM));
        close(task.descriptor);
        ReleaseFolder(task.folder);
        return;
    }
    int excluding = walker->walk->survey->exclude != NULL;
    if (excluding)
        SetRelativePath(walker, frame, NULL);
    ListFolder(walker, frame);
    ShareWork(walker);
    while (walker->depth > 0) {
        frame = &walker->frames[walker->depth - 1];
        if (frame->next >= frame->namesUsed) {
            PopFrame(walker);
            continue;
        }
        size_t self = frame->next;
        uint64_t inode;
        SubfolderAt(frame, self, &inode, &frame->next);
        Folder *child = NULL;
        int descriptor = OpenSubfolder(walker, frame, frame->descriptor, self, &child);
        if (descriptor < 0)
            continue;
        Frame *below = PushFrame(walker, child, descriptor);
        if (below == NULL) {
            NoteTreeSkip(walker, SkipUnreadable, child, NULL, CauseOfErrno(ENOMEM));
            close(descriptor);
            ReleaseFolder(child);
            continue;
        }
        if (excluding) // the push may have moved the frames: the parent is the one above
            SetRelativePath(walker, below, &walker->frames[walker->depth - 2]);
        ListFolder(walker, below);
        ShareWork(walker);
    }
}

static void *RunWalker(void *shared)
{
    Walk *walk = (Walk *)shared;
    Walker walker;
    memset(&walker, 0, sizeof walker);
    walker.walk = walk;
    walker.listing =
        walk->listings + (size_t)__atomic_fetch_add(&walk->nextListing, 1, __ATOMIC_RELAXED) *
                             ListingSize;
    BeginTally(&walker.tally, walk->survey);

    pthread_mutex_lock(&walk->lock);
    for (;;) {
        if (walk->queued > 0) {
            Task task = walk->queue[--walk->queued];
            pthread_mutex_unlock(&walk->lock);
            WalkTask(&walker, task);
            pthread_mutex_lock(&walk->lock);
            continue;
        }
        if (walk->finished)
            break;
        // Written under the lock, read without it by ShareWork: atomic both ways.
        __atomic_add_fetch(&walk->idle, 1, __ATOMIC_RELAXED);
        if (walk->idle == walk->jobs) {
            walk->finished = 1; // no work queued and nobody left to make any
            pthread_cond_broadcast(&walk->changed);
            pthread_cond_broadcast(&walk->ended);
            break;
        }
        pthread_cond_wait(&walk->changed, &walk->lock);
        __atomic_sub_fetch(&walk->idle, 1, __ATOMIC_RELAXED);
    }
    pthread_mutex_unlock(&walk->lock);

    pthread_mutex_lock(&walk->resultLock);
    MergeTally(walk->survey, &walker.tally);
    MergeSkips(&walk->survey->skips, &walker.skips);
    pthread_mutex_unlock(&walk->resultLock);
    for (int i = 0; i < walker.framesSize; i++)
        free(walker.frames[i].names);
    free(walker.frames);
    free(walker.relative);
    return NULL;
}

int AvailableProcessors(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? (int)online : 1;
}

// The descriptors the process holds already: inherited or opened before the walk, they take
// from its limit as the walk's own do.
static long OpenDescriptors(long limit)
{
    long open = 0;
    DIR *listing = opendir("/proc/self/fd");
    if (listing != NULL) {
        for (struct dirent64 *entry; (entry = readdir64(listing)) != NULL;)
            open += entry->d_name[0] != '.';
        closedir(listing);
        return open > 0 ? open - 1 : 0; // less the listing's own
    }
    for (long descriptor = 0; descriptor < limit && descriptor < 65536; descriptor++)
        open += fcntl((int)descriptor, F_GETFD) != -1;
    return open;
}

// Shares the descriptors the process's limit leaves free between the threads' windows and the
// queue.
static void PlanDescriptors(Walk *walk, int jobs)
{
    struct rlimit limit;
    long budget = MostDescriptors;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        long free = (long)limit.rlim_cur - OpenDescriptors((long)limit.rlim_cur);
        if (free < 2 * (MostDescriptors + ReservedDescriptors))
            budget = (free - ReservedDescriptors) / 2;
    }
    if (budget < LeastWindow)
        budget = LeastWindow;
    // Fewer threads where the descriptors would not give each its least window.
    while (jobs > 1 && jobs * LeastWindow + 1 > budget)
        jobs--;
    int window = (int)(budget / (2 * jobs));
    if (window < LeastWindow)
        window = LeastWindow;
    long capacity = budget - (long)jobs * window;
    walk->jobs = jobs;
    walk->window = window;
    walk->capacity = capacity > 0 ? (int)capacity : 0;
}

// Tells the progress every ProgressInterval until the walk has ended, then joins the threads.
static void WaitForWalkers(Walk *walk, pthread_t *threads, int started)
{
    const Survey *survey = walk->survey;
    if (survey->progress != NULL) {
        pthread_mutex_lock(&walk->lock);
        while (!walk->finished) {
            struct timespec until;
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += ProgressInterval * 1000000L;
            if (until.tv_nsec >= 1000000000L) {
                until.tv_sec++;
                until.tv_nsec -= 1000000000L;
            }
            pthread_cond_timedwait(&walk->ended, &walk->lock, &until);
            if (walk->finished)
                break;
            pthread_mutex_unlock(&walk->lock);
            char folder[ExamplePathSize];
            pthread_mutex_lock(&walk->progressLock);
            memcpy(folder, walk->progressFolder, sizeof folder);
            pthread_mutex_unlock(&walk->progressLock);
            survey->progress(survey->progressContext,
                             __atomic_load_n(&walk->folders, __ATOMIC_RELAXED),
                             __atomic_load_n(&walk->entries, __ATOMIC_RELAXED), folder);
            __atomic_store_n(&walk->progressWanted, 1, __ATOMIC_RELAXED);
            pthread_mutex_lock(&walk->lock);
        }
        pthread_mutex_unlock(&walk->lock);
    }
    for (int i = 0; i < started; i++)
        pthread_join(threads[i], NULL);
}

// Starts the walkers on the queued start folder and waits for them. With fewer threads than
// planned the walk goes on with those there are; with none, the calling thread walks alone.
static void RunWalk(Walk *walk)
{
    pthread_t threads[MostJobs];
    int started = 0;
    for (; started < walk->jobs; started++)
        if (pthread_create(&threads[started], NULL, RunWalker, walk) != 0)
            break;
    if (started == 0) {
        walk->jobs = 1;
        RunWalker(walk);
    } else if (started < walk->jobs) {
        pthread_mutex_lock(&walk->lock);
        walk->jobs = started; // the waiting count must reach the threads there are
        if (walk->idle == walk->jobs && walk->queued == 0) {
            walk->finished = 1;
            pthread_cond_broadcast(&walk->changed);
            pthread_cond_broadcast(&walk->ended);
        }
        pthread_mutex_unlock(&walk->lock);
    }
    WaitForWalkers(walk, threads, started);
}

// Notes the folders from the file system's root down to the start folder's parent, going up
// through ".." from it (open as start); where a step fails, those met until then.
static void NoteFoldersAbove(Walk *walk, int start, const struct stat *status)
{
    int at = start;
    struct stat here = *status;
    int size = 0;
    for (;;) {
        // O_PATH: a folder above that may not be listed is still one the walk may meet again.
        int up = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at != start)
            close(at);
        if (up < 0)
            return;
        struct stat above;
        if (fstat(up, &above) != 0 || (above.st_dev == here.st_dev && above.st_ino == here.st_ino)) {
            close(up); // the root: its ".." is itself
            return;
        }
        if (walk->aboveCount == size) {
            size = size * 2 + 16;
            FileIdentity *grown =
                (FileIdentity *)realloc(walk->above, (size_t)size * sizeof *grown);
            if (grown == NULL) {
                close(up);
                return;
            }
            walk->above = grown;
        }
        walk->above[walk->aboveCount].device = above.st_dev;
        walk->above[walk->aboveCount].inode = above.st_ino;
        walk->above[walk->aboveCount].used = 1;
        walk->aboveCount++;
        here = above;
        at = up;
    }
}

// Makes the walkers' listing buffers before the walk: a walker never lacks its own. Where
// memory does not suffice for all, fewer walkers walk; 0 where not even one buffer was made.
static int MakeListings(Walk *walk)
{
    int jobs = walk->jobs;
    while ((walk->listings = (char *)aligned_alloc(8, (size_t)jobs * ListingSize)) == NULL) {
        if (jobs == 1)
            return 0;
        jobs /= 2;
    }
    if (jobs < walk->jobs)
        PlanDescriptors(walk, jobs);
    return 1;
}

void SurveyTree(Survey *survey, const char *path, const TreeWalkOptions *options)
{
    StartSurvey(survey);
    Walk walk;
    memset(&walk, 0, sizeof walk);
    walk.survey = survey;
    walk.progressWanted = 1; // the first folder listed is named at once
    int jobs = options->jobs < 1 ? 1 : options->jobs > MostJobs ? MostJobs : options->jobs;
    PlanDescriptors(&walk, jobs);
    walk.oneFileSystem = options->oneFileSystem;
    walk.eachHardLink = options->eachHardLink;
    walk.asked = (WantsHiddenEntries(survey) ? ListHidden : 0) |
                 (WantsLinkTargets(survey) ? ListLinkTargets : 0);

    // The start folder's name for the paths of examples: as given, less trailing separators.
    size_t length = strlen(path);
    while (length > 1 && path[length - 1] == '/')
        length--;
    int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    Folder *root = NULL;
    if (descriptor >= 0 && fstat(descriptor, &status) == 0)
        root = MakeFolder(NULL, path, length, &status);
    int listings = root != NULL && MakeListings(&walk);
    Task *queue =
        listings ? (Task *)malloc(((size_t)walk.capacity + 1) * sizeof(Task)) : NULL;
    if (queue == NULL) {
        SkipCause cause = CauseOfErrno(descriptor < 0 ? errno : ENOMEM);
        if (descriptor >= 0)
            close(descriptor);
        free(root);
        free(walk.listings);
        if (CountSkip(&survey->skips, SkipUnreadable))
            KeepSkipExample(&survey->skips, SkipUnreadable, path, cause);
        return;
    }
    NoteFoldersAbove(&walk, descriptor, &status);
    walk.knowsMounts = ReadMountTable(&walk.mounts, descriptor);
    walk.device = status.st_dev;
    walk.queue = queue;
    walk.queue[0].folder = root;
    walk.queue[0].descriptor = descriptor;
    walk.queued = 1;

    pthread_mutex_init(&walk.lock, NULL);
    pthread_cond_init(&walk.changed, NULL);
    pthread_cond_init(&walk.ended, NULL);
    pthread_mutex_init(&walk.resultLock, NULL);
    pthread_mutex_init(&walk.progressLock, NULL);
    walk.linkedFiles =
        options->linkedFiles != NULL ? options->linkedFiles : &walk.ownLinkedFiles;
    pthread_mutex_init(&walk.linkedLock, NULL);
    RunWalk(&walk);
    FinishSurvey(survey);
    free(queue);
    free(walk.listings);
    free(walk.above);
    FreeMountTable(&walk.mounts);
    FreeLinkedFiles(&walk.ownLinkedFiles);
    pthread_mutex_destroy(&walk.lock);
    pthread_cond_destroy(&walk.changed);
    pthread_cond_destroy(&walk.ended);
    pthread_mutex_destroy(&walk.resultLock);
    pthread_mutex_destroy(&walk.progressLock);
    pthread_mutex_destroy(&walk.linkedLock);
}

#endif
