// vorkanth-cli: the survey of a folder and its table, for a terminal, scripts and machines
// without a display.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/terminal_text.h"
#include "cli/volume.h"
#include "survey/folder_survey.h"

// Exit codes: a partial total or a failed write, as du has it; a path that cannot be surveyed
// at all; a usage error (as sysexits' EX_USAGE).
// --fits answered that the folder does not fit.
enum { ExitPartial = 1, ExitWriteFailed = 1, ExitNoFolder = 2, ExitDoesNotFit = 3, ExitUsage = 64 };

// The progress line on standard error, while a survey runs in a terminal.
typedef struct {
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last; // when the line was last written
    bool shown;
} ProgressLine;

// A survey that ends within this time shows no progress line at all, in milliseconds.
enum { ProgressDelay = 500 };

// Shows the progress of a survey that takes longer than ProgressDelay, every ProgressInterval
// at most (the window's walk, which the Windows programs use, tells it at every folder).
static void ShowProgress(void *context, uint64_t folders, uint64_t entries, const char *folder)
{
    using namespace std::chrono;
    ProgressLine *progress = (ProgressLine *)context;
    steady_clock::time_point now = steady_clock::now();
    if (now - progress->start < milliseconds(ProgressDelay) ||
        now - progress->last < milliseconds(ProgressInterval))
        return;
    progress->last = now;
    progress->shown = true;

    char shown[TerminalTextSize];
    TerminalText(folder, RawC1Controls(), shown, sizeof shown);
    char line[TerminalTextSize + 128];
    snprintf(line, sizeof line, "%llu %s, %llu %s: %s", (unsigned long long)folders,
             OwnText("Ordner"), (unsigned long long)entries,
             OwnText(entries == 1 ? "Eintrag" : "Einträge"), shown);
    int length = CutToColumns(line, TerminalColumns(stderr) - 1);
    fprintf(stderr, "\r%.*s\x1b[K", length, line);
    fflush(stderr);
}

static void ClearProgress(const ProgressLine *progress)
{
    if (progress->shown) {
        fprintf(stderr, "\r\x1b[K");
        fflush(stderr);
    }
}

// Standard output in full, or a word on standard error and the exit code of a failed write.
static int FinishOutput(int status)
{
    if (fflush(stdout) == 0 && !ferror(stdout))
        return status;
    char system[128];
    const char *reason = CauseText(CauseOfErrno(errno != 0 ? errno : EIO), system, sizeof system);
    fprintf(stderr, "vorkanth-cli: %s: %s\n", OwnText("Schreibfehler"), reason);
    return ExitWriteFailed;
}

int main(int argc, char **argv)
{
    PrepareConsole();
    static CliOptions options;
    switch (ReadOptions(argc, argv, &options)) {
    case OptionsSurvey:
        break;
    case OptionsHelp:
        WriteUsage(stdout);
        return FinishOutput(0);
    case OptionsVersion:
        printf("vorkanth-cli %s\n", VORKANTH_VERSION);
        return FinishOutput(0);
    case OptionsWrong:
        return ExitUsage;
    }
    const char *path = options.path;
    const SurveyTarget *targets = options.targets;
    int targetCount = options.targetCount;
    const char *fitsPath = options.fitsPath;
    ImageAnswer image = {options.image.model, options.image.clusterSize, 0, 0};

    if (path[0] == '\0') {
        fprintf(stderr, "vorkanth-cli: %s\n", OwnText("leerer Pfad: kein Ordner ist genannt"));
        return ExitNoFolder;
    }
    switch (CheckFolder(path)) {
    case SurveyPathFits:
        break;
    case SurveyPathTooLong:
        Refuse("Pfad zu lang (höchstens 255 Bytes)", path);
        return ExitNoFolder;
    case SurveyPathDenied:
        Refuse("kein Zugriff", path);
        return ExitNoFolder;
    case SurveyPathNoFolder:
        Refuse(PathExists(path) ? "kein Ordner" : "gibt es nicht", path);
        return ExitNoFolder;
    }

    // The volume of --fits: its kind and cluster size decide which model answers.
    FitsAnswer fits = {fitsPath, NULL, 0, 0, 0, 0, 0};
    if (fitsPath != NULL) {
        VolumeFacts volume;
        if (!DescribeVolume(fitsPath, &volume)) {
            Refuse("--fits: kein Ordner", fitsPath);
            return ExitNoFolder;
        }
        fits.model = volume.model;
        fits.clusterSize = volume.clusterSize;
        fits.freeBytes = volume.freeBytes;
        fits.used = volume.used;
        if (fits.model == NULL || fits.clusterSize == 0 ||
            !ModelAllowsCluster(fits.model, fits.clusterSize)) {
            char why[128];
            snprintf(why, sizeof why,
                     "--fits: Dateisystem (%s) nicht erkannt, --target DATEISYSTEM:GRÖSSE nennt es",
                     volume.fileSystem);
            if (targetCount == 0) {
                Refuse(why, fitsPath);
                return ExitNoFolder;
            }
            fits.model = targets[0].model;
            fits.clusterSize = targets[0].clusterSize;
            fits.guessed = 1;
        }
    }

    // The survey's targets: those of --target first, in their order, then what --fits and
    // --image need.
    static Survey survey;
    InitSurvey(&survey);
    memcpy(survey.targets, targets, (size_t)targetCount * sizeof *targets);
    survey.targetCount = targetCount;
    int fitsTarget = -1;
    int imageTarget = -1;
    if (fitsPath != NULL)
        fitsTarget = AddTarget(survey.targets, &survey.targetCount, fits.model, fits.clusterSize);
    if (options.imageWanted)
        imageTarget =
            AddTarget(survey.targets, &survey.targetCount, image.model, image.clusterSize);
    survey.profileWanted = options.profile;
    ProgressLine progress = {};
    if (IsTerminal(stderr)) {
        progress.start = progress.last = std::chrono::steady_clock::now();
        survey.progress = ShowProgress;
        survey.progressContext = &progress;
    }
    uint32_t volumeClusterSize = FolderClusterSize(path);
    // The cluster size of the profile and of the figures per folder, settled before the walk,
    // not after it: both need one to count the slack at.
    uint32_t atSize = options.atSize != 0 ? options.atSize : volumeClusterSize;
    uint32_t profileClusterSize = options.profileSize != 0 ? options.profileSize : atSize;
    if ((options.profile && AccountedSizeIndex(profileClusterSize) < 0) ||
        (options.folders >= 0 && AccountedSizeIndex(atSize) < 0)) {
        char size[16];
        snprintf(size, sizeof size, "%u", (unsigned)volumeClusterSize);
        Refuse("keine Clustergröße von 512 bis 32M, --at GRÖSSE nennt eine; Datenträger", size);
        return ExitUsage;
    }
    survey.folderDepth = options.folders;
    survey.folderClusterSize = atSize;
    SurveyWithWalk(&survey, path, options.jobs != 0 ? options.jobs : DefaultJobs(),
                   options.oneFileSystem, options.eachHardLink);
    ClearProgress(&progress);

    AllocationTotalsRecord totals;
    SurveyTotals(&survey, &totals);
    Report report;
    report.path = path;
    report.survey = &survey;
    report.totals = &totals;
    report.clusterSizes = options.sizes;
    report.volumeClusterSize = volumeClusterSize;
    report.skips = &survey.skips;
    report.recommend = options.recommend;
    report.recommendPercent = options.recommendPercent;
    report.profile = options.profile ? &survey.profile : NULL;
    report.profileClusterSize = profileClusterSize;
    report.folders = options.folders >= 0;
    report.foldersClusterSize = atSize;
    report.targets = survey.targets;
    report.targetCosts = survey.targetCosts;
    report.targetCount = targetCount;
    report.fits = NULL;
    report.image = NULL;
    bool fitsNot = false;
    if (fitsTarget >= 0) {
        ExactBytes needed;
        TargetTotal(&survey.targetCosts[fitsTarget], &needed);
        fits.neededBytes = ExactValue(&needed);
        if (survey.targetCosts[fitsTarget].tooLargeFiles > 0 && fits.neededBytes <= fits.freeBytes)
            fits.neededBytes = (long double)fits.freeBytes + 1; // no room holds such a file
        fitsNot = fits.neededBytes > (long double)fits.freeBytes;
        report.fits = &fits;
    }
    if (imageTarget >= 0) {
        const TargetCost *cost = &survey.targetCosts[imageTarget];
        image.tooLargeFiles = cost->tooLargeFiles > 0;
        image.imageBytes =
            image.tooLargeFiles ? 0 : image.model->imageBytes(image.clusterSize, cost);
        report.image = &image;
    }
    if (options.json)
        WriteJsonReport(stdout, &report);
    else
        WriteTextReport(stdout, &report);
    int status = FinishOutput(0);
    WriteSkipReport(stderr, &survey.skips);
    if (survey.tallyFailed) {
        fprintf(stderr, "vorkanth-cli: %s\n",
                OwnText("kein Speicher für die Tabellen der Ziel-Datenträger: sie sind unvollständig"));
        if (status == 0)
            status = ExitPartial;
    }
    if (status == 0 && fitsNot)
        return ExitDoesNotFit; // a short total that does not fit would not fit whole either
    if (status == 0 && FoldersLeftOut(&survey.skips) > 0)
        status = ExitPartial;
    EndSurvey(&survey);
    return status;
}
