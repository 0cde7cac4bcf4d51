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
#include "survey/tally.h"

// Exit codes: a partial total or a failed write, as du has it; a path that cannot be surveyed
// at all; --fits answered that the folder does not fit; a usage error (as sysexits' EX_USAGE).
enum { ExitDone = 0, ExitPartial = 1, ExitWriteFailed = 1, ExitNoFolder = 2, ExitDoesNotFit = 3,
       ExitUsage = 64 };

// The progress line on standard error, while a survey runs in a terminal.
typedef struct {
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last; // when the line was last written
    bool shown;
} ProgressLine;

// A survey that ends within this time shows no progress line at all, in milliseconds.
enum { ProgressDelay = 500 };

// What one run takes from the command line to the report.
typedef struct {
    Survey survey;
    uint32_t volumeClusterSize;  // of the folder's volume: its row is marked
    uint32_t atSize;             // the cluster size of --folders
    uint32_t profileClusterSize; // and of --profile
    FitsAnswer fits;
    int fitsTarget;              // the survey's target that answers --fits; -1: none
    ImageAnswer images[MostImages]; // and --image
    int imageCount;
    uint64_t imageRound;
    ExcludeList exclude;            // what --exclude leaves out
    uint64_t capacityBytes;         // and --capacity, one for each target of --target
    int capacityTargets;
    CapacityAnswer capacity[MostTargets];
} Run;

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
    TerminalText(folder, NamesInUtf8(), shown, sizeof shown);
    char counts[128], words[128], line[TerminalTextSize + 128];
    snprintf(counts, sizeof counts,
             entries == 1 ? "%llu Ordner, %llu Eintrag: " : "%llu Ordner, %llu Einträge: ",
             (unsigned long long)folders, (unsigned long long)entries);
    snprintf(line, sizeof line, "%s%s", OwnWords(counts, words, sizeof words), shown);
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
    Say(stderr, "vorkanth-cli: Schreibfehler: %s\n", reason);
    return ExitWriteFailed;
}

// Whether the folder can be surveyed; if not, says why and gives the exit status in *status.
static int CheckStartFolder(const char *path, int *status)
{
    *status = ExitNoFolder;
    if (path[0] == '\0') {
        Say(stderr, "vorkanth-cli: leerer Pfad: kein Ordner ist genannt\n");
        return 0;
    }
    switch (CheckFolder(path)) {
    case SurveyPathFits:
        return 1;
    case SurveyPathTooLong:
        Refuse("Pfad zu lang (höchstens 255 Bytes)", path);
        return 0;
    case SurveyPathDenied:
        Refuse("kein Zugriff", path);
        return 0;
    case SurveyPathNoFolder:
        Refuse(PathExists(path) ? "kein Ordner" : "gibt es nicht", path);
        return 0;
    }
    return 0;
}

// The volume of --fits: its kind and cluster size decide which model answers; where the
// volume does not tell them, the first target of --target does. Says why and returns 0 when
// neither does.
static int DescribeFitsVolume(const CliOptions *options, FitsAnswer *fits)
{
    memset(fits, 0, sizeof *fits);
    fits->path = options->fitsPath;
    VolumeFacts volume;
    uint32_t error = 0;
    if (!DescribeVolume(options->fitsPath, &volume, &error)) {
        // A path to nothing, or one the process may not reach: said apart.
        char why[160], words[128];
        SkipCause cause = PathFailure(error);
        snprintf(why, sizeof why, "--fits: %s",
                 cause.reason == ReasonVanished ? "gibt es nicht"
                                                : CauseText(cause, words, sizeof words));
        Refuse(why, options->fitsPath);
        return 0;
    }
    fits->model = volume.model;
    fits->clusterSize = volume.clusterSize;
    fits->freeBytes = volume.freeBytes;
    fits->freeInodes = volume.freeInodes;
    fits->used = volume.used;
    if (fits->model != NULL && fits->clusterSize != 0 &&
        ModelAllowsCluster(fits->model, fits->clusterSize))
        return 1;
    if (options->targetCount != 1) {
        // The cause, where the device could have told: "das Gerät /dev/sdb1 ist nicht lesbar
        // (kein Zugriff)".
        char cause[TerminalTextSize + 200] = "", words[128];
        if (volume.deviceError != 0) {
            char shown[TerminalTextSize];
            TerminalText(volume.device, NamesInUtf8(), shown, sizeof shown);
            snprintf(cause, sizeof cause, ": das Gerät %s ist nicht lesbar (%s)", shown,
                     CauseText(CauseOfErrno(volume.deviceError), words, sizeof words));
        }
        char why[sizeof cause + 256];
        snprintf(why, sizeof why, "--fits: Dateisystem (%s) nicht erkannt%s; %s", volume.fileSystem,
                 cause,
                 options->targetCount == 0
                     ? "--target DATEISYSTEM:GRÖSSE nennt es"
                     : "--target nennt mehr als ein Ziel, für --fits genau eines: "
                       "DATEISYSTEM:GRÖSSE");
        Refuse(why, options->fitsPath);
        return 0;
    }
    fits->model = options->targets[0].model;
    fits->clusterSize = options->targets[0].clusterSize;
    fits->guessed = 1;
    return 1;
}

// The targets an image of --image needs: its cluster size, or every one its mkfs may choose.
// Says why and returns 0 where the survey has no room for them.
static int PlanImage(const ImageRequest *request, Survey *survey, ImageAnswer *image)
{
    memset(image, 0, sizeof *image);
    image->format = request->format;
    image->askedCluster = request->clusterSize;
    for (int step = 0; step < ImageClusterSteps; step++) {
        image->target[step] = -1;
        uint32_t clusterSize = (uint32_t)512 << step;
        int wanted = request->clusterSize != 0 ? clusterSize == request->clusterSize
                                               : (request->format->choices >> step) & 1;
        if (!wanted)
            continue;
        image->target[step] = AddTarget(survey->targets, &survey->targetCount,
                                        request->format->model, clusterSize);
        if (image->target[step] < 0) {
            char most[16];
            snprintf(most, sizeof most, "%d", (int)MostTargets);
            Refuse("zu viele Ziele und Abbilder zusammen, höchstens", most);
            return 0;
        }
    }
    return 1;
}

// What the survey counts: the targets of --target first, in their order, then what --fits and
// --image need; the profile; the figures per folder; the progress in a terminal. The cluster
// sizes of the profile and of the figures per folder are settled before the walk, not after
// it: both need one to count the slack at. Says why and returns 0 when there is none.
static int PlanRun(const CliOptions *options, Run *run, ProgressLine *progress)
{
    Survey *survey = &run->survey;
    InitSurvey(survey);
    memcpy(survey->targets, options->targets, (size_t)options->targetCount * sizeof(SurveyTarget));
    survey->targetCount = options->targetCount;
    run->fitsTarget = -1;
    if (options->fitsPath != NULL)
        run->fitsTarget = AddTarget(survey->targets, &survey->targetCount, run->fits.model,
                                    run->fits.clusterSize);
    run->imageCount = options->imageCount;
    run->imageRound = options->imageRound;
    run->capacityBytes = options->capacityBytes;
    run->capacityTargets = options->targetCount;
    for (int i = 0; i < options->imageCount; i++)
        if (!PlanImage(&options->images[i], survey, &run->images[i]))
            return 0;

    run->volumeClusterSize = FolderClusterSize(options->path);
    run->atSize = options->atSize != 0 ? options->atSize : run->volumeClusterSize;
    run->profileClusterSize = options->profileSize != 0 ? options->profileSize : run->atSize;
    if ((options->profile && AccountedSizeIndex(run->profileClusterSize) < 0) ||
        (options->folders >= 0 && AccountedSizeIndex(run->atSize) < 0)) {
        char size[16];
        snprintf(size, sizeof size, "%u", (unsigned)run->volumeClusterSize);
        Refuse("keine Clustergröße von 512 bis 32M, --at GRÖSSE nennt eine; Datenträger", size);
        return 0;
    }
    run->exclude.patterns = options->excludes;
    run->exclude.count = options->excludeCount;
    survey->exclude = options->excludeCount > 0 ? &run->exclude : NULL;
    survey->profileWanted = options->profile;
    survey->everything = options->everything;
    survey->folderDepth = options->folders;
    survey->folderClusterSize = run->atSize;
    if (IsTerminal(stderr)) {
        progress->start = progress->last = std::chrono::steady_clock::now();
        survey->progress = ShowProgress;
        survey->progressContext = progress;
    }
    return 1;
}

// The answer to an image of --image from the survey's targets.
static void AnswerImage(const Survey *survey, uint64_t round, ImageAnswer *image)
{
    ImageCosts costs;
    memset(&costs, 0, sizeof costs);
    for (int step = 0; step < ImageClusterSteps; step++) {
        int target = image->target[step];
        if (target < 0)
            continue;
        costs.cost[step] = &survey->targetCosts[target];
        costs.surveyState[step] = survey->targetStates[target].bytes;
        if (survey->sawStartFolder)
            costs.startFolder = survey->startFolderStates[survey->targetModel[target]].bytes;
        image->tooLargeFiles = survey->targetCosts[target].tooLargeFiles;
    }
    if (image->tooLargeFiles == 0)
        image->format->leastImage(image->askedCluster, round, &costs, &image->size);
}

// The answer of --capacity for a target: a volume of the size asked, formatted with its file
// system and cluster size, against what the folder takes there.
static void AnswerCapacity(const Survey *survey, int target, uint64_t volumeBytes,
                           CapacityAnswer *answer)
{
    memset(answer, 0, sizeof *answer);
    const SurveyTarget *asked = &survey->targets[target];
    const TargetCost *cost = &survey->targetCosts[target];
    TargetMost(cost, &answer->neededBytes);
    if (asked->model->fixedInodes)
        answer->neededInodes = cost->files + cost->folders;
    answer->mkfsDefault = asked->model->ownCluster(volumeBytes) == asked->clusterSize;
    answer->made = asked->model->capacity(volumeBytes, asked->clusterSize, &answer->capacity);
    ExactBytes usable = {answer->capacity.usableBytes, 0};
    answer->fits = answer->made && CompareExact(&answer->neededBytes, &usable) <= 0 &&
                   (!asked->model->fixedInodes ||
                    answer->neededInodes <= answer->capacity.freeInodes) &&
                   !AnythingRefused(RefusalsOf(survey, asked->model));
}

// The answers of --fits and --image from the survey's targets.
static void AnswerTargets(Run *run)
{
    const Survey *survey = &run->survey;
    if (run->fitsTarget >= 0) {
        // The most the folder may take there: a copy that writes in the worst order must fit.
        const TargetCost *cost = &survey->targetCosts[run->fitsTarget];
        TargetMost(cost, &run->fits.neededBytes);
        run->fits.tooLargeFiles = cost->tooLargeFiles;
        run->fits.refusals = RefusalsOf(survey, run->fits.model);
        // Every file, folder, link and special file takes an inode where mkfs made a fixed
        // number: the start folder's too. Not where the volume is not told (--target names it).
        if (run->fits.model->fixedInodes && run->fits.freeInodes > 0 && !run->fits.guessed)
            run->fits.neededInodes = cost->files + cost->folders;
    }
    for (int i = 0; i < run->imageCount; i++)
        AnswerImage(survey, run->imageRound, &run->images[i]);
    for (int i = 0; run->capacityBytes != 0 && i < run->capacityTargets; i++)
        AnswerCapacity(survey, i, run->capacityBytes, &run->capacity[i]);
}

// The report on standard output, what was passed over on standard error; returns the exit
// status of the writing.
static int WriteReport(const CliOptions *options, const Run *run)
{
    Report report;
    report.path = options->path;
    report.survey = &run->survey;
    report.clusterSizes = options->sizes;
    report.volumeClusterSize = run->volumeClusterSize;
    report.recommend = options->recommend;
    report.recommendPercent = options->recommendPercent;
    report.profile = options->profile;
    report.profileClusterSize = run->profileClusterSize;
    report.folders = options->folders >= 0;
    report.foldersClusterSize = run->atSize;
    report.targetCount = options->targetCount;
    report.fits = run->fitsTarget >= 0 ? &run->fits : NULL;
    report.images = run->images;
    report.imageCount = run->imageCount;
    report.excluding = options->excludeCount > 0;
    report.capacityBytes = run->capacityBytes;
    report.capacity = run->capacityBytes != 0 ? run->capacity : NULL;
    if (options->json)
        WriteJsonReport(stdout, &report);
    else
        WriteTextReport(stdout, &report);
    int status = FinishOutput(ExitDone);
    WriteSkipReport(stderr, &run->survey.skips);
    return status;
}

// The exit status of a run that wrote its report: a failed write first, then a survey that
// lacked memory for its tables, then a folder that does not fit (a short total that does not
// fit would not fit whole either), then a short total.
static int RunStatus(const Run *run, int writing)
{
    if (writing != ExitDone)
        return writing;
    if (run->survey.tallyFailed) {
        Say(stderr, "vorkanth-cli: kein Speicher für die Tabellen der Ziel-Datenträger: sie sind "
                    "unvollständig\n");
        return ExitPartial;
    }
    if (run->fitsTarget >= 0 && !FolderFits(&run->fits))
        return ExitDoesNotFit;
    if (FoldersLeftOut(&run->survey.skips) > 0)
        return ExitPartial;
    return ExitDone;
}

// The whole run, from the command line in argc and argv to its exit status.
static int RunCommand(int argc, char **argv, CliOptions *options)
{
    switch (ReadOptions(argc, argv, options)) {
    case OptionsSurvey:
        break;
    case OptionsHelp:
        WriteUsage(stdout);
        return FinishOutput(ExitDone);
    case OptionsVersion:
        printf("vorkanth-cli %s\n", VORKANTH_VERSION);
        return FinishOutput(ExitDone);
    case OptionsFileSystems:
        WriteFileSystems(stdout);
        return FinishOutput(ExitDone);
    case OptionsWrong:
        return ExitUsage;
    }
    int status;
    if (!CheckStartFolder(options->path, &status))
        return status;
    Run run;
    ProgressLine progress = {};
    if (options->fitsPath != NULL && !DescribeFitsVolume(options, &run.fits))
        return ExitNoFolder;
    if (!PlanRun(options, &run, &progress))
        return ExitUsage;
    SurveyWithWalk(&run.survey, options->path, options->jobs != 0 ? options->jobs : DefaultJobs(),
                   options->oneFileSystem, options->eachHardLink);
    ClearProgress(&progress);
    AnswerTargets(&run);
    status = RunStatus(&run, WriteReport(options, &run));
    EndSurvey(&run.survey);
    return status;
}

int main(int argc, char **argv)
{
    PrepareConsole();
    CliOptions options;
    memset(&options, 0, sizeof options);
    int status = RunCommand(argc, argv, &options);
    FreeOptions(&options);
    return status;
}
