// The command line of vorkanth-cli: its options, read with getopt_long as Unix tools read
// theirs (bundled short options, --name=value and --name value, unique prefixes of long names,
// "--"), and every mistake named in German.
#ifndef VORKANTH_CLI_OPTIONS_H
#define VORKANTH_CLI_OPTIONS_H

#include <stdint.h>
#include <stdio.h>

#include "survey/images/image_format.h"
#include "survey/survey.h"

// One image --image asks for.
typedef struct {
    const ImageFormat *format;
    uint32_t clusterSize; // 0: as mkfs chooses for the image's size
} ImageRequest;

// The most images one run answers for: every format at a few sizes.
enum { MostImages = 16 };

typedef struct {
    int json;
    uint32_t sizes[AccountedSizeCount + 1]; // the table's rows, 0-terminated
    int recommend;
    long double recommendPercent;
    int profile;
    uint32_t profileSize; // 0: as --at, or the volume's
    int folders;          // the depth of the figures per folder; -1: none asked for
    uint32_t atSize;      // the cluster size of --folders and --profile; 0: the volume's
    int jobs;             // 0: not given
    int oneFileSystem;
    int eachHardLink;
    int everything;       // -a: hidden and system files count in the table too
    SurveyTarget targets[MostTargets]; // --target, in the order given
    int targetCount;
    const char *fitsPath;              // null: not asked
    ImageRequest images[MostImages]; // --image, in the order given
    int imageCount;
    uint64_t imageRound; // --image-round: the images are whole multiples of it, in bytes
    uint64_t capacityBytes; // --capacity: a volume of this size for each --target; 0: none
    char **excludes;        // --exclude and the lines of --exclude-from, in order; heap
    int excludeCount;
    int excludeSize;
    const char *const *paths; // the folders, in the order given; "." when none is given
    int pathCount;
} CliOptions;

// What the command line asks for beyond the survey.
enum OptionsOutcome {
    OptionsSurvey,  // go on and survey options->paths
    OptionsHelp,    // show the help
    OptionsVersion, // show the version
    OptionsFileSystems, // list the file systems the survey models
    OptionsWrong,   // a usage error, told on standard error
};

enum OptionsOutcome ReadOptions(int argc, char **argv, CliOptions *options);

// Frees what ReadOptions took from the heap (options zeroed, or read).
void FreeOptions(CliOptions *options);

// The help, in the system's code page.
void WriteUsage(FILE *out);

// The file systems the survey models, one a line: name, cluster sizes, whether --image takes
// it, the largest file it stores.
void WriteFileSystems(FILE *out);

// Tells why something given cannot be used: "vorkanth-cli: WHY: WHAT", WHAT escaped for the
// terminal.
void Refuse(const char *why, const char *what);

// Adds a target to a list of *count unless it is there already; returns its place in the list
// (-1 were the list full, which every model at every size it allows does not make it).
int AddTarget(SurveyTarget *targets, int *count, const FileSystemModel *model,
              uint32_t clusterSize);

// The bound of --recommend as a German number: "1", "0,5".
void PercentText(long double percent, char *text, int size);

#endif
