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
#include "survey/volume.h"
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
static int PlanRun(const CliOptions *options, const char *path, Run *run, ProgressLine *progress)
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

    run->volumeClusterSize = FolderClusterSize(path);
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

// The names of the folders whose copies an image's root folder receives, for a run over
// several folders; none where the image holds one folder's contents.
typedef struct {
    const char *const *names;
    int count;
} ImageRoot;

// The answer to an image of --image from the survey's targets.
static void AnswerImage(const Survey *survey, uint64_t round, const ImageRoot *root,
                        ImageAnswer *image)
{
    ImageCosts costs;
    memset(&costs, 0, sizeof costs);
    // With several folders, each is a folder in the image's root folder: their entries and that
    // folder's own cost are added to copies of the survey's.
    TargetCost withRoot[ImageClusterSteps];
    ModelSurveyState rootStates[ImageClusterSteps];
    ModelFolderState rootFolder[ImageClusterSteps];
    for (int step = 0; step < ImageClusterSteps; step++) {
        int target = image->target[step];
        if (target < 0)
            continue;
        costs.cost[step] = &survey->targetCosts[target];
        costs.surveyState[step] = survey->targetStates[target].bytes;
        if (survey->sawStartFolder)
            costs.startFolder = survey->startFolderStates[survey->targetModel[target]].bytes;
        if (root->count > 0) {
            withRoot[step] = survey->targetCosts[target];
            rootStates[step] = survey->targetStates[target];
            CountReceivingFolder(survey, target, root->names, root->count, &withRoot[step],
                                 &rootStates[step], &rootFolder[step]);
            costs.cost[step] = &withRoot[step];
            costs.surveyState[step] = rootStates[step].bytes;
            costs.startFolder = rootFolder[step].bytes;
        }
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
static void AnswerTargets(Run *run, const ImageRoot *root)
{
    const Survey *survey = &run->survey;
    if (run->fitsTarget >= 0)
        AnswerFits(survey, run->fitsTarget, &run->fits);
    for (int i = 0; i < run->imageCount; i++)
        AnswerImage(survey, run->imageRound, root, &run->images[i]);
    for (int i = 0; run->capacityBytes != 0 && i < run->capacityTargets; i++)
        AnswerCapacity(survey, i, run->capacityBytes, &run->capacity[i]);
}

// The report of a run's survey; where answers is 0 (a folder of several), without the answers
// of --fits, --image and --capacity, which the total gives.
static Report MakeReport(const CliOptions *options, const char *path, const Run *run, int answers)
{
    Report report;
    memset(&report, 0, sizeof report);
    report.path = path;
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
    report.excluding = options->excludeCount > 0;
    if (answers) {
        report.fits = run->fitsTarget >= 0 ? &run->fits : NULL;
        report.images = run->images;
        report.imageCount = run->imageCount;
        report.capacityBytes = run->capacityBytes;
        report.capacity = run->capacityBytes != 0 ? run->capacity : NULL;
    }
    return report;
}

// Where the reports go: one JSON object for a run over one folder, and for several one object
// with "surveys" and "total", written as each survey ends.
typedef struct {
    int json;
    int several;
    int written; // reports so far
    JsonWriter writer;
} ReportStream;

static void StartReports(ReportStream *stream, const CliOptions *options)
{
    stream->json = options->json;
    stream->several = options->pathCount > 1;
    stream->written = 0;
    if (stream->json && stream->several) {
        JsonStart(&stream->writer, stdout);
        JsonObject(&stream->writer, NULL, 0);
        JsonArray(&stream->writer, "surveys", 0);
    }
}

// Writes a folder's report (total 0) or the total's on standard output, then what was passed
// over on standard error; returns the exit status of the writing.
static int WriteReport(ReportStream *stream, const Report *report, int total)
{
    if (stream->json && stream->several) {
        if (total)
            JsonEnd(&stream->writer); // the surveys
        WriteJsonSurvey(&stream->writer, total ? "total" : NULL, report);
    } else if (stream->json) {
        WriteJsonReport(stdout, report);
    } else {
        if (stream->written > 0)
            fputc('\n', stdout);
        WriteTextReport(stdout, report);
    }
    stream->written++;
    int status = FinishOutput(ExitDone);
    if (!total)
        WriteSkipReport(stderr, &report->survey->skips);
    return status;
}

// The JSON of a run over several folders where no total follows (none could be surveyed).
static int EndReports(ReportStream *stream, int totalWritten)
{
    if (!stream->json || !stream->several)
        return ExitDone;
    if (!totalWritten) {
        JsonEnd(&stream->writer); // the surveys
        JsonNull(&stream->writer, "total");
    }
    JsonEnd(&stream->writer);
    return FinishOutput(ExitDone);
}

// How bad an exit status is: a usage error, then a folder that could not be surveyed, then a
// short total or a failed write, then a folder that does not fit, then none.
static int Badness(int status)
{
    switch (status) {
    case ExitUsage:
        return 4;
    case ExitNoFolder:
        return 3;
    case ExitPartial:
        return 2;
    case ExitDoesNotFit:
        return 1;
    }
    return 0;
}

static int Worse(int status, int other)
{
    return Badness(other) > Badness(status) ? other : status;
}

// The exit status of a survey whose report was written: a failed write, a survey that lacked
// memory for its tables or a short total; then a folder that does not fit.
static int RunStatus(const Run *run, int writing, int answers)
{
    int status = writing;
    if (run->survey.tallyFailed) {
        Say(stderr, "vorkanth-cli: kein Speicher für die Tabellen der Ziel-Datenträger: sie sind "
                    "unvollständig\n");
        status = Worse(status, ExitPartial);
    }
    if (FoldersLeftOut(&run->survey.skips) > 0)
        status = Worse(status, ExitPartial);
    if (answers && run->fitsTarget >= 0 && !FolderFits(&run->fits))
        status = Worse(status, ExitDoesNotFit);
    return status;
}

// The folders of a run: which can be surveyed, and which lie in another (the total does not
// count them again). Says why of each that cannot.
typedef struct {
    int surveyed;
    int within; // the folder it lies in, or that it names again; -1: none
} RunFolder;

static void CheckFolders(const CliOptions *options, RunFolder *folders, int *status)
{
    int count = options->pathCount;
    FolderIdentity *own = (FolderIdentity *)calloc((size_t)count, sizeof *own);
    FolderIdentity chain[MostChainFolders];
    for (int i = 0; i < count; i++) {
        int failure;
        folders[i].within = -1;
        folders[i].surveyed = CheckStartFolder(options->paths[i], &failure);
        if (!folders[i].surveyed)
            *status = Worse(*status, failure);
        else if (own != NULL && count > 1 && FolderChain(options->paths[i], chain) > 0)
            own[i] = chain[0];
    }
    // A folder lies in another given one where that one is on its chain; of two that are the
    // same, the first counts.
    for (int i = 0; own != NULL && count > 1 && i < count; i++) {
        if (!folders[i].surveyed)
            continue;
        int length = FolderChain(options->paths[i], chain);
        for (int level = 0; level < length && folders[i].within < 0; level++)
            for (int j = 0; j < count; j++)
                if (j != i && folders[j].surveyed && own[j].volume == chain[level].volume &&
                    own[j].file == chain[level].file && (level > 0 || j < i)) {
                    folders[i].within = j;
                    break;
                }
    }
    free(own);
}

// A run over several folders: their total, made as each survey ends.
typedef struct {
    Run run;
    int started;
    const char **paths;     // the folders it counts
    const char **names;     // and their own names, which an image's root folder holds;
    char *nameSpace;        // made only for --image
    FolderLeftOut *inside;
    const char **unsurveyed;
    TotalOfFolders of;
} RunTotal;

// Every folder's own name takes at most this many bytes here, as names on disk do.
enum { FolderNameSize = 256 * 4 };

static int PrepareTotal(RunTotal *total, const CliOptions *options)
{
    memset(total, 0, sizeof *total);
    size_t count = (size_t)options->pathCount;
    total->paths = (const char **)calloc(count, sizeof *total->paths);
    total->names = (const char **)calloc(count, sizeof *total->names);
    total->nameSpace = options->imageCount > 0 ? (char *)malloc(count * FolderNameSize) : NULL;
    total->inside = (FolderLeftOut *)calloc(count, sizeof *total->inside);
    total->unsurveyed = (const char **)calloc(count, sizeof *total->unsurveyed);
    total->of.paths = total->paths;
    total->of.inside = total->inside;
    total->of.unsurveyed = total->unsurveyed;
    total->of.eachHardLink = options->eachHardLink || !WalkHasOptions();
    return total->paths != NULL && total->names != NULL &&
           (total->nameSpace != NULL || options->imageCount == 0) && total->inside != NULL &&
           total->unsurveyed != NULL;
}

static void FreeTotal(RunTotal *total)
{
    if (total->started)
        EndSurvey(&total->run.survey);
    free(total->paths);
    free(total->names);
    free(total->nameSpace);
    free(total->inside);
    free(total->unsurveyed);
}

// Adds a folder's finished run to the total; the first also plans it, with the same targets.
static void AddToTotal(RunTotal *total, const char *path, const Run *run)
{
    if (!total->started) {
        total->run = *run;
        Survey *survey = &total->run.survey;
        survey->refusals = NULL;
        survey->buckets = NULL;
        survey->bucketCount = survey->bucketsSize = 0;
        survey->profileWanted = 0;
        survey->folderDepth = -1;
        survey->progress = NULL;
        survey->exclude = run->survey.exclude != NULL ? &total->run.exclude : NULL;
        StartSurvey(survey);
        total->started = 1;
    } else if (total->run.volumeClusterSize != run->volumeClusterSize) {
        total->run.volumeClusterSize = 0; // the folders lie on volumes of different kinds
    }
    AddSurvey(&total->run.survey, &run->survey);
    int at = total->of.pathCount++;
    total->paths[at] = path;
    if (total->nameSpace != NULL) {
        char *name = total->nameSpace + (size_t)at * FolderNameSize;
        FolderOwnName(path, name, FolderNameSize);
        total->names[at] = name;
    }
}

// Surveys one folder into run and writes its report; returns its exit status. answers: the run
// is over this folder alone, and its report answers --fits, --image and --capacity.
static int SurveyOneFolder(const CliOptions *options, const char *path, Run *run,
                           SharedLinks *links, ReportStream *stream, int answers)
{
    ProgressLine progress = {};
    if (!PlanRun(options, path, run, &progress))
        return ExitUsage;
    SurveyWithWalk(&run->survey, path, options->jobs != 0 ? options->jobs : DefaultJobs(),
                   options->oneFileSystem, options->eachHardLink, links);
    ClearProgress(&progress);
    if (answers) {
        ImageRoot none = {NULL, 0};
        AnswerTargets(run, &none);
    }
    Report report = MakeReport(options, path, run, answers);
    return RunStatus(run, WriteReport(stream, &report, 0), answers);
}

// Surveys every folder of the command line, each with its report, then for several their
// total; returns the worst exit status (Worse).
static int SurveyFolders(const CliOptions *options, const FitsAnswer *fits)
{
    int count = options->pathCount;
    int status = ExitDone;
    RunFolder *folders = (RunFolder *)calloc((size_t)count, sizeof *folders);
    RunTotal total;
    if (folders == NULL || (count > 1 && !PrepareTotal(&total, options))) {
        Say(stderr, "vorkanth-cli: kein Speicher für %d Ordner\n", count);
        free(folders);
        if (count > 1)
            FreeTotal(&total);
        return ExitPartial;
    }
    CheckFolders(options, folders, &status);
    ReportStream stream;
    StartReports(&stream, options);
    SharedLinks links = {NULL};
    Run *run = (Run *)malloc(sizeof *run);
    for (int i = 0; run != NULL && i < count; i++) {
        const char *path = options->paths[i];
        if (!folders[i].surveyed) {
            if (count > 1)
                total.unsurveyed[total.of.unsurveyedCount++] = path;
            continue;
        }
        run->fits = *fits;
        // A folder inside another walks alone: the files with several names it meets are the
        // other's to count.
        int inTotal = folders[i].within < 0;
        int folderStatus = SurveyOneFolder(options, path, run, inTotal ? &links : NULL, &stream,
                                           count == 1);
        status = Worse(status, folderStatus);
        if (folderStatus == ExitUsage) {
            if (count == 1)
                break;
            total.unsurveyed[total.of.unsurveyedCount++] = path;
            continue;
        }
        if (count > 1 && inTotal)
            AddToTotal(&total, path, run);
        else if (count > 1)
            total.inside[total.of.insideCount++] =
                FolderLeftOut{path, options->paths[folders[i].within]};
        EndSurvey(&run->survey);
    }
    if (run == NULL)
        status = Worse(status, ExitPartial);
    int totalWritten = 0;
    if (count > 1 && total.started) {
        Run *sum = &total.run;
        FinishSurvey(&sum->survey);
        sum->fits = *fits;
        ImageRoot root = {total.names, total.of.pathCount};
        AnswerTargets(sum, &root);
        Report report = MakeReport(options, NULL, sum, 1);
        report.total = &total.of;
        report.profile = 0;
        report.folders = 0;
        status = Worse(status, RunStatus(sum, WriteReport(&stream, &report, 1), 1));
        totalWritten = 1;
    }
    status = Worse(status, EndReports(&stream, totalWritten));
    FreeSharedLinks(&links);
    free(run);
    free(folders);
    if (count > 1)
        FreeTotal(&total);
    return status;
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
    FitsAnswer fits;
    memset(&fits, 0, sizeof fits);
    if (options->fitsPath != NULL && !DescribeFitsVolume(options, &fits))
        return ExitNoFolder;
    return SurveyFolders(options, &fits);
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
