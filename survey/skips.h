// What a survey passed over, and why: the record each walker keeps and the survey merges, with
// a few example paths for the person who reads it.
#ifndef VORKANTH_SURVEY_SKIPS_H
#define VORKANTH_SURVEY_SKIPS_H

#include <stddef.h>
#include <stdint.h>

enum SkipKind {
    SkipUnreadable, // a folder that could not be listed, or not to its end: the total is short
    SkipTooLong,    // a folder not walked because its path would not fit: the total is short
    SkipLink,       // a link or junction, counted as an entry and never followed, as intended
    SkipHardLink,   // a further name of a file already counted (a hard link), counted as an
                    // entry with nothing of its own, as intended; only the text front end's
                    // walk on POSIX tells them, where they are common
    SkipVanished,   // a folder removed by another program while the survey ran: what exists
                    // was counted whole, so the total is not short
    SkipKindCount
};

// Whether a kind leaves the total short, rather than being passed over as intended or gone.
int IsShortfall(enum SkipKind kind);

// Why something was passed over: the cause of a folder missing from the total, told to the
// person in their words. Links and further names are passed over as intended: no cause.
enum SkipReason {
    ReasonNone,
    ReasonNoAccess,      // the process may not list or enter the folder
    ReasonVanished,      // removed while the survey ran
    ReasonNoDescriptors, // no descriptor left to open it
    ReasonNoMemory,
    ReasonIoError,       // the device failed to read
    ReasonNameTooLong,   // the system refused a name as too long
    ReasonPathTooLong,   // beyond the window's walk's paths of 255 bytes
    ReasonMovedAway,     // moved while walked, and not found again where it was
    ReasonDiskFull,      // no room left to write (the text front end's output)
    ReasonBrokenPipe,    // the reader of the output went away
    ReasonBadDescriptor, // an output that was never open, or closed
    ReasonOther,         // any other failure: the system's own code tells it
    SkipReasonCount
};

typedef struct {
    enum SkipReason reason;
    int code; // the system's own code (errno on POSIX, GetLastError's on Windows); 0 if none
} SkipCause;

// What a passed-over link or further name has: no failure.
extern const SkipCause NoCause;

// The kind of a folder that could not be walked, by its cause: unreadable, or vanished.
enum SkipKind FailureKind(SkipCause cause);

// The cause of a failed POSIX call, from its errno.
SkipCause CauseOfErrno(int error);

// The cause of a failed Windows call (or the platform seam's), from GetLastError's code.
SkipCause CauseOfSystemError(uint32_t error);

// Example paths kept of the folders the total lacks, and of the links and hard links: enough
// to find the cause; the counts go on beyond them.
enum { SkipExampleCount = 10 };

// Room for an example: the longest folder path the window's walk takes (259 bytes), a
// separator, the name of an entry in it (255 bytes) and the terminator. A longer one (the
// Linux walk has no limit) is cut.
enum { ExamplePathSize = 516 };

typedef struct {
    uint64_t count[SkipKindCount];
    char first[SkipKindCount][ExamplePathSize]; // the first path of each kind met
    SkipCause firstCause[SkipKindCount];        // and why it was passed over
    int failures;                               // paths in failureExample
    char failureExample[SkipExampleCount][ExamplePathSize]; // unreadable or too long, in order
    SkipCause failureCause[SkipExampleCount];
    int links;                                  // paths in linkExample
    char linkExample[SkipExampleCount][ExamplePathSize]; // links and hard links, in order
} SurveySkipRecord;

// The folders a record says the total lacks: unreadable ones and ones too long to walk.
uint64_t FoldersLeftOut(const SurveySkipRecord *record);

// The path of an example as a person knows it: folderLength bytes of folder, then, when name
// is given, a separator unless the folder ends with one, and the name. One too long for
// ExamplePathSize is cut at the start of a character and ends in "…".
void MakeExamplePath(const char *folder, size_t folderLength, const char *name, char *path);

// Counts one thing passed over in record; returns whether its path is still wanted as an
// example, in which case the caller makes it and hands it to KeepSkipExample.
int CountSkip(SurveySkipRecord *record, enum SkipKind kind);
void KeepSkipExample(SurveySkipRecord *record, enum SkipKind kind, const char *path,
                     SkipCause cause);

// Adds what one walker passed over (the text front end's threads keep a record each) to
// record: the counts, and the examples while there is room for them.
void MergeSkips(SurveySkipRecord *record, const SurveySkipRecord *walker);

// Clears a record.
void ClearSkips(SurveySkipRecord *record);

#endif
