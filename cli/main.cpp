// vorkanth-cli: the survey of a folder and its table, for a terminal, scripts and machines
// without a display.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "cli/console.h"
#include "cli/report.h"
#include "cli/terminal_text.h"
#include "cli/volume.h"
#include "survey/folder_survey.h"

// Exit codes: a partial total or a failed write, as du has it; a path that cannot be surveyed
// at all; a usage error (as sysexits' EX_USAGE).
// --fits answered that the folder does not fit.
enum { ExitPartial = 1, ExitWriteFailed = 1, ExitNoFolder = 2, ExitDoesNotFit = 3, ExitUsage = 64 };

// The most threads --jobs takes: far beyond any gain.
enum { MostJobs = 256 };

static const char UsageText[] =
#ifdef _WIN32
    "Aufruf: vorkanth-cli [--json] [--sizes LISTE] [--recommend[=PROZENT]]\n"
    "                     [--profile[=GRÖSSE]] [--target ZIELE] [--fits PFAD]\n"
    "                     [--image DATEISYSTEM:GRÖSSE] [ORDNER]\n"
#else
    "Aufruf: vorkanth-cli [--json] [--sizes LISTE] [--recommend[=PROZENT]]\n"
    "                     [--profile[=GRÖSSE]] [--target ZIELE] [--fits PFAD]\n"
    "                     [--image DATEISYSTEM:GRÖSSE] [-j N] [-x] [-l] [ORDNER]\n"
#endif
    "\n"
    "Zeigt, wie viel Platz die Dateien von ORDNER (Vorgabe: der aktuelle Ordner) samt\n"
    "Unterordnern bei Clustergrößen von 512 Bytes bis 64 KiB belegen würden: die Summe der\n"
    "Dateigrößen, und je Clustergröße die belegten Bytes, Megabytes und Prozent.\n"
    "Versteckte und Systemdateien zählen nicht mit (unter Linux: Namen mit \".\" vorn).\n"
    "Verknüpfungen (symbolische Links, Junctions) zählen als Eintrag ohne Größe und werden\n"
    "nie verfolgt, so zählt nichts doppelt.\n"
#ifndef _WIN32
    "Eine Datei mit mehreren Namen (harte Links) zählt einmal, wie bei du.\n"
#endif
    "\n"
    "Die Zeile mit \"*\" ist die Clustergröße des Datenträgers, auf dem ORDNER liegt.\n"
#ifndef _WIN32
    "Unter Linux ist das die Zuordnungseinheit des Dateisystems von ORDNER (statvfs).\n"
#endif
    "\n"
    "Was nicht gezählt werden konnte, steht nach der Tabelle auf der Standardfehlerausgabe,\n"
#ifdef _WIN32
    "mit Anzahl und einem Pfad: Ordner, die nicht lesbar waren, Ordner, deren Pfad länger als\n"
    "255 Bytes würde, und nicht verfolgte Verknüpfungen. Mit --json steht es unter \"skipped\".\n"
#else
    "mit Anzahl und einem Pfad: Ordner, die nicht lesbar waren, nicht verfolgte\n"
    "Verknüpfungen und weitere Namen schon gezählter Dateien. Mit --json steht es unter\n"
    "\"skipped\". Pfadlänge und Tiefe sind unbegrenzt.\n"
#endif
    "\n"
    "  --json                 ein JSON-Objekt statt der Tabelle\n"
    "  --sizes LISTE          die Clustergrößen der Tabelle, etwa 4K,64K,2M (K und M für\n"
    "                         1024 und 1024²), oder all: jede Zweierpotenz von 512 bis 32M.\n"
    "                         Vorgabe: 512 bis 64K, wie im Fenster\n"
    "  --recommend[=PROZENT]  empfiehlt die größte Clustergröße der Tabelle, die höchstens\n"
    "                         PROZENT (Vorgabe 1) über der Summe der Dateigrößen belegt: große\n"
    "                         Cluster heißen weniger Zuordnungseinheiten und weniger\n"
    "                         Zersplitterung, also ist die größte noch sparsame die beste\n"
    "  --profile[=GRÖSSE]     woher der Verschnitt kommt: die Dateien nach Größenklassen, mit\n"
    "                         ihrem Verschnitt bei GRÖSSE (Vorgabe: die des Datenträgers)\n"
    "  --target ZIELE         was der Ordner auf einem neu formatierten Datenträger belegt,\n"
    "                         mit Ordnern und Verwaltung des Dateisystems: ZIELE ist eine\n"
    "                         Liste DATEISYSTEM[:GRÖSSE],... mit fat32, exfat, ntfs, ext4,\n"
    "                         ext4-inline; ohne GRÖSSE jede Clustergröße, die es erlaubt\n"
    "                         (ntfs wie ntfs-3g schreibt; Windows' eigener Treiber kann\n"
    "                         etwas abweichen)\n"
    "  --fits PFAD            passt der Ordner auf den Datenträger von PFAD? Dateisystem und\n"
    "                         Clustergröße vom Datenträger selbst (sonst nennt --target sie),\n"
    "                         frei ist, was ein gewöhnlicher Benutzer noch schreiben darf\n"
    "  --image DATEISYSTEM:GRÖSSE\n"
    "                         das kleinste Abbild (ganze MiB), das mkfs für fat32 oder exfat\n"
    "                         mit dieser Clustergröße formatiert und das den Ordner aufnimmt\n"
#ifndef _WIN32
    "  -j, --jobs N           N Threads durchsuchen den Baum (Vorgabe: einer je Prozessor);\n"
    "                         die Summen sind für jedes N dieselben\n"
    "  -x, --one-file-system  Ordner auf anderen Dateisystemen zählen als Eintrag, werden\n"
    "                         aber nicht durchsucht (wie du -x)\n"
    "  -l, --count-links      jeder Name einer Datei mit mehreren zählt ihre Größe, wie im\n"
    "                         Fenster (wie du -l)\n"
#endif
    "  -h, --help             diese Hilfe\n"
    "  --version              die Version\n"
    "  --                     beendet die Optionen: das Nächste ist ORDNER, auch mit \"-\" vorn\n"
    "\n"
    "Beispiele: passt der Ordner auf meine Karte? Was belegt er auf exFAT mit 128K?\n"
    "  vorkanth-cli --fits /media/karte ~/Urlaub\n"
    "  vorkanth-cli --target exfat:128K,exfat:4K --image fat32:4K ~/Urlaub\n"
    "\n"
    "Rückgabewert: 0 vollständig gezählt (auch wenn Verknüpfungen übergangen wurden),\n"
    "1 Ordner nicht lesbar oder Pfad zu lang (die Summe ist unvollständig) oder Schreibfehler,\n"
    "2 ORDNER ist kein Ordner, nicht lesbar oder sein Pfad zu lang (oder der Datenträger von\n"
    "--fits unbekannt), 3 der Ordner passt nicht (--fits), 64 falscher Aufruf.\n";

// Says why path cannot be surveyed: "kein Ordner: PATH" and the like.
static void Refuse(const char *why, const char *path)
{
    char shown[TerminalTextSize];
    TerminalText(path, RawC1Controls(), shown, sizeof shown);
    fprintf(stderr, "vorkanth-cli: %s: %s\n", OwnText(why), shown);
}

// Adds a target unless it is there already; returns the new count.
static int AddTarget(SurveyTarget *targets, int count, const FileSystemModel *model,
                     uint32_t clusterSize)
{
    for (int i = 0; i < count; i++)
        if (targets[i].model == model && targets[i].clusterSize == clusterSize)
            return count;
    if (count == MostTargets)
        return count; // every model at every size fits; nothing else comes here
    targets[count].model = model;
    targets[count].clusterSize = clusterSize;
    return count + 1;
}

// Reads a cluster size such as 4096, 4K or 2M; 0 for anything but a power of two from 512
// bytes to 32 MiB.
static uint32_t ParseClusterSize(const char *text, size_t length)
{
    uint64_t value = 0;
    size_t at = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9' && value < (1u << 30); at++)
        value = value * 10 + (uint64_t)(text[at] - '0');
    if (at == 0)
        return 0;
    if (at + 1 == length && (text[at] == 'K' || text[at] == 'k'))
        value *= 1024;
    else if (at + 1 == length && (text[at] == 'M' || text[at] == 'm'))
        value *= 1024 * 1024;
    else if (at != length)
        return 0;
    return AccountedSizeIndex((uint32_t)value) >= 0 && value <= UINT32_MAX ? (uint32_t)value : 0;
}

// Reads the list of --sizes into sizes (0-terminated, smallest first, each once). Returns 1, or
// 0 with the bad part of the list in *bad and its length in *badLength.
static int ParseSizeList(const char *text, uint32_t *sizes, const char **bad, size_t *badLength)
{
    int chosen[AccountedSizeCount] = {0};
    if (strcmp(text, "all") == 0) {
        for (int i = 0; i < AccountedSizeCount; i++)
            chosen[i] = 1;
    } else {
        for (const char *part = text;;) {
            size_t length = strcspn(part, ",");
            uint32_t size = ParseClusterSize(part, length);
            if (size == 0) {
                *bad = part;
                *badLength = length;
                return 0;
            }
            chosen[AccountedSizeIndex(size)] = 1;
            if (part[length] == '\0')
                break;
            part += length + 1;
        }
    }
    int count = 0;
    for (int i = 0; i < AccountedSizeCount; i++)
        if (chosen[i])
            sizes[count++] = AccountedClusterSizes[i];
    sizes[count] = 0;
    return 1;
}

// Reads the list of --target, FS[:SIZE] items joined by commas, into targets; an item without
// SIZE stands for every cluster size its file system allows. Returns the number of targets, or
// -1 after saying what was wrong.
static int ParseTargetList(const char *text, SurveyTarget *targets, int count)
{
    for (const char *part = text;;) {
        size_t length = strcspn(part, ",");
        size_t nameLength = strcspn(part, ":,");
        char item[64];
        snprintf(item, sizeof item, "%.*s", (int)length, part);
        const FileSystemModel *model = FindFileSystemModel(part, (int)nameLength);
        if (model == NULL) {
            Refuse("unbekanntes Dateisystem in --target (fat32, exfat, ntfs, ext4, ext4-inline)",
                   item);
            return -1;
        }
        if (nameLength < length) {
            uint32_t size = ParseClusterSize(part + nameLength + 1, length - nameLength - 1);
            if (size == 0 || !ModelAllowsCluster(model, size)) {
                char why[160];
                snprintf(why, sizeof why, "Clustergröße, die %s nicht erlaubt (%u bis %u Bytes)",
                         model->name, (unsigned)model->leastCluster,
                         (unsigned)model->mostCluster);
                Refuse(why, item);
                return -1;
            }
            count = AddTarget(targets, count, model, size);
        } else {
            for (int i = 0; AccountedClusterSizes[i] != 0; i++)
                if (ModelAllowsCluster(model, AccountedClusterSizes[i]))
                    count = AddTarget(targets, count, model, AccountedClusterSizes[i]);
        }
        if (part[length] == '\0')
            return count;
        part += length + 1;
    }
}

// Reads the bound of --recommend in per cent: a number of at least 0, such as 1 or 0.5.
static int ParsePercent(const char *text, long double *percent)
{
    char *end = NULL;
    if (text[0] < '0' || text[0] > '9')
        return 0;
    *percent = strtold(text, &end);
    return *end == '\0' && *percent >= 0 && *percent < 1e6L;
}

// Reads the number of threads of --jobs; 0 for anything but a whole number from 1 to MostJobs.
static int ParseJobs(const char *text)
{
    if (text == NULL || *text < '1' || *text > '9')
        return 0;
    char *end = NULL;
    long jobs = strtol(text, &end, 10);
    return *end == '\0' && jobs >= 1 && jobs <= MostJobs ? (int)jobs : 0;
}

static std::chrono::steady_clock::time_point SurveyStart;
static std::chrono::steady_clock::time_point LastProgress;
static bool ProgressShown;

// Shows the progress of a survey that takes longer than half a second, a few times a second.
static void ShowProgress(uint64_t folders, uint64_t entries, const char *folder)
{
    using namespace std::chrono;
    steady_clock::time_point now = steady_clock::now();
    if (now - SurveyStart < milliseconds(500) || now - LastProgress < milliseconds(200))
        return;
    LastProgress = now;
    ProgressShown = true;

    char shown[TerminalTextSize];
    TerminalText(folder, RawC1Controls(), shown, sizeof shown);
    char line[TerminalTextSize + 128];
    snprintf(line, sizeof line, "%llu %s, %llu %s: %s", (unsigned long long)folders,
             OwnText("Ordner"), (unsigned long long)entries, OwnText("Einträge"), shown);
    int length = CutToColumns(line, TerminalColumns(stderr) - 1);
    fprintf(stderr, "\r%.*s\x1b[K", length, line);
    fflush(stderr);
}

static void ClearProgress(void)
{
    if (ProgressShown) {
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

static void Usage(FILE *out)
{
    fputs(OwnText(UsageText), out);
}

int main(int argc, char **argv)
{
    PrepareConsole();
    bool json = false;
    uint32_t sizes[AccountedSizeCount + 1];
    memcpy(sizes, ClusterSizeTable, sizeof ClusterSizeTable);
    int recommend = 0;
    long double recommendPercent = 1;
    const char *recommendPercentText = "1";
    int profile = 0;
    uint32_t profileSize = 0; // 0: the volume's
    int jobs = 0; // not given
    bool oneFileSystem = false;
    bool eachHardLink = false;
    bool optionsEnded = false;
    const char *path = NULL;
    static SurveyTarget targets[MostTargets];
    int targetCount = 0;
    const char *fitsPath = NULL;
    ImageAnswer image = {NULL, 0, 0, 0};
    bool imageWanted = false;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (strcmp(argument, "--") == 0) {
                optionsEnded = true;
            } else if (strcmp(argument, "--json") == 0) {
                json = true;
            } else if (strcmp(argument, "--sizes") == 0 || strncmp(argument, "--sizes=", 8) == 0) {
                const char *value = argument[7] == '=' ? argument + 8
                                    : i + 1 < argc  ? argv[++i]
                                                    : "";
                const char *bad = value;
                size_t badLength = strlen(value);
                if (!ParseSizeList(value, sizes, &bad, &badLength)) {
                    char part[64];
                    snprintf(part, sizeof part, "%.*s", (int)badLength, bad);
                    Refuse("ungültige Clustergröße (Zweierpotenzen von 512 bis 32M, oder all)",
                           part);
                    return ExitUsage;
                }
            } else if (strcmp(argument, "--recommend") == 0 ||
                       strncmp(argument, "--recommend=", 12) == 0) {
                recommend = 1;
                if (argument[11] == '=') {
                    recommendPercentText = argument + 12;
                    if (!ParsePercent(recommendPercentText, &recommendPercent)) {
                        Refuse("--recommend braucht eine Zahl ab 0 (Prozent)", argument + 12);
                        return ExitUsage;
                    }
                }
            } else if (strcmp(argument, "--profile") == 0 ||
                       strncmp(argument, "--profile=", 10) == 0) {
                profile = 1;
                if (argument[9] == '=') {
                    profileSize = ParseClusterSize(argument + 10, strlen(argument + 10));
                    if (profileSize == 0) {
                        Refuse("ungültige Clustergröße (Zweierpotenzen von 512 bis 32M)",
                               argument + 10);
                        return ExitUsage;
                    }
                }
            } else if (strcmp(argument, "--target") == 0 ||
                       strncmp(argument, "--target=", 9) == 0) {
                const char *value = argument[8] == '=' ? argument + 9
                                    : i + 1 < argc  ? argv[++i]
                                                    : "";
                targetCount = ParseTargetList(value, targets, targetCount);
                if (targetCount < 0)
                    return ExitUsage;
            } else if (strcmp(argument, "--fits") == 0 || strncmp(argument, "--fits=", 7) == 0) {
                fitsPath = argument[6] == '=' ? argument + 7 : i + 1 < argc ? argv[++i] : "";
            } else if (strcmp(argument, "--image") == 0 ||
                       strncmp(argument, "--image=", 8) == 0) {
                const char *value = argument[7] == '=' ? argument + 8
                                    : i + 1 < argc  ? argv[++i]
                                                    : "";
                SurveyTarget parsed[MostTargets];
                int count = ParseTargetList(value, parsed, 0);
                if (count < 0)
                    return ExitUsage;
                if (count != 1 || strchr(value, ':') == NULL ||
                    parsed[0].model->imageBytes == NULL) {
                    Refuse("--image braucht fat32:GRÖSSE oder exfat:GRÖSSE", value);
                    return ExitUsage;
                }
                image.model = parsed[0].model;
                image.clusterSize = parsed[0].clusterSize;
                imageWanted = true;
            } else if (WalkHasOptions() &&
                       (strcmp(argument, "-x") == 0 ||
                        strcmp(argument, "--one-file-system") == 0)) {
                oneFileSystem = true;
            } else if (WalkHasOptions() &&
                       (strcmp(argument, "-l") == 0 || strcmp(argument, "--count-links") == 0)) {
                eachHardLink = true;
            } else if (WalkHasOptions() &&
                       (strncmp(argument, "-j", 2) == 0 || strcmp(argument, "--jobs") == 0 ||
                        strncmp(argument, "--jobs=", 7) == 0)) {
                // -j N, -jN, --jobs N, --jobs=N
                const char *value = argument[1] == 'j' ? argument + 2 : argument + 6;
                if (*value == '=')
                    value++;
                else if (*value == '\0')
                    value = i + 1 < argc ? argv[++i] : NULL;
                jobs = ParseJobs(value);
                if (jobs == 0) {
                    Refuse("--jobs braucht eine Zahl von 1 bis 256", value != NULL ? value : "");
                    return ExitUsage;
                }
            } else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
                Usage(stdout);
                return FinishOutput(0);
            } else if (strcmp(argument, "--version") == 0) {
                printf("vorkanth-cli %s\n", VORKANTH_VERSION);
                return FinishOutput(0);
            } else {
                Refuse("unbekannte Option", argument);
                fputc('\n', stderr);
                Usage(stderr);
                return ExitUsage;
            }
        } else if (path == NULL) {
            path = argument;
        } else {
            fprintf(stderr, "vorkanth-cli: %s\n\n", OwnText("nur ein Ordner, bitte"));
            Usage(stderr);
            return ExitUsage;
        }
    }
    if (path == NULL)
        path = ".";

    switch (CheckFolder(path)) {
    case SurveyPathFits:
        break;
    case SurveyPathTooLong:
        Refuse("Pfad länger als 255 Bytes", path);
        return ExitNoFolder;
    case SurveyPathDenied:
        Refuse("kein Zugriff", path);
        return ExitNoFolder;
    case SurveyPathNoFolder:
        Refuse("kein Ordner", path);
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
    memcpy(SurveyTargets, targets, (size_t)targetCount * sizeof *targets);
    SurveyTargetCount = targetCount;
    int fitsTarget = -1;
    int imageTarget = -1;
    if (fitsPath != NULL) {
        SurveyTargetCount = AddTarget(SurveyTargets, SurveyTargetCount, fits.model,
                                      fits.clusterSize);
        for (fitsTarget = 0; SurveyTargets[fitsTarget].model != fits.model ||
                             SurveyTargets[fitsTarget].clusterSize != fits.clusterSize;)
            fitsTarget++;
    }
    if (imageWanted) {
        SurveyTargetCount = AddTarget(SurveyTargets, SurveyTargetCount, image.model,
                                      image.clusterSize);
        for (imageTarget = 0; SurveyTargets[imageTarget].model != image.model ||
                              SurveyTargets[imageTarget].clusterSize != image.clusterSize;)
            imageTarget++;
    }

    static FileSizeProfile profileRecord;
    SurveyProfile = profile ? &profileRecord : NULL;
    bool progress = IsTerminal(stderr);
    if (progress)
        SurveyStart = LastProgress = std::chrono::steady_clock::now();
    SurveyWithWalk(path, jobs != 0 ? jobs : DefaultJobs(), oneFileSystem, eachHardLink,
                   progress ? ShowProgress : NULL);
    ClearProgress();

    Report report;
    report.path = path;
    report.totals = &AllocationTotals;
    report.clusterSizes = sizes;
    report.volumeClusterSize = FolderClusterSize(path);
    report.skips = &SurveySkips;
    report.recommend = recommend;
    report.recommendPercent = recommendPercent;
    report.recommendPercentText = recommendPercentText;
    report.profile = SurveyProfile;
    report.profileClusterSize = profileSize != 0 ? profileSize : report.volumeClusterSize;
    report.targets = SurveyTargets;
    report.targetCosts = TargetResults;
    report.targetCount = targetCount;
    report.fits = NULL;
    report.image = NULL;
    bool fitsNot = false;
    if (fitsTarget >= 0) {
        ExactBytes needed;
        TargetTotal(&TargetResults[fitsTarget], &needed);
        fits.neededBytes = ExactValue(&needed);
        if (TargetResults[fitsTarget].tooLargeFiles > 0 && fits.neededBytes <= fits.freeBytes)
            fits.neededBytes = (long double)fits.freeBytes + 1; // no room holds such a file
        fitsNot = fits.neededBytes > (long double)fits.freeBytes;
        report.fits = &fits;
    }
    if (imageTarget >= 0) {
        const TargetCost *cost = &TargetResults[imageTarget];
        image.tooLargeFiles = cost->tooLargeFiles > 0;
        image.imageBytes =
            image.tooLargeFiles ? 0 : image.model->imageBytes(image.clusterSize, cost);
        report.image = &image;
    }
    if (profile && AccountedSizeIndex(report.profileClusterSize) < 0) {
        char size[16];
        snprintf(size, sizeof size, "%u", (unsigned)report.profileClusterSize);
        Refuse("keine Clustergröße von 512 bis 32M, --profile=GRÖSSE nennt eine; Datenträger",
               size);
        return ExitUsage;
    }
    if (json)
        WriteJsonReport(stdout, &report);
    else
        WriteTextReport(stdout, &report);
    int status = FinishOutput(0);
    WriteSkipReport(stderr, &SurveySkips);
    if (TalliesFailed()) {
        fprintf(stderr, "vorkanth-cli: %s\n",
                OwnText("kein Speicher für die Tabellen der Ziel-Datenträger: sie sind unvollständig"));
        if (status == 0)
            status = ExitPartial;
    }
    if (status == 0 && fitsNot)
        return ExitDoesNotFit; // a short total that does not fit would not fit whole either
    if (status == 0 && SurveySkips.count[SkipUnreadable] + SurveySkips.count[SkipTooLong] > 0)
        status = ExitPartial;
    return status;
}
